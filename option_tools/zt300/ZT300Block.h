// The ZT300 family: the 8-byte option block at 0x3F0, the body an image is for, the interrupt
// vectors of its 32 KB banks, and the 0x40000-byte output image.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "option_tools/common/OptionFiles.h"

namespace zt300 {

constexpr uint32_t kBlockOffset = 0x3F0;
constexpr uint32_t kNameOffset = 0x3FFE0;
constexpr uint32_t kNameSize = 16;
constexpr uint32_t kOutputSize = 0x40000;
constexpr uint32_t kBankSize = 0x8000;
constexpr uint32_t kVectorOffset = 0x7FFA;
constexpr uint32_t kVectorSize = 6;
constexpr uint8_t kTag[2] = {0x9A, 0x87};
using Block = std::array<uint8_t, 8>;

// The body combo's items; Blank is the empty first item.
enum Body { Blank = 0, ZT300A, ZT300B, ZT300C, ZT300D, ZT300, kBodyCount };
extern const char* const kBodyNames[kBodyCount];

struct Values {
    int pwmsel = 0, ef67sel = 0, ef45sel = 0, r32ksel = 0, wdtenb = 0, lvren = 1;
    std::array<int, 8> efpl{0, 0, 0, 0, 0, 0, 0, 0};
    std::array<int, 8> segab{1, 1, 1, 1, 1, 1, 1, 1};
    std::array<int, 4> segcd{1, 1, 1, 1};
    int security = 1;
};

Block BuildBlock(const Values& values);
// Every value but PWMSEL from a block that starts with the tag; the defaults otherwise.
void ReadBlock(const Block& block, Values& values);

// 0x18000, 0x20000 or 0x40000.
bool IsAcceptedSize(uint64_t size);

struct LoadedImage {
    int body = Blank;             // ZT300A, ZT300B, or Blank when the user chooses among the others
    bool userChoice = false;      // a 0x40000-byte image of no stored ZT300A/ZT300B name
    int vectorMismatchBank = -1;  // the first bank whose vectors differ from bank 0's
};
// Reads the options, the body and the vector check of an image of an accepted size; the body's
// fixed values are set.
LoadedImage LoadImage(const optiontools::Bytes& image, Values& values);

// The user's choice for a 0x40000-byte image: ZT300C gives PWMSEL 0, ZT300D and ZT300 give 1.
// False for ZT300A and ZT300B, which such an image cannot be.
bool ChooseBody(int body, Values& values);

// "FFFA - FFFF" for bank 1: the bank's vector range, upper-case.
std::string VectorRange(int bank);

// The 0x40000-byte output: the source (its first 0x40000 bytes), 0xFF after it, the block, the
// body name for ZT300A and ZT300B, and bank 0's vectors in every bank.
optiontools::Bytes BuildOutput(const optiontools::Bytes& source, const Values& values, int body);

}  // namespace zt300
