// The whole data of a RIFF chunk read from outside. The chunk's size comes from the file, so the
// data is first brought in by the chunk itself (which checks the size against the file) and only
// then copied out: a forged size never makes a large allocation.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/common/RiffChunk.h"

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

}  // namespace engine
