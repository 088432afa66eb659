// The whole data of a RIFF chunk read from outside, and a chunk added with its data. The chunk's
// size comes from the file, so the data is first brought in by the chunk itself (which checks the
// size against the file) and only then copied out: a forged size never makes a large allocation.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/common/RiffChunk.h"
#include "foundation/common/RiffFile.h"

namespace engine {

inline bool ReadChunkData(C_RiffChunk& chunk, std::vector<uint8_t>& data) {
    data.clear();
    if (chunk.GetSize() == 0) {
        return true;
    }
    if (chunk.LoadData() == 0 || !chunk.HasData()) {
        return false;
    }
    data.resize(chunk.GetSize());
    return chunk.Read(data.data(), chunk.GetSize(), 0) != 0;
}

// The same for a chunk of at most maxSize bytes: a larger one fails before its data is brought in.
inline bool ReadChunkData(C_RiffChunk& chunk, std::vector<uint8_t>& data, uint64_t maxSize) {
    data.clear();
    return chunk.GetSize() <= maxSize && ReadChunkData(chunk, data);
}

// Adds the chunk id with a copy of data; 0 when it cannot be added or is larger than a chunk holds.
inline int AddChunkData(C_RiffFile& riff, const char id[4], const std::vector<uint8_t>& data) {
    if (data.size() > UINT32_MAX) {
        return 0;
    }
    C_RiffChunk* chunk = riff.AddChunk(id, static_cast<uint32_t>(data.size()));
    if (chunk == nullptr) {
        return 0;
    }
    return data.empty() || chunk->SetData(data.data()) != 0 ? 1 : 0;
}

}  // namespace engine
