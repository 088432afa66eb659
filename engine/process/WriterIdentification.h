// The identification block a writer answers from memory type 0x77: its tag, the firmware version
// it runs and its model code. Only the first bytes are read; the rest of the 512 is not examined.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/base/ByteOrder.h"

struct tagWriterIdentification {
    static constexpr size_t kSize = 512;
    static constexpr size_t kReadSize = 7;  // the bytes the fields take
    static constexpr char kTag[4] = {'Q', 'V', 'F', 'Z'};

    std::array<char, 4> szTag{};    // 0
    uint16_t wFirmwareVersion = 0;  // 4
    uint8_t byModelCode = 0;        // 6

    bool HasTag() const { return std::equal(szTag.begin(), szTag.end(), kTag); }

    // From at least kReadSize bytes.
    static tagWriterIdentification Load(const uint8_t* in) {
        tagWriterIdentification block;
        std::copy_n(in, block.szTag.size(), block.szTag.begin());
        block.wFirmwareVersion = base::LoadLe16(in + 4);
        block.byModelCode = in[6];
        return block;
    }
    // kSize bytes; those no field names are 0.
    void Store(uint8_t* out) const {
        std::memset(out, 0, kSize);
        std::copy(szTag.begin(), szTag.end(), out);
        base::StoreLe16(out + 4, wFirmwareVersion);
        out[6] = byModelCode;
    }
};
