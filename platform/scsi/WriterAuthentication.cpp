#include "platform/scsi/WriterAuthentication.h"

#include <sys/random.h>

#include <cstring>
#include <string>

#include "platform/Settings.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/HexDigits.h"

namespace platform::scsi {
namespace {

// Built-in defaults of the secret material; each can be replaced in the settings file.
constexpr char kBlockType0Setting[] = "LegacyAuthBlockType0";
constexpr char kBlockType0Default[] = "6B1F0C92D4573EA8105BC7E93A64F12D";
constexpr char kBlockType1Setting[] = "LegacyAuthBlockType1";
constexpr char kBlockType1Default[] = "A37C58E10F94B26DD2813F6C05EB7A49";
constexpr char kLongBlockSetting[] = "LegacyAuthLongBlock";
constexpr char kLongBlockDefault[] =
    "93E25B0A7C1F48D6E1305FA9C2867B14D5F03C6E29A8B1475E0D93C6FA21784B"
    "0CE6539DB4A27F18E83D015BC96A2F74";
constexpr char kTableSetting[] = "LegacyAuthTable";
constexpr char kTableDefault[] =
    "2C7A95E3410FB86D1E53C9A7F0248B6D3A91E5C70F286DB4158E3AC96F07D2B1"
    "84E06A3D9F1C52B7E8360DA4197F5CB2C64E0B8A35D1F7296E0C4A83B5D7F126"
    "9B03E7C5481A6FD2250E9C7B3F86A1D4E17C2A5F09B368E45DC1A0732F94B86E"
    "C0578D3B1AE6F4922E8B05C7639DF1A4784C3E0B6D21F95AB70E4C82D6193F5A";
constexpr char kShortConstantSetting[] = "LegacyAuthShortConstant";
constexpr char kShortConstantDefault[] = "5AC3";

constexpr size_t kBlockSize = 16;
constexpr size_t kLongBlockSize = 48;
constexpr size_t kTableSize = 128;
constexpr size_t kWorkSize = 208;

// A setting of the given size; a malformed value falls back to the built-in default, so a typing
// error in the settings file cannot leave half the material unset.
void ReadMaterial(const char* name, const char* builtIn, uint8_t* out, size_t size) {
    const std::string value = platform::GetSetting(name, builtIn);
    if (!ParseHexBytes(value.c_str(), out, size)) {
        ParseHexBytes(builtIn, out, size);
    }
}

uint32_t Rotl(uint32_t v, unsigned n) {
    return v << n | v >> (32 - n);
}

bool Random(uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = getrandom(out + done, size - done, 0);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ParseHexBytes(const char* text, uint8_t* out, size_t size) {
    if (text == nullptr || std::strlen(text) != size * 2) {
        return false;
    }
    for (size_t i = 0; i < size * 2; ++i) {
        if (base::HexDigitValue(text[i]) < 0) {
            return false;
        }
    }
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<uint8_t>(base::HexDigitValue(text[2 * i]) << 4 |
                                      base::HexDigitValue(text[2 * i + 1]));
    }
    return true;
}

bool DrawChallenge(uint8_t challenge[kChallengeSize]) {
    uint8_t random[kChallengeSize];
    if (!Random(random, sizeof random)) {
        return false;
    }
    const uint32_t first = base::LoadBe32(random);
    const uint32_t second = base::LoadBe32(random + 4);
    const uint16_t hidden = base::LoadBe16(random + 8);
    std::memcpy(challenge, random, 8);
    const uint16_t carried = static_cast<uint16_t>(hidden ^ (first >> 16) ^ (second & 0xFFFF));
    base::StoreBe16(challenge + 8, carried);
    return true;
}

void ExpectedAnswer(const uint8_t challenge[kChallengeSize], uint32_t tableType,
                    uint8_t answer[kAnswerSize]) {
    uint8_t block[kBlockSize];
    uint8_t longBlock[kLongBlockSize];
    uint8_t table[kTableSize];
    if (tableType == 1) {
        ReadMaterial(kBlockType1Setting, kBlockType1Default, block, sizeof block);
    } else {
        ReadMaterial(kBlockType0Setting, kBlockType0Default, block, sizeof block);
    }
    ReadMaterial(kLongBlockSetting, kLongBlockDefault, longBlock, sizeof longBlock);
    ReadMaterial(kTableSetting, kTableDefault, table, sizeof table);

    uint8_t work[kWorkSize];
    for (size_t i = 0; i < kWorkSize; ++i) {
        if (i < 16) {
            work[i] = block[i];
        } else if (i < 64) {
            work[i] = longBlock[i - 16];
        } else if (i < 192) {
            work[i] = static_cast<uint8_t>(table[i - 64] ^ block[i % 16] ^ (i * 29));
        } else {
            work[i] = static_cast<uint8_t>(block[i - 192] ^ longBlock[(i - 192) * 3]);
        }
    }

    const uint32_t first = base::LoadBe32(challenge);
    const uint32_t second = base::LoadBe32(challenge + 4);
    const uint16_t carried = base::LoadBe16(challenge + 8);
    const uint16_t hidden = static_cast<uint16_t>(carried ^ (first >> 16) ^ (second & 0xFFFF));
    // A bit-aligned window of eight bytes whose start follows the hidden value.
    const uint32_t bit = hidden % ((kWorkSize - kAnswerSize) * 8);
    const size_t at = bit / 8;
    const unsigned shift = bit % 8;
    const uint32_t mixLow = first ^ Rotl(second, 11);
    const uint32_t mixHigh = first + second * 0x9E3779B1u;
    for (size_t k = 0; k < kAnswerSize; ++k) {
        const uint8_t window =
            shift == 0 ? work[at + k]
                       : static_cast<uint8_t>(work[at + k] << shift | work[at + k + 1] >> (8 - shift));
        const uint32_t mix = k < 4 ? mixLow : mixHigh;
        answer[k] = static_cast<uint8_t>(window ^ (mix >> (8 * (k % 4))));
    }
}

bool DrawShortChallenge(uint8_t challenge[kShortChallengeSize]) {
    return Random(challenge, kShortChallengeSize);
}

uint16_t ExpectedShortAnswer(const uint8_t challenge[kShortChallengeSize]) {
    uint8_t constant[2];
    ReadMaterial(kShortConstantSetting, kShortConstantDefault, constant, sizeof constant);
    uint16_t sum = 0;
    for (size_t i = 0; i < kShortChallengeSize; ++i) {
        sum = static_cast<uint16_t>(sum + challenge[i]);
    }
    return static_cast<uint16_t>(sum ^ base::LoadBe16(constant));
}

}  // namespace platform::scsi
