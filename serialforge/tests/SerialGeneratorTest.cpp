// The generation: the random sequence, the lines of a list, its file, and the round trip through
// the main program's serial-number list reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "platform/testing/Files.h"
#include "platform/testing/SaveFaults.h"
#include "platform/testing/TestFolder.h"
#include "serialforge/RandomSequence.h"
#include "serialforge/SerialGenerator.h"

namespace serialforge {
namespace {

using Lines = std::vector<std::string>;

SerialSettings Block(uint32_t type, uint32_t size, uint32_t actualSize, uint32_t total, uint32_t start,
                     uint32_t end, uint32_t step = 2) {
    SerialSettings block;
    block.dwSerialType = type;
    block.dwSize = size;
    block.dwActualSize = actualSize;
    block.dwTotalNumbers = total;
    block.dwStartFrom = start;
    block.dwEnd = end;
    block.dwSequentialStep = step;
    return block;
}

TEST(RandomSequence, IsTheFifteenBitSequence) {
    RandomSequence random(1);
    std::vector<uint32_t> values;
    for (int i = 0; i < 5; ++i)
        values.push_back(random.Next());
    EXPECT_EQ(values, (std::vector<uint32_t>{41, 18467, 6334, 26500, 19169}));
    // The state wraps without overflow: a large seed still gives 15-bit values.
    RandomSequence high(0xFFFFFFFF);
    for (int i = 0; i < 1000; ++i)
        EXPECT_LE(high.Next(), RandomSequence::kMax);
    EXPECT_NE(RandomSequence::SystemSeed(), RandomSequence::SystemSeed());
}

TEST(SerialGeneration, FixedSeedsGiveTheirLines) {
    const struct {
        uint32_t seed;
        SerialSettings block;
        Lines serials;
    } cases[] = {
        // The products modulo the 10000001 values from 0 to 10000000.
        {1, Block(0, 4, 4, 4, 0, 10000000), {"001774D5", "004D8BB6", "006009D5", "00926F24"}},
        // The same products modulo the 65536 values of two significant bytes, after the pad.
        {1, Block(0, 4, 2, 4, 0, 65535), {"FFFF4214", "FFFFCD80", "FFFF9940", "FFFFF880"}},
        // Start 100, end 200: 160, 146, then 146 again, drawn again as 163.
        {36, Block(0, 8, 3, 3, 100, 200), {"FFFFFFFFFF0000A0", "FFFFFFFFFF000092", "FFFFFFFFFF0000A3"}},
        // Sequential: step x i + start.
        {1, Block(1, 2, 2, 4, 10, 100, 3), {"000A", "000D", "0010", "0013"}},
    };
    for (const auto& c : cases) {
        const GenerationResult result = GenerateSerialNumbers(c.block, c.seed);
        EXPECT_TRUE(result.bSucceeded);
        EXPECT_EQ(result.serials, c.serials);
    }
    SerialSettings block = Block(0, 4, 2, 1, 0, 65535);
    block.dwTargetAddress = 0x1F000;
    EXPECT_EQ(SerialListText(block, {"FFFF7894"}), "4\n1F000\n0\n2\n1001\nFFFF7894\n");
}

TEST(SerialGeneration, DefaultsAndSequentialShapes) {
    const GenerationResult defaults = GenerateSerialNumbers(SerialSettings(), 12345);
    ASSERT_TRUE(defaults.bSucceeded);
    ASSERT_EQ(defaults.serials.size(), 20u);
    EXPECT_EQ(std::set<std::string>(defaults.serials.begin(), defaults.serials.end()).size(), 20u);
    for (const std::string& serial : defaults.serials) {
        EXPECT_EQ(serial.size(), 64u);
        EXPECT_EQ(serial.substr(0, 58), std::string(44, 'F') + std::string(14, '0')) << serial;
        EXPECT_EQ(serial.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }

    const GenerationResult sequential = GenerateSerialNumbers(Block(1, 2, 2, 20, 0, 39), 1);
    ASSERT_TRUE(sequential.bSucceeded);
    Lines expected;
    for (int value = 0; value < 40; value += 2)
        expected.push_back(FormatSerialNumber(static_cast<uint64_t>(value), 2, 2));
    EXPECT_EQ(sequential.serials, expected);
    EXPECT_EQ(expected[19], "0026");
}

// Every value lies from the start to the end, both included, in the digits of its actual size; a
// block with values beyond its end, or an end its actual size cannot hold, is refused with the
// reason the user is shown.
TEST(SerialGeneration, EveryValueLiesInItsRange) {
    constexpr char kPassesEnd[] =
        "The last sequential value, Start From + Sequential Step x (Total Numbers - 1), passes End.";
    constexpr char kAbove255[] = "End is above 255, the most that Actual Size 1 holds.";
    constexpr char kAbove65535[] = "End is above 65535, the most that Actual Size 2 holds.";
    constexpr char kAbove16777215[] = "End is above 16777215, the most that Actual Size 3 holds.";
    const struct {
        const char* what;
        SerialSettings block;
        const char* reason;  // empty: generated
    } cases[] = {
        {"random, 60 of 100 to 200", Block(0, 4, 4, 60, 100, 200), ""},
        {"random, 50 of 0 to 100", Block(0, 4, 4, 50, 0, 100), ""},
        {"random, both values of the top two", Block(0, 4, 4, 2, 0xFFFFFFFE, 0xFFFFFFFF), ""},
        {"random, the whole 32-bit range", Block(0, 4, 4, 60, 0, 0xFFFFFFFF), ""},
        {"sequential, step 10, 20 of 100 to 200", Block(1, 4, 4, 20, 100, 200, 10), kPassesEnd},
        {"sequential, step 5, 21 of 100 to 200: the last is the end", Block(1, 4, 4, 21, 100, 200, 5), ""},
        {"sequential, step 5, 21 of 100 to 199", Block(1, 4, 4, 21, 100, 199, 5), kPassesEnd},
        {"sequential, a step whose product wraps in 32 bits", Block(1, 4, 4, 5, 0, 100, 0x40000001),
         kPassesEnd},
        {"sequential, up to the top of the 32 bits", Block(1, 4, 4, 3, 0xFFFFFFF9, 0xFFFFFFFF, 3), ""},
        // Two bytes cannot hold values above 65535: their texts would wrap to 0000 and on.
        {"random, 50 of 65500 to 65600 in two bytes", Block(0, 2, 2, 50, 65500, 65600), kAbove65535},
        {"sequential, step 1, 50 of 65500 to 65600 in two bytes", Block(1, 2, 2, 50, 65500, 65600, 1),
         kAbove65535},
        {"random, 20 of 200 to 255 in one byte", Block(0, 4, 1, 20, 200, 255), ""},
        {"random, 20 of 200 to 256 in one byte", Block(0, 4, 1, 20, 200, 256), kAbove255},
        {"sequential, step 1, 18 of 65500 to 65535 in two bytes", Block(1, 4, 2, 18, 65500, 65535, 1), ""},
        {"sequential, step 1, 18 of 65500 to 65536 in two bytes", Block(1, 4, 2, 18, 65500, 65536, 1),
         kAbove65535},
        {"random, 20 of 16777000 to 16777215 in three bytes", Block(0, 4, 3, 20, 16777000, 16777215), ""},
        {"random, 20 of 16777000 to 16777216 in three bytes", Block(0, 4, 3, 20, 16777000, 16777216),
         kAbove16777215},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RefusalReason(CheckSerialSettingsRefusal(c.block), c.block), c.reason);
        for (const uint32_t seed : {1u, 7u, 99u}) {
            const GenerationResult generated = GenerateSerialNumbers(c.block, seed);
            if (*c.reason != '\0') {
                EXPECT_FALSE(generated.bSucceeded);
                continue;
            }
            ASSERT_TRUE(generated.bSucceeded) << seed;
            EXPECT_EQ(generated.serials.size(), c.block.dwTotalNumbers);
            // The value is in the last digits of the actual size, past the "FF" pad.
            const size_t digits = 2 * size_t{std::min(c.block.dwActualSize, 4u)};
            for (const std::string& serial : generated.serials) {
                EXPECT_EQ(serial.size(), 2 * size_t{c.block.dwSize}) << serial;
                EXPECT_EQ(serial.substr(0, serial.size() - digits), std::string(serial.size() - digits, 'F'))
                    << serial;
                const unsigned long value = std::stoul(serial.substr(serial.size() - digits), nullptr, 16);
                EXPECT_GE(value, c.block.dwStartFrom) << serial;
                EXPECT_LE(value, c.block.dwEnd) << serial;
            }
        }
    }
}

TEST(SerialGeneration, NoTwoChipsGetTheSameText) {
    // One significant byte: 256 texts.
    const GenerationResult hundred = GenerateSerialNumbers(Block(0, 2, 1, 100, 0, 255), 5);
    ASSERT_TRUE(hundred.bSucceeded);
    EXPECT_EQ(std::set<std::string>(hundred.serials.begin(), hundred.serials.end()).size(), 100u);

    // A product of the draws modulo 256 is odd or a multiple of 4: 192 texts of two digits at the
    // most, whatever the seed, so 200 keep repeating until the draws give up.
    const SerialSettings crowded = Block(0, 2, 1, 200, 0, 255);
    EXPECT_TRUE(CheckSerialSettings(crowded));
    for (const uint32_t seed : {1u, 5u, 99u}) {
        const GenerationResult repeated = GenerateSerialNumbers(crowded, seed);
        EXPECT_FALSE(repeated.bSucceeded) << seed;
        EXPECT_TRUE(repeated.serials.empty()) << seed;
    }
    // Sequential values 0, 2, ... 398 would share their last two digits from 256 on: an end that one
    // byte cannot hold is refused before any value is made.
    const SerialSettings wrapping = Block(1, 2, 1, 200, 0, 1000);
    EXPECT_EQ(CheckSerialSettingsRefusal(wrapping), SettingsRefusal::kEndAboveActualSize);
    const GenerationResult wrapped = GenerateSerialNumbers(wrapping, 5);
    EXPECT_FALSE(wrapped.bSucceeded);
    EXPECT_TRUE(wrapped.serials.empty());
    // A block the checks refuse makes nothing.
    EXPECT_FALSE(GenerateSerialNumbers(Block(0, 4, 5, 1, 0, 10), 5).bSucceeded);
}

TEST(SerialGeneration, ProgressRisesTo80) {
    std::vector<uint32_t> positions;
    ASSERT_TRUE(GenerateSerialNumbers(Block(0, 4, 4, 100, 0, 10000000), 3, [&](uint32_t position) {
                    positions.push_back(position);
                }).bSucceeded);
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.front(), 0u);
    EXPECT_EQ(positions.back(), 80u);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(positions[positions.size() - 2], 69u);  // 70 x 99 / 100
}

TEST(SerialListFile, ReplacesTheFileAndLeavesNothingOnFailure) {
    fwtest::TestFolder folder("serialforge-file");
    const SerialSettings block = Block(0, 2, 2, 1, 0, 100);
    const std::string path = folder / "list.csv";
    fwtest::WriteFile(path, "old content that is longer than the list\n");
    ASSERT_TRUE(WriteSerialNumberCsv(path, block, {"00AB"}));
    EXPECT_EQ(fwtest::ReadFile(path), "2\n1E0\n0\n2\n1001\n00AB\n");

    // A link in the file's place stays; the list replaces the file it leads to.
    fwtest::WriteFile(folder / "target", "old");
    ASSERT_EQ(symlink((folder / "target").c_str(), (folder / "link.csv").c_str()), 0);
    ASSERT_TRUE(WriteSerialNumberCsv(folder / "link.csv", block, {"00AB"}));
    EXPECT_EQ(fwtest::ReadFile(folder / "target"), "2\n1E0\n0\n2\n1001\n00AB\n");

    EXPECT_FALSE(WriteSerialNumberCsv(folder / "missing/list.csv", block, {"00AB"}));
    EXPECT_FALSE(WriteSerialNumberCsv(folder.Path(), block, {"00AB"}));  // a folder stays a folder
    EXPECT_EQ(fwtest::FolderEntries(folder.Path()), (Lines{"link.csv", "list.csv", "target"}));
}

TEST(SerialListFile, SurvivesKillsAndAFullDisk) {
    const SerialSettings block = Block(0, 2, 2, 1, 0, 100);
    std::vector<std::string> serials;
    for (int i = 0; i < 3000; ++i)
        serials.push_back("00AB");
    fwtest::ExpectSaveSurvivesFaults(
        [&](const std::string& path) { return WriteSerialNumberCsv(path, block, serials); }, "list.csv");
}

// What the main program's list reader makes of a generated file.
struct ReadBack {
    uint32_t result = 1;
    int32_t length = 0;
    uint32_t address = 0;
    int32_t type = -1;
    int32_t actualSize = 0;
    uint32_t version = 0;
    Lines serials, failed;
};

ReadBack ReadList(const std::string& path) {
    C_FusewrightAgent agent;
    CFusewrightCommon common;
    C_WriterProcess process(nullptr, &agent, &common);
    TextList serials, failed;
    ReadBack read;
    read.result = process.LoadSerialNumberFile(C_CLString(path), &read.length, &read.address, &read.type,
                                               &read.actualSize, &read.version, &serials, &failed);
    for (int i = 0; i < serials.GetCount(); ++i)
        read.serials.push_back(serials.GetAt(i).c_str());
    for (int i = 0; i < failed.GetCount(); ++i)
        read.failed.push_back(failed.GetAt(i).c_str());
    return read;
}

TEST(SerialListFile, LoadsThroughTheListReader) {
    fwtest::TestFolder folder("serialforge-roundtrip");
    const struct {
        SerialSettings block;
    } cases[] = {
        {SerialSettings()},
        {Block(1, 16, 3, 500, 7, 100000, 13)},
        // The largest list a download can carry.
        {Block(0, 64, 64, 12288, 0, 10000000)},
    };
    for (const auto& c : cases) {
        SerialSettings block = c.block;
        block.dwTargetAddress = 0xABCDE;
        const GenerationResult generated = GenerateSerialNumbers(block, 42);
        ASSERT_TRUE(generated.bSucceeded);
        const std::string path = folder / "list.csv";
        ASSERT_TRUE(WriteSerialNumberCsv(path, block, generated.serials));
        const ReadBack read = ReadList(path);
        EXPECT_EQ(read.result, 0u);
        EXPECT_EQ(read.length, static_cast<int32_t>(block.dwSize));
        EXPECT_EQ(read.address, 0xABCDEu);
        EXPECT_EQ(read.type, static_cast<int32_t>(block.dwSerialType));
        EXPECT_EQ(read.actualSize, static_cast<int32_t>(block.dwActualSize));
        EXPECT_EQ(read.version, 0x1001u);  // the reader takes the version as hexadecimal
        EXPECT_EQ(read.serials, generated.serials);
        EXPECT_TRUE(read.failed.empty());
    }
}

}  // namespace
}  // namespace serialforge
