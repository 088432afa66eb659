// The 16-byte option block of the ZT100 family: the bodies, the pin-function pages, the common
// options, building a block from the values and reading one back. Pure data, no windows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "option_tools/common/OptionFiles.h"

namespace zt100 {

constexpr uint32_t kBlockOffset = 0x47F0;
constexpr uint32_t kOptionFileSize = 0x4800;
constexpr size_t kBlockSize = 16;
using Block = std::array<uint8_t, kBlockSize>;

constexpr int kBodyCount = 6;
extern const char* const kBodyNames[kBodyCount];
extern const uint8_t kBodyCodes[kBodyCount];
// The body of a code in byte 0 bits 3-0, or -1 for a code no body has.
int BodyOfCode(uint8_t code);

// The page layouts; ZT100B and ZT100E share one.
enum class PageKind { A, B, C, D, F };
PageKind PageOf(int body);

// One two-button pin group of a page: buttons firstId and firstId + 1, the bit it sets.
struct PinGroup {
    int firstId;
    int byte;
    int bit;
    std::string label0, label1;
};
const std::vector<PinGroup>& PinGroups(PageKind kind);
// ZT100B/E: pairs of (pin-use group, LCD-line group) positions in PinGroups(PageKind::B).
const std::vector<std::pair<size_t, size_t>>& LcdLinePairs();

struct PageValues {
    std::vector<int> pins;  // one per PinGroups entry
    int regulator = 0;      // ZT100A "VROUT Regulator"
    int voltage = 0;        // ZT100A "VROUT Regulator Voltage", 0 to 3 = the two bits
    int pwmDac = 0;         // ZT100B/E "PWM/DAC"
};
PageValues DefaultPage(PageKind kind);
// The rules of the page's controls on its values: a disabled regulator resets the voltage to
// 0; a port pin resets its LCD line to COM (0).
void ApplyPageRules(PageKind kind, PageValues& page);

struct CommonValues {
    // Kept hidden and always 0: byte 0 bits 4 to 7.
    int systemProtection = 0, resetPin = 0, cpuSys = 0, illegalReset = 0;
    int select32k = 0, watchdog = 0, lvr = 0, security = 0;
};

struct Values {
    int body = 0;
    CommonValues common;
    std::array<PageValues, kBodyCount> pages;  // one per body: ZT100B and ZT100E keep their own
};
Values DefaultValues();

Block BuildBlock(const Values& values);
// Takes the common options from the block and, when byte 0 names a body, selects that body and
// reads its page. Returns whether the body changed to the block's.
bool ReadBlock(const Block& block, Values& values);

// The block of an image or option file of at least kOptionFileSize bytes.
bool BlockOfFile(const optiontools::Bytes& file, Block& block);
// A 0x4800-byte option file: 0xFF but for the block.
optiontools::Bytes OptionFile(const Block& block);
// The image with the block written at 0x47F0; a shorter image is first extended with 0x00 bytes,
// so the result is at least 0x4800 bytes long.
optiontools::Bytes PatchImage(optiontools::Bytes image, const Block& block);

}  // namespace zt100
