/*
 * Keeps a RIFF container as one chunk list plus the stream it came from. Opening checks the
 * header, hands the stream to m_pFile and lists the chunk headers, while the chunk data stays in
 * the file. Saving therefore loads that data first, gives up the stream and then writes header and
 * chunks to the target. The stream is given up through Close, which makes the chunks drop it
 * first.
 */
#include "foundation/common/RiffFile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/SafeSave.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFile.h"

namespace {

// File header: "RIFF", u32 little-endian size, form type.
constexpr size_t kMagicSize = 4;
constexpr size_t kSizeFieldSize = 4;
constexpr size_t kFormTypeSize = 4;
constexpr size_t kFileHeaderSize = kMagicSize + kSizeFieldSize + kFormTypeSize;
static_assert(kFileHeaderSize == 12);
constexpr char kMagic[kMagicSize] = {'R', 'I', 'F', 'F'};

std::string ConvertPath(const char* path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

}  // namespace

C_RiffFile::~C_RiffFile() {
    Close();
}

int C_RiffFile::Open(const char* path, const char formType[4], int maxChunks) {
    Close();
    m_Chunks.RemoveAll();
    if (path == nullptr || formType == nullptr) {
        return 0;
    }
    base::ScopedFile opened(base::OpenRegularStream(ConvertPath(path).c_str()));
    if (!opened) {
        return 0;
    }
    uint8_t header[kFileHeaderSize];
    if (fread(header, 1, sizeof(header), opened.Get()) != sizeof(header) ||
        std::memcmp(header, kMagic, kMagicSize) != 0 ||
        std::memcmp(header + kMagicSize + kSizeFieldSize, formType, kFormTypeSize) != 0) {
        return 0;
    }
    // Until here the scoped file closes the stream on an early return. From here m_pFile owns it,
    // because the listed chunks keep using it, so a later failure has to go through Close.
    FILE* file = m_pFile = opened.Release();
    // The size counts the form type; a size below that leaves no room for chunks.
    const uint32_t size = base::LoadLe32(header + kMagicSize);
    // A size field of 36 gives a budget of 32. One of 3 gives 0, so Read lists nothing and Open
    // still succeeds.
    if (m_Chunks.Read(file, size < kFormTypeSize ? 0 : size - static_cast<uint32_t>(kFormTypeSize),
                      maxChunks) == 0) {
        Close();
        m_Chunks.RemoveAll();
        return 0;
    }
    return 1;
}

bool C_RiffFile::HasFormType(const char* path, const char formType[4]) {
    if (path == nullptr || formType == nullptr) {
        return false;
    }
    base::ScopedFile opened(base::OpenRegularStream(ConvertPath(path).c_str()));
    uint8_t header[kFileHeaderSize];
    return opened && fread(header, 1, sizeof(header), opened.Get()) == sizeof(header) &&
           std::memcmp(header, kMagic, kMagicSize) == 0 &&
           std::memcmp(header + kMagicSize + kSizeFieldSize, formType, kFormTypeSize) == 0;
}

int C_RiffFile::Save(const char* path, const char formType[4]) {
    // Chunks read from the open file are written from memory once it is closed.
    const int loaded = m_pFile != nullptr ? m_Chunks.LoadData() : 1;
    Close();
    if (loaded == 0 || path == nullptr || formType == nullptr) {
        return 0;
    }
    // Summed in 64 bits so that a total too large for the size field is refused instead of
    // wrapping. One chunk of 10 bytes gives 10 + 8 + 4 = 22.
    const uint64_t riffSize = m_Chunks.GetTotalSize64() + kFormTypeSize;
    if (riffSize > UINT32_MAX) {
        return 0;
    }

    platform::SafeSave save(ConvertPath(path));
    uint8_t header[kFileHeaderSize];
    std::memcpy(header, kMagic, kMagicSize);
    base::StoreLe32(header + kMagicSize, static_cast<uint32_t>(riffSize));
    std::memcpy(header + kMagicSize + kSizeFieldSize, formType, kFormTypeSize);
    FILE* file = save.Ok() ? save.Stream() : nullptr;
    // The chain stops at the first failure, so Commit is reached only after the header and the
    // chunks were written.
    const bool ok = file != nullptr && fwrite(header, 1, sizeof(header), file) == sizeof(header) &&
                    m_Chunks.Write(file) != 0 && save.Commit();
    return ok ? 1 : 0;
}

void C_RiffFile::Close() {
    if (m_pFile != nullptr) {
        // Must come before fclose, or chunks not yet loaded would keep a pointer to a closed
        // stream.
        m_Chunks.ForgetFile(m_pFile);
        fclose(m_pFile);
        m_pFile = nullptr;
    }
}
