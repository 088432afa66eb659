#include "foundation/common/RiffChunk.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

#include "platform/base/ByteOrder.h"

namespace {

// Chunk header: four id bytes, then the data size as u32 little-endian.
constexpr size_t kChunkHeaderSize = 8;

// The current length of an open file; -1 when it cannot be told.
int64_t FileLength(FILE* file) {
    struct stat st {};
    if (fstat(fileno(file), &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

}  // namespace

C_RiffChunk::C_RiffChunk(const char id[4], uint32_t size, FILE* file, uint32_t dataOffset, uint32_t room)
    : m_dwSize(size), m_dwDataOffset(dataOffset), m_dwRoom(room), m_pFile(file) {
    std::memcpy(m_chId, id, sizeof(m_chId));
}

C_RiffChunk::~C_RiffChunk() = default;

bool C_RiffChunk::IsId(const char id[4]) const {
    return id != nullptr && std::memcmp(m_chId, id, sizeof(m_chId)) == 0;
}

int C_RiffChunk::Read(void* dst, uint32_t len, uint32_t offset) {
    if (m_dwSize == 0) {
        return 0;
    }
    if (static_cast<uint64_t>(offset) + len > m_dwSize) {
        return 0;
    }
    if (m_pData == nullptr && LoadFromFile() == 0) {
        return 0;
    }
    if (len > 0) {
        if (dst == nullptr) {
            return 0;
        }
        std::memcpy(dst, m_pData.get() + offset, len);
    }
    return 1;
}

int C_RiffChunk::SetData(const void* src) {
    if (m_dwSize == 0 || src == nullptr) {
        return 0;
    }
    if (m_pData == nullptr) {
        m_pData.reset(new (std::nothrow) uint8_t[m_dwSize]);
        if (m_pData == nullptr) {
            return 0;
        }
    }
    std::memcpy(m_pData.get(), src, m_dwSize);
    return 1;
}

// Reads the whole data in one piece. The size comes from the file, so it is checked against the
// file's length before anything is allocated; a cut chunk fails here and may be tried again.
int C_RiffChunk::LoadFromFile() {
    if (m_pFile == nullptr) {
        return 0;
    }
    const int64_t length = FileLength(m_pFile);
    if (length < 0 || static_cast<int64_t>(m_dwDataOffset) + m_dwSize > length) {
        return 0;
    }
    if (fseeko(m_pFile, static_cast<off_t>(m_dwDataOffset), SEEK_SET) != 0) {
        return 0;
    }
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[m_dwSize]);
    if (data == nullptr || fread(data.get(), 1, m_dwSize, m_pFile) != m_dwSize) {
        return 0;
    }
    m_pData = std::move(data);
    return 1;
}

int C_RiffChunk::LoadData() {
    if (m_pData != nullptr || m_pFile == nullptr || m_dwSize == 0) {
        return 1;
    }
    return LoadFromFile();
}

int C_RiffChunk::ReadSubChunks() {
    if (m_pFile == nullptr) {
        return 0;
    }
    if (fseeko(m_pFile, static_cast<off_t>(m_dwDataOffset), SEEK_SET) != 0) {
        return 0;
    }
    m_SubChunks.RemoveAll();
    return m_SubChunks.Read(m_pFile, m_dwSize < m_dwRoom ? m_dwSize : m_dwRoom);
}

int C_RiffChunk::SkipBytes(FILE* file, int32_t n) {
    if (file == nullptr) {
        return 0;
    }
    return fseek(file, n, SEEK_CUR) == 0 ? 1 : 0;
}

int C_RiffChunk::Write(FILE* file) {
    // A leading 0x00 would be taken for padding when the file is read back.
    if (m_chId[0] == '\0') {
        return 0;
    }
    if (m_pData == nullptr && LoadData() == 0) {
        return 0;
    }
    if (m_pData == nullptr && m_SubChunks.GetTotalSize64() != m_dwSize) {
        return 0;
    }
    uint8_t header[kChunkHeaderSize];
    std::memcpy(header, m_chId, sizeof(m_chId));
    base::StoreLe32(header + 4, m_dwSize);
    if (fwrite(header, 1, sizeof(header), file) != sizeof(header)) {
        return 0;
    }
    const off_t position = ftello(file);
    if (position < 0 || position > static_cast<off_t>(UINT32_MAX)) {
        return 0;
    }
    m_dwDataOffset = static_cast<uint32_t>(position);
    if (m_pData != nullptr) {
        return fwrite(m_pData.get(), 1, m_dwSize, file) == m_dwSize ? 1 : 0;
    }
    return m_SubChunks.Write(file);
}

void C_RiffChunk::ForgetFile(FILE* file) {
    if (m_pFile == file) {
        m_pFile = nullptr;
    }
    m_SubChunks.ForgetFile(file);
}
