/*
 * Packs the ZT300 options into an 8-byte block and back, works out the body from an image's size
 * or stored name, and builds the output image. LoadImage compares the bank vectors, reads the
 * block and then lets the body override some values. BuildOutput takes the values and body the
 * user ended up with and writes block, name and vectors over a copy of the source. Sizes must pass
 * IsAcceptedSize before LoadImage, which reads at fixed offsets unchecked.
 */
#include "option_tools/zt300/ZT300Block.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "option_tools/common/OptionBits.h"
#include "platform/base/AsciiCase.h"

namespace zt300 {

using optiontools::BitOf;
using optiontools::ClearIfZero;

// The order must match Body: the enum value is the index here and in the body combo.
const char* const kBodyNames[kBodyCount] = {"", "ZT300A", "ZT300B", "ZT300C", "ZT300D", "ZT300"};

Block BuildBlock(const Values& v) {
    Block b;
    // Bits are only ever cleared from here on, so unassigned ones stay 1. The default Values clear
    // bits 2 to 6 of b[2], giving 0x83, and b[3] becomes 0x00.
    b.fill(0xFF);
    b[0] = kTag[0];
    b[1] = kTag[1];
    ClearIfZero(b[2], 6, v.pwmsel);
    ClearIfZero(b[2], 5, v.ef67sel);
    ClearIfZero(b[2], 4, v.ef45sel);
    ClearIfZero(b[2], 3, v.r32ksel);
    ClearIfZero(b[2], 2, v.wdtenb);
    ClearIfZero(b[2], 1, v.lvren);
    for (int n = 0; n < 8; ++n) {
        ClearIfZero(b[3], n, v.efpl[static_cast<size_t>(n)]);
        ClearIfZero(b[4], n, v.segab[static_cast<size_t>(n)]);
    }
    for (int n = 0; n < 4; ++n) {
        ClearIfZero(b[5], n, v.segcd[static_cast<size_t>(n)]);
    }
    ClearIfZero(b[7], 7, v.security);
    return b;
}

void ReadBlock(const Block& b, Values& v) {
    // PWMSEL is kept on both paths, because the body decides it and not the block.
    const int pwmsel = v.pwmsel;
    if (b[0] != kTag[0] || b[1] != kTag[1]) {
        v = Values{};
        v.pwmsel = pwmsel;
        return;
    }
    v.ef67sel = BitOf(b[2], 5);
    v.ef45sel = BitOf(b[2], 4);
    v.r32ksel = BitOf(b[2], 3);
    v.wdtenb = BitOf(b[2], 2);
    v.lvren = BitOf(b[2], 1);
    for (int n = 0; n < 8; ++n) {
        v.efpl[static_cast<size_t>(n)] = BitOf(b[3], n);
        v.segab[static_cast<size_t>(n)] = BitOf(b[4], n);
    }
    for (int n = 0; n < 4; ++n) {
        v.segcd[static_cast<size_t>(n)] = BitOf(b[5], n);
    }
    v.security = BitOf(b[7], 7);
}

bool IsAcceptedSize(uint64_t size) {
    return size == 0x18000 || size == 0x20000 || size == 0x40000;
}

LoadedImage LoadImage(const optiontools::Bytes& image, Values& values) {
    LoadedImage loaded;
    const uint32_t banks = static_cast<uint32_t>(image.size() / kBankSize);
    // Bank 0 is the reference. An image of 0x18000 bytes has 3 banks, so banks 1 and 2 are
    // compared; the first difference is noted and loading goes on.
    for (uint32_t k = 1; k < banks; ++k) {
        if (!std::equal(image.begin() + kVectorOffset, image.begin() + kVectorOffset + kVectorSize,
                        image.begin() + k * kBankSize + kVectorOffset)) {
            loaded.vectorMismatchBank = static_cast<int>(k);
            break;
        }
    }
    Block block;
    std::copy_n(image.begin() + kBlockOffset, block.size(), block.begin());
    ReadBlock(block, values);

    std::string name;
    // Only the largest size reaches the name at 0x3FFE0. The search stops at a zero or after 16
    // bytes, so an unterminated name is still bounded.
    if (image.size() == kOutputSize) {
        const auto start = image.begin() + kNameOffset;
        name.assign(start, std::find(start, start + kNameSize, 0));
    }
    // The size decides before the name does. These fixed values must follow ReadBlock, which would
    // otherwise overwrite them with the block's bits.
    if (image.size() == 0x18000 || base::EqualNoCase(name, "ZT300A")) {
        loaded.body = ZT300A;
        values.pwmsel = 0;
        values.lvren = 0;
        for (size_t n = 4; n < 8; ++n) {
            values.segab[n] = 1;
        }
        values.segcd = {1, 1, 1, 1};
    } else if (image.size() == 0x20000 || base::EqualNoCase(name, "ZT300B")) {
        loaded.body = ZT300B;
        values.pwmsel = 0;
    } else {
        loaded.body = Blank;
        loaded.userChoice = true;
        // This is a starting value until ChooseBody sets the one for the body the user picks.
        values.pwmsel = 1;
    }
    return loaded;
}

bool ChooseBody(int body, Values& values) {
    switch (body) {
        case ZT300C:
            values.pwmsel = 0;
            return true;
        case ZT300D:
        case ZT300:
            values.pwmsel = 1;
            return true;
        case ZT300A:
        case ZT300B:
            return false;
        // The blank item is accepted and changes nothing.
        default:
            return true;
    }
}

std::string VectorRange(int bank) {
    const uint32_t start = static_cast<uint32_t>(bank) * kBankSize + kVectorOffset;
    char text[32];
    // Four digits are a minimum: bank 2 gives "17FFA - 17FFF".
    std::snprintf(text, sizeof text, "%04X - %04X", start, start + kVectorSize - 1);
    return text;
}

optiontools::Bytes BuildOutput(const optiontools::Bytes& source, const Values& values, int body) {
    optiontools::Bytes out(kOutputSize, 0xFF);
    std::copy_n(source.begin(), std::min<size_t>(source.size(), kOutputSize), out.begin());
    const Block block = BuildBlock(values);
    std::copy(block.begin(), block.end(), out.begin() + kBlockOffset);
    if (body == ZT300A || body == ZT300B) {
        // The zeros end the name when it is read back: "ZT300A" fills 6 of the 16 bytes. This is
        // how LoadImage recognises the body in the output, whose size no longer tells it. Other
        // bodies leave these bytes as copied.
        std::fill_n(out.begin() + kNameOffset, kNameSize, 0);
        const char* name = kBodyNames[body];
        std::copy_n(name, std::strlen(name), out.begin() + kNameOffset);
    }
    // Banks past the end of a shorter source get the vectors too: a source of 0x18000 bytes fills
    // banks 0 to 2, and banks 3 to 7 are 0xFF apart from what is written here and above.
    for (uint32_t k = 1; k < kOutputSize / kBankSize; ++k) {
        std::copy_n(out.begin() + kVectorOffset, kVectorSize, out.begin() + k * kBankSize + kVectorOffset);
    }
    return out;
}

}  // namespace zt300
