#include "engine/actions/DataFileDecrypter.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/base/EngineLog.h"
#include "foundation/archive/CryptwellLoader.h"
#include "foundation/common/PathHelpers.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/TempDir.h"
#include "platform/base/AsciiCase.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/FullIo.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFd.h"

namespace {

constexpr char kLibraryName[] = "libCryptwell.so";
constexpr char kFactoryName[] = "QVAPI_CreateCryptwellInstance";
constexpr int kDeleteAttempts = 4;

bool SameFile(const std::string& a, const char* b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void SetState(engine::DataFileState* out, engine::DataFileState state) {
    if (out != nullptr) {
        *out = state;
    }
}

// The size of the plain copy of the container at file: its payload image (what follows the tag,
// the header's length and the header image; the whole file where there is no tag) less the
// image's initialisation vector. 0 where the file cannot be read or holds no whole vector: the
// library then has nothing to write.
uint64_t DecipheredSize(const std::string& file) {
    constexpr uint64_t kTagAndLength = 6;
    constexpr uint64_t kVectorSize = 16;
    struct stat info {};
    const base::ScopedFd fd = base::OpenRegularFile(file.c_str(), O_RDONLY, &info);
    if (!fd.Valid()) {
        return 0;
    }
    uint8_t head[kTagAndLength];
    uint64_t header = 0;
    if (base::PreadFull(fd.Get(), head, sizeof head, 0) == sizeof head &&
        std::memcmp(head, foundation::kCryptwellContainerTag, sizeof foundation::kCryptwellContainerTag) ==
            0) {
        header = kTagAndLength + base::LoadLe16(head + 4);
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    return size > header + kVectorSize ? size - header - kVectorSize : 0;
}

// Less room than this left in a folder is a full folder: a write that found no room leaves less
// than what it was to write, and a file system's own slack is well below it.
constexpr uint64_t kFullFolderRoom = uint64_t{1} << 20;

// Why the library did not decipher a file into the copy open at fd, which holds what it wrote
// before it stopped. The library says only that it failed; what it wrote, set against the size of
// the copy, the process's file-size limit and the folder's free room, tells a copy that did not
// fit from a file the library refused, without a write of the decrypter's own:
//   - the file has nothing to decipher, or the library wrote nothing where there was room:
//     refused;
//   - it stopped at the file-size limit (EFBIG), or where the folder is full (ENOSPC): the
//     temporary folder;
//   - it wrote the whole copy, or stopped part-way with room left, or the folder tells nothing of
//     its room: not known (a quota, a failed read or write, a file system that does not tell its
//     room, as some FUSE ones), and no folder is blamed.
engine::DecipherCause RefusalCause(int fd, uint64_t needed, int& error) {
    using engine::DecipherCause;
    error = 0;
    if (needed == 0) {
        return DecipherCause::Refused;
    }
    struct stat copy {};
    if (fstat(fd, &copy) != 0) {
        return DecipherCause::Unknown;
    }
    const auto written = static_cast<uint64_t>(copy.st_size);
    if (written >= needed) {
        return DecipherCause::Unknown;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        written >= limit.rlim_cur) {
        error = EFBIG;
        return DecipherCause::TemporaryFolder;
    }
    struct statvfs folder {};
    if (fstatvfs(fd, &folder) != 0 || folder.f_blocks == 0) {
        return DecipherCause::Unknown;
    }
    const uint64_t room = static_cast<uint64_t>(folder.f_bavail) * folder.f_frsize;
    if (room < std::min(needed - written, kFullFolderRoom)) {
        error = ENOSPC;
        return DecipherCause::TemporaryFolder;
    }
    return written == 0 ? DecipherCause::Refused : DecipherCause::Unknown;
}

}  // namespace

namespace engine {

const char* DataFileStateText(DataFileState state) {
    switch (state) {
        case DataFileState::Plain:
            return "plain";
        case DataFileState::Decrypted:
            return "decrypted";
        case DataFileState::NotDeciphered:
            return "encrypted, not deciphered";
    }
    return "?";
}

std::string DecipherFailureText(const DecipherFailure& failure) {
    switch (failure.cause) {
        case DecipherCause::None:
            return std::string();
        case DecipherCause::NoCipherLibrary:
            return "the cipher library is not loaded" +
                   (failure.detail.empty() ? std::string() : " (" + failure.detail + ")");
        case DecipherCause::TemporaryFolder:
            return "the temporary folder " + failure.folder + " cannot take its deciphered copy (" +
                   std::strerror(failure.error) + ")";
        case DecipherCause::Refused:
            return "it cannot be deciphered (another password or a damaged file)";
        case DecipherCause::Unknown:
            return "it could not be deciphered (the cause is not known)";
        case DecipherCause::TooLarge:
            return "its sealed content of " + std::to_string(failure.size) + " bytes is above the " +
                   std::to_string(kMaxSealedContent) + " bytes a data file may hold";
    }
    return std::string();
}

}  // namespace engine

C_DataFileDecrypter::C_DataFileDecrypter() = default;

C_DataFileDecrypter::C_DataFileDecrypter(std::string libraryPath) : libraryPath_(std::move(libraryPath)) {}

C_DataFileDecrypter::~C_DataFileDecrypter() {
    if (decryptor_ != nullptr) {
        decryptor_->Release();
        decryptor_ = nullptr;
    }
    library_.Close();
    DeleteCopies();
}

bool C_DataFileDecrypter::HasDecryptor() {
    if (!loadTried_) {
        loadTried_ = true;
        const bool opened =
            libraryPath_.empty() ? library_.OpenInProgramFolder(kLibraryName) : library_.Open(libraryPath_);
        if (!opened) {
            loadError_ = library_.Error();
            engine::Log("**** C_DataFileDecrypter: cipher library not loaded: %s ****", loadError_.c_str());
        } else if (auto create = library_.Function<foundation::CreateCryptwellInstanceFn>(kFactoryName)) {
            decryptor_ = create();
        } else {
            loadError_ = std::string("it lacks ") + kFactoryName;
            engine::Log("**** C_DataFileDecrypter: the cipher library lacks %s ****", kFactoryName);
        }
    }
    return decryptor_ != nullptr;
}

C_DataFileDecrypter::Copy* C_DataFileDecrypter::FindCopy(const char* source) {
    for (Copy& copy : copies_) {
        if (copy.source == source ||
            (base::EqualNoCase(copy.source, source) && SameFile(copy.source, source))) {
            return &copy;
        }
    }
    return nullptr;
}

const char* C_DataFileDecrypter::DecryptToTempFile(const char* source, const char* password,
                                                   engine::DataFileState* state,
                                                   engine::DecipherFailure* failure) {
    using engine::DataFileState;
    using engine::DecipherCause;
    engine::Log("=> C_DataFileDecrypter::DecryptToTempFile(), source = %s", engine::LogText(source));
    SetState(state, DataFileState::Plain);
    const auto fail = [&](DecipherCause cause, int error = 0, std::string folder = std::string()) {
        SetState(state, DataFileState::NotDeciphered);
        if (failure != nullptr) {
            *failure =
                engine::DecipherFailure{cause, error, std::move(folder),
                                        cause == DecipherCause::NoCipherLibrary ? loadError_ : std::string()};
        }
    };
    if (failure != nullptr) {
        *failure = engine::DecipherFailure{};
    }
    if (source == nullptr || password == nullptr) {
        engine::Log("<= C_DataFileDecrypter::DecryptToTempFile(), no file");
        return nullptr;
    }
    const std::string file = foundation::ToNativePath(source);
    if (!HasDecryptor() || decryptor_->IsEncrypted(file.c_str()) == 0) {
        if (decryptor_ == nullptr && foundation::HasCryptwellContainerTag(file.c_str())) {
            fail(DecipherCause::NoCipherLibrary);
            engine::Log("<= C_DataFileDecrypter::DecryptToTempFile(), encrypted, no cipher library");
        } else {
            engine::Log("<= C_DataFileDecrypter::DecryptToTempFile(), plain");
        }
        return nullptr;
    }
    Copy* copy = FindCopy(file.c_str());
    if (copy != nullptr && !copy->deleted) {
        SetState(state, DataFileState::Decrypted);
        engine::Log("<= C_DataFileDecrypter::DecryptToTempFile(), copy = %s", copy->temporary.c_str());
        return copy->temporary.c_str();
    }
    // The sealed content sizes the copy: a file far larger than any data file of the suite, as a
    // damaged or foreign package may carry, is refused before any of it is deciphered.
    const uint64_t content = DecipheredSize(file);
    if (content > engine::kMaxSealedContent) {
        fail(DecipherCause::TooLarge);
        if (failure != nullptr) {
            failure->size = content;
        }
        engine::Log(
            "<= C_DataFileDecrypter::DecryptToTempFile(), not deciphered: %llu bytes of sealed content",
            static_cast<unsigned long long>(content));
        return nullptr;
    }
    std::string temporary;
    base::ScopedFd fd(platform::CreateTempFile("data-", temporary));
    if (!fd.Valid()) {
        const int error = errno != 0 ? errno : EIO;
        fail(DecipherCause::TemporaryFolder, error, platform::TempFilesFolder());
        engine::Log("<= C_DataFileDecrypter::DecryptToTempFile(), no temporary file: %s",
                    std::strerror(error));
        return nullptr;
    }
    if (decryptor_->DecryptFile(file.c_str(), temporary.c_str(), password) == 0) {
        int error = 0;
        const DecipherCause cause = RefusalCause(fd.Get(), content, error);
        fd.Close();
        unlink(temporary.c_str());  // nothing of a failed attempt stays behind
        if (cause == DecipherCause::TemporaryFolder) {
            fail(cause, error, platform::TempFilesFolder());
            engine::Log(
                "<= C_DataFileDecrypter::DecryptToTempFile(), not deciphered: the temporary folder "
                "cannot take the copy: %s",
                std::strerror(error));
        } else {
            fail(cause);
            engine::Log("<= C_DataFileDecrypter::DecryptToTempFile(), not deciphered%s",
                        cause == DecipherCause::Unknown ? ", for a cause not known" : "");
        }
        return nullptr;
    }
    fd.Close();
    if (copy == nullptr) {
        copy = &copies_.emplace_back(Copy{file, std::string(), nullptr, false});
    }
    copy->temporary = std::move(temporary);
    copy->deleted = false;
    SetState(state, DataFileState::Decrypted);
    engine::Log("<= C_DataFileDecrypter::DecryptToTempFile(), copy = %s", copy->temporary.c_str());
    return copy->temporary.c_str();
}

int C_DataFileDecrypter::DeleteTempFiles() {
    engine::Log("=> C_DataFileDecrypter::DeleteTempFiles(), copies = %zu", copies_.size());
    DeleteCopies();
    engine::Log("<= C_DataFileDecrypter::DeleteTempFiles(), i32RetVal = 1");
    return 1;
}

void C_DataFileDecrypter::DeleteCopyFile(Copy& copy) {
    // A caller's stream on the copy is closed first, so no descriptor outlives the file.
    if (copy.stream != nullptr) {
        std::fclose(copy.stream);
        copy.stream = nullptr;
    }
    if (!copy.deleted) {
        for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
            if (unlink(copy.temporary.c_str()) == 0 || errno == ENOENT) {
                break;
            }
            platform::Sleep(0);
        }
    }
    copy.deleted = true;
}

void C_DataFileDecrypter::DeleteCopies() {
    for (Copy& copy : copies_) {
        DeleteCopyFile(copy);
    }
    copies_.clear();
}

int C_DataFileDecrypter::DeleteTempFile(const char* tempPath) {
    engine::Log("=> C_DataFileDecrypter::DeleteTempFile(), tempPath = %s", engine::LogText(tempPath));
    int result = 0;
    for (Copy& copy : copies_) {
        if (tempPath != nullptr && !copy.deleted && copy.temporary == tempPath) {
            DeleteCopyFile(copy);
            result = 1;
            break;
        }
    }
    engine::Log("<= C_DataFileDecrypter::DeleteTempFile(), i32RetVal = %d", result);
    return result;
}

int C_DataFileDecrypter::AttachFile(FILE* stream, const char* tempPath) {
    engine::Log("=> C_DataFileDecrypter::AttachFile(), tempPath = %s", engine::LogText(tempPath));
    int result = 0;
    for (Copy& copy : copies_) {
        if (tempPath != nullptr && base::EqualNoCase(copy.temporary, tempPath)) {
            copy.stream = stream;
            result = 1;
            break;
        }
    }
    engine::Log("<= C_DataFileDecrypter::AttachFile(), i32RetVal = %d", result);
    return result;
}

namespace engine {

C_DataFileDecrypter& DataFileDecrypter() {
    static C_DataFileDecrypter decrypter;
    return decrypter;
}

const char* DecryptDataFile(const char* source, const char* password, DataFileState* state,
                            DecipherFailure* failure) {
    return DataFileDecrypter().DecryptToTempFile(source, password, state, failure);
}

int DeleteDataFileTempFiles() {
    return DataFileDecrypter().DeleteTempFiles();
}

int DeleteDataFileTempFile(const char* tempPath) {
    return DataFileDecrypter().DeleteTempFile(tempPath);
}

int AttachDataFile(FILE* stream, const char* tempPath) {
    return DataFileDecrypter().AttachFile(stream, tempPath);
}

std::string DataFilePassword() {
    return platform::GetSetting("DataFilePassword", "MxTorbQeLvn");
}

}  // namespace engine
