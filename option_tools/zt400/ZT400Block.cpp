/*
 * Turns the chosen option values into a 12-byte block and lays it over a resized copy of the
 * source image. The body sets the output length through ImageSize, and BuildOutput writes the
 * block last, so it replaces what the source held there.
 */
#include "option_tools/zt400/ZT400Block.h"

#include <algorithm>

#include "option_tools/common/OptionBits.h"

namespace zt400 {

using optiontools::ClearIfZero;

const char* const kBodyNames[kBodyCount] = {"", "ZT400A", "ZT400B", "ZT400C", "ZT400D"};

uint32_t ImageSize(int body) {
    switch (body) {
        case ZT400A:
        case ZT400C:
            return 0x8000;
        case ZT400B:
        case ZT400D:
            return 0x10000;
        default:
            return 0;
    }
}

bool HasAdcOption(int body) {
    return body == ZT400C || body == ZT400D;
}

// The block starts as all ones and choices mostly clear bits. With wdog, x32ken and lvden all 0,
// byte 3 goes from 0xFF to 0x9B by the fixed mask, then to 0x18.
Block BuildBlock(const Values& v) {
    Block b;
    b.fill(0xFF);
    b[0] = 0x9A;
    b[1] = 0x87;
    b[2] = 0x00;
    b[7] = 0x00;
    b[9] = 0x00;
    b[3] &= static_cast<uint8_t>(~0x64);  // bits 6, 5 and 2 are always 0
    ClearIfZero(b[3], 7, v.wdog);
    ClearIfZero(b[3], 1, v.x32ken);
    ClearIfZero(b[3], 0, v.lvden);
    ClearIfZero(b[4], 2, v.spiop);
    ClearIfZero(b[4], 1, v.adcop);
    ClearIfZero(b[5], 5, v.pd5seg57);
    ClearIfZero(b[5], 4, v.pd4seg58);
    ClearIfZero(b[5], 3, v.pd3seg59);
    ClearIfZero(b[6], 3, v.pc3seg53);
    ClearIfZero(b[6], 2, v.pc2seg54);
    ClearIfZero(b[6], 1, v.pc1seg55);
    ClearIfZero(b[6], 0, v.pc0seg56);
    b[6] |= 0xF0;
    ClearIfZero(b[8], 5, v.pa3sdo);
    ClearIfZero(b[8], 4, v.pa2sdi);
    ClearIfZero(b[8], 3, v.pa1sck);
    ClearIfZero(b[8], 2, v.pa0spicsn);
    b[10] &= static_cast<uint8_t>(~0xC4);  // bits 7, 6 and 2 are always 0
    ClearIfZero(b[10], 1, v.pa1adc);
    ClearIfZero(b[10], 0, v.pa0adc);
    // Inverted: "Enable" (1) clears the bit.
    if (v.secure == 1) {
        b[11] &= 0x7F;
    }
    return b;
}

optiontools::Bytes BuildOutput(const optiontools::Bytes& source, const Values& values, int body) {
    optiontools::Bytes out(ImageSize(body), 0xFF);
    std::copy_n(source.begin(), std::min(source.size(), out.size()), out.begin());
    const Block block = BuildBlock(values);
    // Blank gives an empty output, so the block is skipped instead of being written past the end;
    // 0x8000 and 0x10000 both hold it.
    if (out.size() >= kBlockOffset + block.size()) {
        std::copy(block.begin(), block.end(), out.begin() + kBlockOffset);
    }
    return out;
}

}  // namespace zt400
