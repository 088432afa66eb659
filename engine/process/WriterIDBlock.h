// The writer-ID block at the start of a writer's user area: the ID text, NUL-padded, then 0xFF to
// the end of the block.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

struct tagWriterIDBlock {
    static constexpr uint32_t kSize = 2048;
    static constexpr uint32_t kIDSize = 32;

    uint8_t ID[kIDSize] = {};  // 0

    // From kSize bytes (only the ID's are read).
    static tagWriterIDBlock Load(const uint8_t* in) {
        tagWriterIDBlock block;
        std::copy_n(in, kIDSize, block.ID);
        return block;
    }
    // kSize bytes: the ID, then 0xFF.
    void Store(uint8_t* out) const {
        std::copy_n(ID, kIDSize, out);
        std::memset(out + kIDSize, 0xFF, kSize - kIDSize);
    }
};
