#include <gtest/gtest.h>

#include <vector>

#include "platform/scsi/ScsiExecutor.h"

namespace {

using platform::scsi::ParseSense;
using platform::scsi::SenseInfo;
using platform::scsi::SenseToResultCode;

struct ParseCase {
    const char* what;
    std::vector<uint8_t> bytes;
    bool valid;
    uint8_t key, asc, ascq;
};

std::vector<uint8_t> Fixed(uint8_t code, uint8_t byte2, uint8_t asc, uint8_t ascq) {
    std::vector<uint8_t> s(18, 0);
    s[0] = code;
    s[2] = byte2;
    s[7] = 10;
    s[12] = asc;
    s[13] = ascq;
    return s;
}

TEST(ParseSense, DecodesBothFormatsAndRejectsOthers) {
    const ParseCase cases[] = {
        {"fixed, current", Fixed(0x70, 0x05, 0x24, 0x00), true, 0x05, 0x24, 0x00},
        {"fixed, deferred", Fixed(0x71, 0x06, 0x28, 0x00), true, 0x06, 0x28, 0x00},
        // Bit 7 of the response code and the filemark/EOM/ILI bits beside the key are not part of it.
        {"fixed, information valid, ILI set", Fixed(0xF0, 0xE5, 0x20, 0x00), true, 0x05, 0x20, 0x00},
        {"fixed, cut before the ASC", {0x70, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}, true, 0x02, 0, 0},
        {"descriptor, current", {0x72, 0x07, 0x27, 0x00, 0, 0, 0, 0}, true, 0x07, 0x27, 0x00},
        {"descriptor, deferred, high bits", {0x73, 0xFF, 0x03, 0x01}, true, 0x0F, 0x03, 0x01},
        {"fixed too short for the key", {0x70, 0x00}, false, 0, 0, 0},
        {"unknown response code", Fixed(0x00, 0x05, 0x24, 0x00), false, 0, 0, 0},
        {"vendor response code", Fixed(0x7F, 0x05, 0x24, 0x00), false, 0, 0, 0},
        {"empty", {}, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SenseInfo info = ParseSense(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(info.valid, c.valid);
        EXPECT_EQ(info.key, c.key);
        EXPECT_EQ(info.asc, c.asc);
        EXPECT_EQ(info.ascq, c.ascq);
    }
    EXPECT_FALSE(ParseSense(nullptr, 18).valid);
}

TEST(SenseToResultCode, UnknownTriplesAndMissingSense) {
    // Neighbours of defined triples are not defined themselves.
    EXPECT_EQ(SenseToResultCode({0x02, 0x3A, 0x01, true}), 0x8FFF);
    EXPECT_EQ(SenseToResultCode({0x05, 0x24, 0x01, true}), 0x8FFF);
    EXPECT_EQ(SenseToResultCode({0x0E, 0xFF, 0xFF, true}), 0x8FFF);
    // No sense at all reads like an all-zero sense buffer.
    EXPECT_EQ(SenseToResultCode(SenseInfo{}), 0x8001);
}

}  // namespace
