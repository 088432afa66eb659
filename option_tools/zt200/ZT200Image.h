// Reading and converting ZT200 images: the options an image holds (through the Source or the
// Destination definition), and the converted copy with its option bytes and tag.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "option_tools/common/OptionFiles.h"
#include "option_tools/zt200/ZT200COptionInfo.h"

namespace zt200 {

constexpr uint32_t kOptionBytesStart = 0x806;
constexpr uint32_t kOptionBytesEnd = 0x809;
constexpr uint32_t kTagOffset = 0x818;
constexpr uint8_t kTag[2] = {0x03, 0x18};
// An image must reach past the tag.
constexpr uint32_t kMinimumImageSize = 0x81A;

enum ChipSeries { ZT200A = 0, ZT200B = 1, ZT200C = 2 };
enum Voltage { V21 = 0, V23 = 1 };

// What the dialog shows: one value per group (-1 for none) and the buttons' enabled states.
struct State {
    int romSize[3] = {0, 0, 0};
    int security = -1;
    int watchdog = -1;
    int oscillator = -1;
    int chipSeries = -1;
    int voltage = -1;  // V21, V23 or -1
    bool converted = false;
    bool allow23 = false;
    std::array<bool, 3> chipEnabled = {true, true, true};
};

bool IsConverted(const optiontools::Bytes& image);

// Takes the options of an image of at least kMinimumImageSize bytes into the state: a converted
// image through the Destination entries (their values are updated), an unconverted one through
// the Source entries of the names the dialog shows. Entries beyond the image or with a bit above
// 7 are skipped; their names are added to skipped.
void LoadImage(const optiontools::Bytes& image, CZT200COptionInfo& source, CZT200COptionInfo& destination,
               State& state, std::vector<std::string>& skipped);

// The converted copy of an image of at least kMinimumImageSize bytes: option bytes 0x806 to 0x809
// rebuilt from the Destination entries (carried from the Source entries for an unconverted image)
// and the chosen voltage, security and chip series, and the tag. Skipped entries as above.
optiontools::Bytes Convert(optiontools::Bytes image, const CZT200COptionInfo& source,
                           CZT200COptionInfo& destination, const State& state,
                           std::vector<std::string>& skipped);

}  // namespace zt200
