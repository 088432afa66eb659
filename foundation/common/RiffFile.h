// One RIFF file: a 12-byte header ("RIFF", u32 size, four-character form type) followed by chunks.
// After Open the file stays open so that chunk data can be read from it when first needed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/common/RiffChunkList.h"

class C_RiffFile {
public:
    C_RiffFile() = default;
    C_RiffFile(const C_RiffFile&) = delete;
    C_RiffFile& operator=(const C_RiffFile&) = delete;
    virtual ~C_RiffFile();

    // Closes a file still open, empties the chunk list and reads the chunk headers of path ('\'
    // counts as '/'). 0 (nothing left open, no chunks listed) when the file cannot be opened, its
    // header is short, its magic or form type differ, or it holds more than maxChunks chunks; else
    // 1 with the file open.
    int Open(const char* path, const char formType[4], int maxChunks = C_RiffChunkList::kAnyChunkCount);
    // Whether the file at path starts with a RIFF header of this form type; nothing else is read.
    static bool HasFormType(const char* path, const char formType[4]);
    // Closes a file still open (its chunks' data is brought into memory first) and writes header
    // and chunks to path through the safe save (platform/SafeSave.h), so a failure or a kill leaves
    // an existing file as it was. 1 on success.
    int Save(const char* path, const char formType[4]);
    // Closes the file if one is open; chunks whose data was not loaded can no longer be read.
    void Close();

    C_RiffChunk* AddChunk(const char id[4], uint32_t size) { return m_Chunks.AddChunk(id, size); }
    C_RiffChunk* FindChunk(const char id[4], int startIndex = 0) const {
        return m_Chunks.FindChunk(id, startIndex);
    }
    void RemoveAllChunks() { m_Chunks.RemoveAll(); }
    C_RiffChunkList& GetChunkList() { return m_Chunks; }
    const C_RiffChunkList& GetChunkList() const { return m_Chunks; }
    bool IsOpen() const { return m_pFile != nullptr; }

private:
    FILE* m_pFile = nullptr;
    C_RiffChunkList m_Chunks;
};
