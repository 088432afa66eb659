/*
 * Translates between the option bits of an image and the dialog's State, using definition entries
 * that name an address and a bit. LoadImage picks the definition by the tag, stores each bit in
 * its entry and passes it to ApplyName, then derives voltage and chip series from pairs of bits.
 * Convert goes the other way and relies on the entry values a previous LoadImage left in the
 * definitions. Both collect the names of entries that do not fit instead of failing.
 */
#include "option_tools/zt200/ZT200Image.h"

#include "option_tools/common/OptionBits.h"

namespace zt200 {

using optiontools::BitOf;
using optiontools::SetBitTo;

namespace {

bool Fits(const tagOptionInfoParam& entry, const optiontools::Bytes& image) {
    return entry.address < image.size() && entry.bit <= 7;
}

// The values of the names that are noted while an image is read, -1 when not seen.
struct Noted {
    int lvrSel0 = -1, lvrSel1 = -1, chSel0 = -1, chSel1 = -1;
};

void ApplyName(const tagOptionInfoParam& entry, State& state, Noted& noted) {
    const int value = static_cast<int>(entry.value);
    const std::string& name = entry.name;
    if (name == "ROM_SIZE0" || name == "ROM_SIZE1" || name == "ROM_SIZE2") {
        // The last character of the name is the index: "ROM_SIZE2" sets romSize[2].
        state.romSize[name.back() - '0'] = value;
    } else if (name == "SEC_EN") {
        state.security = value;
    } else if (name == "WDOG") {
        state.watchdog = value;
    } else if (name == "R1X0") {
        state.oscillator = value;
    } else if (name == "CH_SEL0") {
        noted.chSel0 = value;
        // This bit alone settles ZT200B (0). A 1 fits both ZT200A and ZT200C, so the series is
        // left open and only those two buttons are enabled.
        if (value == 0) {
            state.chipSeries = ZT200B;
            state.chipEnabled = {false, true, false};
        } else if (value == 1) {
            state.chipSeries = -1;
            state.chipEnabled = {true, false, true};
        }
    } else if (name == "CH_SEL1") {
        noted.chSel1 = value;
    } else if (name == "LVR_SEL0") {
        noted.lvrSel0 = value;
    } else if (name == "LVR_SEL1") {
        noted.lvrSel1 = value;
    }
}

bool ShownFromSource(const std::string& name) {
    return name == "ROM_SIZE0" || name == "ROM_SIZE1" || name == "ROM_SIZE2" || name == "SEC_EN" ||
           name == "WDOG" || name == "R1X0" || name == "CH_SEL0";
}

}  // namespace

// The size test comes first, so the two tag bytes at 0x818 and 0x819 are read only when they
// exist.
bool IsConverted(const optiontools::Bytes& image) {
    return image.size() >= kMinimumImageSize && image[kTagOffset] == kTag[0] &&
           image[kTagOffset + 1] == kTag[1];
}

void LoadImage(const optiontools::Bytes& image, CZT200COptionInfo& source, CZT200COptionInfo& destination,
               State& state, std::vector<std::string>& skipped) {
    state.converted = IsConverted(image);
    Noted noted;
    CZT200COptionInfo& definition = state.converted ? destination : source;
    for (tagOptionInfoParam& entry : definition.entries) {
        if (!state.converted && !ShownFromSource(entry.name)) {
            continue;
        }
        if (!Fits(entry, image)) {
            skipped.push_back(entry.name);
            continue;
        }
        entry.value = static_cast<uint32_t>(BitOf(image[entry.address], static_cast<int>(entry.bit)));
        ApplyName(entry, state, noted);
    }
    if (state.converted) {
        // LVR_SEL0 and LVR_SEL1 read 1 and 0 for 2.1V, 1 and 1 for 2.3V. Other pairs, or a name
        // not seen (-1), give no voltage.
        if (noted.lvrSel0 == 1 && noted.lvrSel1 == 0) {
            state.voltage = V21;
        } else if (noted.lvrSel0 == 1 && noted.lvrSel1 == 1) {
            state.voltage = V23;
        } else {
            state.voltage = -1;
        }
        // CH_SEL1 now separates ZT200A (1, 0) from ZT200C (1, 1). A pair not listed here leaves
        // the series as ApplyName set it.
        if (noted.chSel0 == 1 && noted.chSel1 == 0) {
            state.chipSeries = ZT200A;
        } else if (noted.chSel0 == 0 && noted.chSel1 == 1) {
            state.chipSeries = ZT200B;
        } else if (noted.chSel0 == 1 && noted.chSel1 == 1) {
            state.chipSeries = ZT200C;
        }
    } else {
        state.voltage = -1;
    }
    // 2.3V is allowed only for ROM_SIZE0 to ROM_SIZE2 of 0, 1, 0; with other sizes a 2.3V reading
    // is dropped, since its button will be disabled.
    state.allow23 = state.romSize[0] == 0 && state.romSize[1] == 1 && state.romSize[2] == 0;
    if (!state.allow23 && state.voltage == V23) {
        state.voltage = -1;
    }
}

optiontools::Bytes Convert(optiontools::Bytes image, const CZT200COptionInfo& source,
                           CZT200COptionInfo& destination, const State& state,
                           std::vector<std::string>& skipped) {
    // Bits that no entry names stay 1. The loop has no bounds check and counts on the minimum
    // image size.
    for (uint32_t at = kOptionBytesStart; at <= kOptionBytesEnd; ++at) {
        image[at] = 0xFF;
    }
    if (!state.converted) {
        // Values are carried over by name, as the two definitions may place an option at different
        // bits. A Destination entry without a partner keeps the value it holds. For a converted
        // image LoadImage has already updated these entries.
        for (tagOptionInfoParam& entry : destination.entries) {
            if (const tagOptionInfoParam* partner = source.Find(entry.name)) {
                entry.value = partner->value;
            }
        }
    }
    for (const tagOptionInfoParam& entry : destination.entries) {
        if (!Fits(entry, image)) {
            skipped.push_back(entry.name);
            continue;
        }
        SetBitTo(image[entry.address], static_cast<int>(entry.bit), entry.value != 0);
    }
    // The choices are written after the entries so that they win. If the entries left this byte at
    // 0xFF, 2.1V clears bit 6 (0xBF) and ZT200A then clears bit 3 (0xB7).
    uint8_t& options = image[0x808];
    if (state.voltage == V21 || state.voltage == V23) {
        SetBitTo(options, 5, true);
        SetBitTo(options, 6, state.voltage == V23);
    }
    if (state.chipSeries >= ZT200A && state.chipSeries <= ZT200C) {
        SetBitTo(options, 2, state.chipSeries != ZT200B);
        SetBitTo(options, 3, state.chipSeries != ZT200A);
    }
    // With no security choice the bit keeps what the entries made of it.
    if (state.security == 0 || state.security == 1) {
        SetBitTo(image[0x809], 7, state.security == 1);
    }
    // With the tag in place, IsConverted holds for the result, and loading it goes through the
    // Destination entries.
    image[kTagOffset] = kTag[0];
    image[kTagOffset + 1] = kTag[1];
    return image;
}

}  // namespace zt200
