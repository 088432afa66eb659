// One RIFF chunk: a four-byte id, a fixed data size and the data, which for a chunk read from a file
// stays in that file until it is first asked for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "foundation/common/RiffChunkList.h"

class I_RiffChunk {
public:
    virtual uint32_t GetSize() const = 0;
    // Copies len bytes from offset of the data to dst; 1 on success, else 0.
    virtual int Read(void* dst, uint32_t len, uint32_t offset) = 0;
    // Copies exactly GetSize() bytes from src into the chunk; 1 on success, else 0.
    virtual int SetData(const void* src) = 0;

protected:
    ~I_RiffChunk() = default;
};

class C_RiffChunk : public I_RiffChunk {
public:
    // A chunk made in memory (file null) or found in file with its data at dataOffset, of which
    // room bytes lie inside the list it was found in (a last chunk may reach past its list's end).
    C_RiffChunk(const char id[4], uint32_t size, FILE* file = nullptr, uint32_t dataOffset = 0,
                uint32_t room = UINT32_MAX);
    C_RiffChunk(const C_RiffChunk&) = delete;
    C_RiffChunk& operator=(const C_RiffChunk&) = delete;

    uint32_t GetSize() const override { return m_dwSize; }
    // 0 when the size is 0, when offset + len exceeds the size, or when the data is not in memory
    // and cannot be loaded from the file. The loaded data is kept.
    int Read(void* dst, uint32_t len, uint32_t offset) override;
    // 0 when the size is 0 (nothing is copied) or src is null.
    int SetData(const void* src) override;
    virtual ~C_RiffChunk();

    // Parses the chunk's data in its file as a chunk list that replaces the sub-chunks; 0 when the
    // chunk has no file or the seek fails. The sub-chunks stay inside the part of the data that lies
    // inside the chunk's own list, so lists never overlap and a walk over every level stays bounded
    // by the file.
    int ReadSubChunks();
    // Seeks n bytes forward from the current position; 1 on success.
    static int SkipBytes(FILE* file, int32_t n);

    const char* GetId() const { return m_chId; }
    bool IsId(const char id[4]) const;
    uint32_t GetDataOffset() const { return m_dwDataOffset; }
    bool HasData() const { return m_pData != nullptr; }
    C_RiffChunkList& GetSubChunks() { return m_SubChunks; }
    const C_RiffChunkList& GetSubChunks() const { return m_SubChunks; }

    // 1 when the data is in memory afterwards, or the chunk has no file to load it from.
    int LoadData();
    // Writes header and data (or the sub-chunks) at the file's position and notes the new data
    // offset. 0 when a write fails, the id begins with 0x00 (a reader would skip it as padding), or
    // a chunk without data has sub-chunks that do not fill its size exactly.
    int Write(FILE* file);
    // Clears the handle when it is file, here and in the sub-chunks.
    void ForgetFile(FILE* file);

private:
    int LoadFromFile();

    char m_chId[4] = {};
    uint32_t m_dwSize = 0;
    uint32_t m_dwDataOffset = 0;
    uint32_t m_dwRoom = UINT32_MAX;      // bytes of the data inside the parent list
    FILE* m_pFile = nullptr;             // the file the data lives in; not owned
    std::unique_ptr<uint8_t[]> m_pData;  // null until loaded or set
    C_RiffChunkList m_SubChunks;
};
