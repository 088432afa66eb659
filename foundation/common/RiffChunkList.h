// The chunks of one RIFF level in file order. The list owns its chunks.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>

#include "foundation/common/CLArray.h"

class C_RiffChunk;

class C_RiffChunkList : public C_CLArray<C_RiffChunk*, C_RiffChunk*, 1> {
public:
    C_RiffChunkList() = default;
    ~C_RiffChunkList() override;

    // The first chunk at an index from startIndex on (a negative start counts as 0) whose four id
    // bytes equal id; null when there is none.
    C_RiffChunk* FindChunk(const char id[4], int startIndex = 0) const;
    // Appends a chunk made in memory with the given id and a size that is fixed from then on.
    C_RiffChunk* AddChunk(const char id[4], uint32_t size);
    // The sum over the chunks of (size + 8), modulo 2^32.
    uint32_t GetTotalSize() const;

    // Writes every chunk: its header, then its data, or its sub-chunks when it has none. 0 when a
    // write fails or a chunk cannot be written as its size field says.
    int Write(FILE* file);
    // No bound on the number of chunks a list read takes.
    static constexpr int kAnyChunkCount = INT_MAX;
    // Reads chunk headers from the current position within budget bytes and appends the chunks
    // (their data stays in the file). Stops at the first incomplete header. 1, or 0 when a chunk
    // follows the first maxChunks (those stay listed, the rest is not read).
    int Read(FILE* file, uint32_t budget, int maxChunks = kAnyChunkCount);

    // Brings the data of every chunk that still lives in a file into memory; 0 when one fails.
    int LoadData();
    // Drops every reference to file, here and in the sub-chunks, before the file is closed.
    void ForgetFile(FILE* file);

    // The sum over the chunks of (size + 8) without wrapping.
    uint64_t GetTotalSize64() const;
};

// The chunk type must be complete wherever the owning array deletes its elements.
#include "foundation/common/RiffChunk.h"
