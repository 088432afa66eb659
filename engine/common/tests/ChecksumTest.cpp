/*
 * Checks the checksum and blank-check calls of CFusewrightCommon against fixed vectors, zlib, a
 * bitwise reference loop and sums small enough to add by hand. Byte strings and patterns pass
 * through a helper that packs them into little-endian words, the form the CRC calls take. Tests
 * about tracing read the debug log before and after a call and count only what was added. Output
 * sums are often preset to 0x5555, so a call that leaves its output untouched fails. The last test
 * covers which instance counts as current.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/common/FusewrightCommon.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/base/ByteOrder.h"

using enginetest::Bytes;

namespace {

// Counts matches that do not overlap, since each search resumes behind the last match. The
// searched text must not be empty, or the search would find the same place forever.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

// Packs four bytes per word, lowest byte first, whatever the host's byte order: "1234" becomes
// 0x34333231. One to three bytes left at the end are dropped, so callers pass lengths divisible by
// four.
std::vector<uint32_t> WordsOf(const Bytes& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = base::LoadLe32(bytes.data() + 4 * i);
    }
    return words;
}

class ChecksumTest : public enginetest::NoLeftoversTest {
protected:
    // Built anew for each test, and by its construction the current instance until another is
    // made.
    CFusewrightCommon common_;
};

TEST_F(ChecksumTest, HardwareCrcVectors) {
    const std::vector<uint32_t> abcd{0x64636261};
    const std::vector<uint32_t> digits = WordsOf(enginetest::BytesOf("12345678"));
    struct Case {
        // A reference, so the vectors above must outlive the table.
        const std::vector<uint32_t>& words;
        uint32_t mode;
        uint32_t initial;
        uint32_t crc;
    } cases[] = {
        {abcd, 3, 0xFFFFFFFF, 0xC2B3CCB4},
        {abcd, 4, 0xFFFFFFFF, 0x7C315C06},
        {abcd, 5, 0xFFFFFFFF, 0x8925A52C},
        {abcd, 6, 0xFFFFFFFF, 0xED82CD11},
        {abcd, 3, 0, 0x05B711CF},
        {abcd, 4, 0, 0xCB552106},
        {abcd, 5, 0, 0x4E217857},
        {abcd, 6, 0, 0x3339EDF2},
        {digits, 6, 0xFFFFFFFF, 0x9AE0DAAF},
        {digits, 3, 0xFFFFFFFF, 0x49E3C2FB},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common_.GetCheckSumHardwareCRC(c.words.data(), static_cast<uint32_t>(c.words.size()),
                                                 c.mode, c.initial),
                  c.crc)
            << "mode " << c.mode << ", initial 0x" << std::hex << c.initial;
    }
    // With no words the initial value comes back unchanged, even for modes 0 and 7: the mode only
    // matters once a word is processed.
    for (uint32_t mode : {0u, 3u, 4u, 5u, 6u, 7u}) {
        EXPECT_EQ(common_.GetCheckSumHardwareCRC(abcd.data(), 0, mode, 0x12345678), 0x12345678u) << mode;
    }
}

TEST_F(ChecksumTest, UnsupportedModeGivesZeroWithOneTraceLinePerWord) {
    // The log may already hold lines of earlier calls, so only the text behind this length is
    // counted.
    const std::string before = fwtest::DebugLogText();
    const std::vector<uint32_t> words{0x64636261, 1, 2};
    EXPECT_EQ(common_.GetCheckSumHardwareCRC(words.data(), 1, 7, 0xFFFFFFFF), 0u);
    EXPECT_EQ(common_.GetCheckSumHardwareCRC(words.data(), 3, 2, 0xFFFFFFFF), 0u);
    const std::string added = fwtest::DebugLogText().substr(before.size());
    // One line from the first call and three from the second.
    EXPECT_EQ(Count(added, "**** The bit num is not supported. Please check! ****"), 4u);
}

TEST_F(ChecksumTest, TableModeEqualsZlibCrc32) {
    // All sizes are multiples of four, so the word form covers every byte that zlib sees.
    for (size_t size : {size_t{4}, size_t{64}, size_t{4100}, size_t{40000}}) {
        const Bytes bytes = fwtest::Pattern(size, static_cast<uint32_t>(size));
        const std::vector<uint32_t> words = WordsOf(bytes);
        // zlib inverts the register at start and end itself, so its start value 0 corresponds to
        // the initial 0xFFFFFFFF passed below.
        const uint32_t expected =
            static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
        EXPECT_EQ(
            common_.GetCheckSumHardwareCRC(words.data(), static_cast<uint32_t>(words.size()), 6, 0xFFFFFFFF),
            expected)
            << size;
    }
}

// The byte-wise MSB-first mode is CRC-32/MPEG-2 of the bytes in memory order.
TEST_F(ChecksumTest, ByteModeIsMpeg2OverMemoryOrder) {
    const std::vector<uint32_t> words = WordsOf(enginetest::BytesOf("123456789abc"));
    uint32_t reference = 0xFFFFFFFF;
    for (char c : std::string("123456789abc")) {
        // The byte enters at the top of the register because bits leave from the top; no final
        // inversion follows.
        reference ^= uint32_t{static_cast<uint8_t>(c)} << 24;
        for (int bit = 0; bit < 8; ++bit) {
            reference = (reference & 0x80000000u) != 0 ? (reference << 1) ^ 0x04C11DB7u : reference << 1;
        }
    }
    EXPECT_EQ(common_.GetCheckSumHardwareCRC(words.data(), 3, 3, 0xFFFFFFFF), reference);
}

// The 16-bit step traces the first 201 steps of each run.
TEST_F(ChecksumTest, SixteenBitTraceStopsAfter201Lines) {
    const std::vector<uint32_t> words(150, 0x12345678);  // 300 steps
    // The second run shows that the line limit starts over with each call.
    for (int run = 0; run < 2; ++run) {
        const std::string before = fwtest::DebugLogText();
        common_.GetCheckSumHardwareCRC(words.data(), static_cast<uint32_t>(words.size()), 5, 0);
        const std::string added = fwtest::DebugLogText().substr(before.size());
        EXPECT_EQ(Count(added, "_CalculateNextHardwareCRCCheckSumValue16Bit ["), 201u) << run;
        // Index 0xC8 is 200, the last traced step when counting from 0. Being even, it is the
        // first step of word 100, and its value 0x5678 shows that the low half goes first.
        EXPECT_NE(added.find("_CalculateNextHardwareCRCCheckSumValue16Bit [0x000000C8], wValue = 0x00005678"),
                  std::string::npos);
    }
}

TEST_F(ChecksumTest, Crc32eVectors) {
    // The halves of the word 0x64636261, low half first.
    const uint16_t ab[] = {0x6261, 0x6463};
    const uint16_t one[] = {0x0001};
    EXPECT_EQ(common_.GetChecksumCRC32E(ab, 2, 0), 0x4A3878EBu);
    EXPECT_EQ(common_.GetChecksumCRC32E(ab, 2, 0xFFFFFFFF), 0xF41E95EBu);
    EXPECT_EQ(common_.GetChecksumCRC32E(one, 1, 0), 0xA505DF1Bu);
    EXPECT_EQ(common_.GetChecksumCRC32E(ab, 0, 0xDEADBEEF), 0xDEADBEEFu);
}

TEST_F(ChecksumTest, TwelveBitSum) {
    uint32_t sum = 0x5555;
    const Bytes three{0x01, 0x02, 0x03};
    EXPECT_EQ(common_.GetCheckSum12BitBase(three.data(), 3, &sum), 0u);
    // 0x0201 + 0xFF03 = 0x10104, of which the low 12 bits are 0x104.
    EXPECT_EQ(sum, 0x104u);  // the third byte pairs with a 0xFF pad byte
    const Bytes ff(4, 0xFF);
    common_.GetCheckSum12BitBase(ff.data(), 4, &sum);
    // 0xFFFF + 0xFFFF = 0x1FFFE, cut to 0xFFE.
    EXPECT_EQ(sum, 0xFFEu);
    // Bytes beyond 0x30000 never count.
    Bytes big(0x30000 + 2, 0);
    // The first byte behind the limit; if it counted, the sum would be 1.
    big[0x30000] = 0x01;
    common_.GetCheckSum12BitBase(big.data(), static_cast<uint32_t>(big.size()), &sum);
    EXPECT_EQ(sum, 0u);
}

TEST_F(ChecksumTest, BitModeSum) {
    const Bytes three{0x01, 0x02, 0x03};
    struct Case {
        uint32_t codeSize;
        // Bits per word, taken in whole bytes: 12 reads two bytes at a time. The values 0, 33 and
        // -8 are refused.
        int32_t mode;
        uint32_t sum;
        uint32_t result;
    } cases[] = {
        {4, 12, 0x10104, 0},     // words 0x0201 and 0xFF03, not masked to 12 bits
        {4, 8, 6, 0},            // words start only below the input's end
        {2, 8, 3, 0},            // the code size cuts the input
        {2, 24, 0xFF0201, 0},    // a word that needs bytes beyond the input reads 0xFF padding
        {3, 32, 0xFF030201, 0},  // ... also beyond the code size
        {0, 8, 0, 0},
        {4, 0, 0, CFusewrightCommon::kChecksumFailed},
        {4, 33, 0, CFusewrightCommon::kChecksumFailed},
        {4, -8, 0, CFusewrightCommon::kChecksumFailed},
    };
    for (const Case& c : cases) {
        uint32_t sum = 0x5555;
        EXPECT_EQ(common_.GetCheckSumBitModeBase(three.data(), 3, c.codeSize, c.mode, &sum), c.result)
            << c.codeSize << "/" << c.mode;
        // Checked for refused modes too: they clear the sum as well as returning the failure code.
        EXPECT_EQ(sum, c.sum) << c.codeSize << "/" << c.mode;
    }
}

TEST_F(ChecksumTest, FileFormsMatchTheBufferForms) {
    fwtest::TestFolder folder;
    // An odd length, so the 12-bit sum needs its pad byte in both forms.
    const Bytes data = fwtest::Pattern(1001, 31);
    const std::string path = folder / "program.bin";
    enginetest::WriteBytes(path, data);
    uint32_t fromBuffer = 0;
    uint32_t fromFile = 0;
    common_.GetCheckSumByteBase(data.data(), 1001, &fromBuffer);
    EXPECT_EQ(common_.GetCheckSumByteBase(C_CLString(path.c_str()), &fromFile), 0u);
    EXPECT_EQ(fromFile, fromBuffer);
    common_.GetCheckSum12BitBase(data.data(), 1001, &fromBuffer);
    common_.GetCheckSum12BitBase(C_CLString(path.c_str()), &fromFile);
    EXPECT_EQ(fromFile, fromBuffer);
    // A code size of 600 ends inside the data, so both forms must apply the same cut.
    common_.GetCheckSumBitModeBase(data.data(), 1001, 600, 24, &fromBuffer);
    common_.GetCheckSumBitModeBase(C_CLString(path.c_str()), 600, 24, &fromFile);
    EXPECT_EQ(fromFile, fromBuffer);

    // For a missing file all three forms clear the sum, but only the byte form shows it in its
    // result; the other two return 0, as they do on success.
    const C_CLString missing((folder / "missing.bin").c_str());
    uint32_t sum = 0x5555;
    EXPECT_EQ(common_.GetCheckSumByteBase(missing, &sum), 0xFFFFFFFFu);
    EXPECT_EQ(sum, 0u);
    sum = 0x5555;
    EXPECT_EQ(common_.GetCheckSum12BitBase(missing, &sum), 0u);
    EXPECT_EQ(sum, 0u);
    sum = 0x5555;
    EXPECT_EQ(common_.GetCheckSumBitModeBase(missing, 16, 8, &sum), 0u);
    EXPECT_EQ(sum, 0u);
}

TEST_F(ChecksumTest, CheckIsBlank) {
    // Exactly as large as needed, so that any read past it is caught.
    const Bytes buffer{0xFF, 0xFF, 0xFF, 0x00};
    // A size of zero or less is blank whatever the value. The value is compared as a whole
    // integer: 0x1FF and -1 do not match 0xFF bytes, though their low byte is 0xFF. A range that
    // leaves the four bytes is not blank, including start 1 with size 0x7FFFFFFF, whose end does
    // not fit in 32 signed bits.
    struct Case {
        int32_t start;
        int32_t size;
        int32_t value;
        int blank;
    } cases[] = {
        {0, 3, 0xFF, 1},          {0, 4, 0xFF, 0}, {3, 1, 0x00, 1}, {0, 0, 0x12, 1},  {2, -1, 0x12, 1},
        {0, 3, 0x1FF, 0},         {0, 3, -1, 0},   {3, 2, 0x00, 0}, {-1, 2, 0xFF, 0}, {4, 1, 0xFF, 0},
        {1, 0x7FFFFFFF, 0xFF, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common_.CheckIsBlank(buffer.data(), 4, c.start, c.size, c.value), c.blank)
            << c.start << "+" << c.size << " = " << c.value;
    }
}

TEST_F(ChecksumTest, CurrentInstanceIsTheNewestStillAlive) {
    EXPECT_EQ(&CFusewrightCommon::Current(), &common_);
    {
        // Takes over as current when constructed and gives that up at the end of this scope.
        CFusewrightCommon newer;
        EXPECT_EQ(&CFusewrightCommon::Current(), &newer);
    }
    // The destroyed one is never reached; the start-up instance stands in.
    EXPECT_EQ(&CFusewrightCommon::Current(), &CFusewrightCommon::StartupInstance());
    // The fixture's object is still alive here, yet it does not become current again.
    EXPECT_NE(&CFusewrightCommon::StartupInstance(), &common_);
    EXPECT_EQ(CFusewrightCommon::StartupInstance().GetModuleFolder(), common_.GetModuleFolder());
}

}  // namespace
