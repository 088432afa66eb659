#include "foundation/common/RiffFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// File header: "RIFF", u32 little-endian size, form type.
constexpr size_t kMagicSize = 4;
constexpr size_t kSizeFieldSize = 4;
constexpr size_t kFormTypeSize = 4;
constexpr size_t kFileHeaderSize = kMagicSize + kSizeFieldSize + kFormTypeSize;
static_assert(kFileHeaderSize == 12);
constexpr char kMagic[kMagicSize] = {'R', 'I', 'F', 'F'};

uint32_t GetU32LE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutU32LE(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

std::string ConvertPath(const char* path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// A symbolic link is written through, as opening it for writing would.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr) {
            return resolved;
        }
    }
    return path;
}

// Creates a new file beside target, with the mode a newly created target would get (or the
// existing target's mode). Returns the stream and sets tempPath; null on failure.
FILE* CreateTempBeside(const std::string& target, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    struct stat targetStat {};
    const bool exists = stat(target.c_str(), &targetStat) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = target + ".~" + std::to_string(getpid()) + "." + std::to_string(counter++);
        const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return nullptr;
        }
        if (exists) {
            (void)fchmod(fd, targetStat.st_mode & 07777);
        }
        FILE* file = fdopen(fd, "wb");
        if (file == nullptr) {
            close(fd);
            unlink(tempPath.c_str());
        }
        return file;
    }
    return nullptr;
}

}  // namespace

C_RiffFile::~C_RiffFile() {
    Close();
}

int C_RiffFile::Open(const char* path, const char formType[4]) {
    Close();
    m_Chunks.RemoveAll();
    if (path == nullptr || formType == nullptr) {
        return 0;
    }
    FILE* file = fopen(ConvertPath(path).c_str(), "rbe");
    if (file == nullptr) {
        return 0;
    }
    uint8_t header[kFileHeaderSize];
    if (fread(header, 1, sizeof(header), file) != sizeof(header) ||
        std::memcmp(header, kMagic, kMagicSize) != 0 ||
        std::memcmp(header + kMagicSize + kSizeFieldSize, formType, kFormTypeSize) != 0) {
        fclose(file);
        return 0;
    }
    m_pFile = file;
    // The size counts the form type; a size below that leaves no room for chunks.
    const uint32_t size = GetU32LE(header + kMagicSize);
    m_Chunks.Read(file, size < kFormTypeSize ? 0 : size - static_cast<uint32_t>(kFormTypeSize));
    return 1;
}

int C_RiffFile::Save(const char* path, const char formType[4]) {
    // Chunks read from the open file are written from memory once it is closed.
    const int loaded = m_pFile != nullptr ? m_Chunks.LoadData() : 1;
    Close();
    if (loaded == 0 || path == nullptr || formType == nullptr) {
        return 0;
    }
    const uint64_t riffSize = m_Chunks.GetTotalSize64() + kFormTypeSize;
    if (riffSize > UINT32_MAX) {
        return 0;
    }

    const std::string target = ResolveTarget(ConvertPath(path));
    // Replacing a file that could not be opened for writing must fail as writing it would.
    if (access(target.c_str(), W_OK) != 0 && errno != ENOENT) {
        return 0;
    }
    std::string tempPath;
    FILE* file = CreateTempBeside(target, tempPath);
    if (file == nullptr) {
        return 0;
    }

    uint8_t header[kFileHeaderSize];
    std::memcpy(header, kMagic, kMagicSize);
    PutU32LE(header + kMagicSize, static_cast<uint32_t>(riffSize));
    std::memcpy(header + kMagicSize + kSizeFieldSize, formType, kFormTypeSize);
    bool ok = fwrite(header, 1, sizeof(header), file) == sizeof(header) && m_Chunks.Write(file) != 0;
    ok = ok && fflush(file) == 0 && fsync(fileno(file)) == 0;
    ok = (fclose(file) == 0) && ok;
    ok = ok && rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(tempPath.c_str());
        return 0;
    }
    return 1;
}

void C_RiffFile::Close() {
    if (m_pFile != nullptr) {
        m_Chunks.ForgetFile(m_pFile);
        fclose(m_pFile);
        m_pFile = nullptr;
    }
}
