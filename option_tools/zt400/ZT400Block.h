// The ZT400 family: the 12-byte option block at 0x3FE0 and the output image of the body's size.
#pragma once

#include <array>
#include <cstdint>

#include "option_tools/common/OptionFiles.h"

namespace zt400 {

constexpr uint32_t kBlockOffset = 0x3FE0;
using Block = std::array<uint8_t, 12>;

// The body combo's items; Blank is the empty first item.
enum Body { Blank = 0, ZT400A, ZT400B, ZT400C, ZT400D, kBodyCount };
extern const char* const kBodyNames[kBodyCount];
// 0x8000 or 0x10000; 0 for Blank.
uint32_t ImageSize(int body);
// ZT400C and ZT400D offer the "ADCOP :" choice.
bool HasAdcOption(int body);

struct Values {
    int wdog = 0, x32ken = 0, lvden = 0, spiop = 0, adcop = 0;
    int pd5seg57 = 0, pd4seg58 = 0, pd3seg59 = 0;
    int pc3seg53 = 0, pc2seg54 = 0, pc1seg55 = 0, pc0seg56 = 0;
    int pa3sdo = 0, pa2sdi = 0, pa1sck = 0, pa0spicsn = 0;
    int pa1adc = 0, pa0adc = 0;
    int secure = 0;
    // Kept by the dialog, written nowhere.
    int lvren = 0, lvrset = 0;
};

Block BuildBlock(const Values& values);

// The output: the source's first ImageSize(body) bytes, 0xFF after them, the block at 0x3FE0.
optiontools::Bytes BuildOutput(const optiontools::Bytes& source, const Values& values, int body);

}  // namespace zt400
