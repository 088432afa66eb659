/*
 * Tests the character encoders one layer below the archive, directly on file descriptors. A test
 * looks an encoder up by its code and pairs it with a reader/writer whose byte order is taken from
 * that same encoder; the encoder converts characters while the reader/writer moves the bytes.
 * Written output is compared byte for byte, and failed reads are told apart by the thread's last
 * error.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/archive/CharEncoder.h"
#include "foundation/archive/FileReadWriter.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "platform/base/ScopedFd.h"

namespace {

using namespace foundation;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The value byte order the archive takes from the encoder.
unsigned ValueOrder(unsigned code) {
    // The lookup result is used without a check, so the code must be 1, 2, 3 or 5. Code 3 gives 0
    // and the others the little-endian flag, ready to be combined with the read flag.
    return GetEncoderByCodePage(code)->IsBigEndian() ? 0u : unsigned{CFileReadWriter::kModeLittleEndian};
}

// Works on one file per process. The descriptor stays in fd_, so tests must not close the one they
// get from OpenWith, and it is closed before the file is removed.
class TextEncoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (fs::temp_directory_path() / ("encoder-test-" + std::to_string(getpid()))).string();
    }
    void TearDown() override {
        fd_.Reset();
        fs::remove(path_);
    }
    // The file made of bytes, open for reading and writing at its start.
    int OpenWith(const Bytes& bytes) {
        fd_.Reset(open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        EXPECT_EQ(write(fd_.Get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Writing left the file pointer behind the last byte; without this a reader would find
        // nothing.
        lseek(fd_.Get(), 0, SEEK_SET);
        return fd_.Get();
    }

    std::string path_;
    base::ScopedFd fd_;
};

TEST_F(TextEncoderTest, DetectsTheMarkAndKeepsTheFilePointer) {
    const struct {
        const char* name;
        Bytes file;
        unsigned code;
    } cases[] = {
        {"utf16le", {0xFF, 0xFE, 'a', 0}, 2}, {"utf16be", {0xFE, 0xFF, 0, 'a'}, 3},
        {"utf8", {0xEF, 0xBB, 0xBF, 'a'}, 5}, {"utf8 mark cut", {0xEF, 0xBB}, 0},
        {"no mark", {'a', 'b', 'c'}, 0},      {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = OpenWith(c.file);
        if (!c.file.empty()) {
            // Detection has to look at offset 0 even though the pointer stands at 1, and put the
            // pointer back there afterwards.
            lseek(fd, 1, SEEK_SET);
        }
        EXPECT_EQ(DetectEncoding(fd), c.code);
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), c.file.empty() ? 0 : 1);
    }
    EXPECT_EQ(DetectEncoding(-1), 0u);
}

TEST_F(TextEncoderTest, TableHoldsFourEncodersWithTheirMarks) {
    const struct {
        unsigned code;
        Bytes mark;
        bool bigEndian;
    } cases[] = {
        {1, {}, false}, {2, {0xFF, 0xFE}, false}, {3, {0xFE, 0xFF}, true}, {5, {0xEF, 0xBB, 0xBF}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        CCharEncoder* encoder = GetEncoderByCodePage(c.code);
        ASSERT_NE(encoder, nullptr);
        // Starts at a wrong value, so that a length of 0 for code 1 must have been stored by the
        // call.
        unsigned length = 99;
        const uint8_t* mark = encoder->GetByteOrderMark(&length);
        EXPECT_EQ(Bytes(mark, mark + length), c.mark);
        EXPECT_EQ(encoder->IsBigEndian(), c.bigEndian);
    }
    EXPECT_EQ(GetEncoderByCodePage(0), nullptr);
    EXPECT_EQ(GetEncoderByCodePage(4), nullptr);  // UTF-7 has a name but no encoder
    EXPECT_EQ(GetEncoderByCodePage(65001), nullptr);
}

// Characters written one at a time and as strings, byte for byte, through a
// reader/writer whose value order comes from the encoder.
TEST_F(TextEncoderTest, WritesCharactersAndStrings) {
    // In UTF-16 the bytes C3 and A9 merge into the unit 00E9, stored as E9 00 for code 2 and 00 E9
    // for code 3. Codes 1 and 5 give equal bytes, as no mark is written at this level.
    const struct {
        unsigned code;
        Bytes expected;  // "\xC3\xA9" byte by byte, U+20AC as a unit, "ok", ""
    } cases[] = {
        {1, {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'o', 'k'}},
        {2, {0xE9, 0x00, 0xAC, 0x20, 'o', 0, 'k', 0}},
        {3, {0x00, 0xE9, 0x20, 0xAC, 0, 'o', 0, 'k'}},
        {5, {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'o', 'k'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const int fd = OpenWith({});
        CCharEncoder* encoder = GetEncoderByCodePage(c.code);
        {
            // The enclosing block ends the writer before the file is read, because bytes may wait
            // in its buffer until then. The requested size of 0 is raised to the minimum.
            CFileReadWriter writer(fd, ValueOrder(c.code), 0);
            ASSERT_EQ(writer.GetBufferSize(), CFileReadWriter::kMinBufferSize);
            // The lead byte alone is accepted although nothing can be converted until the next
            // byte completes the character.
            EXPECT_TRUE(encoder->WriteAnsiChar(writer, '\xC3'));
            EXPECT_TRUE(encoder->WriteAnsiChar(writer, '\xA9'));
            EXPECT_TRUE(encoder->WriteWideChar(writer, u'\u20AC'));
            // An explicit length stops before the '!', and -1 means up to the terminator. The
            // return value is the number of characters taken.
            EXPECT_EQ(encoder->WriteString(writer, "ok!", 2), 2);
            EXPECT_EQ(encoder->WriteString(writer, "", -1), 0);
        }
        std::vector<uint8_t> got(64);
        // pread takes its own offset, so it does not matter where the writer left the file
        // pointer.
        const ssize_t n = pread(fd, got.data(), got.size(), 0);
        ASSERT_GE(n, 0);
        got.resize(static_cast<size_t>(n));
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(TextEncoderTest, ReadsCharactersStrictly) {
    // Malformed input ends with 1113 and input that stops early with the end-of-file code. ED A0
    // 80 would decode to the surrogate D800, and F0 9F 98 80 is U+1F600, too large for a single
    // char16_t.
    const struct {
        const char* name;
        unsigned code;
        Bytes file;
        char16_t wide;  // 0: the read fails
        uint32_t error;
    } cases[] = {
        {"ansi three bytes", 1, {0xE2, 0x82, 0xAC}, u'\u20AC', 0},
        {"ansi overlong", 1, {0xC0, 0x80}, 0, 1113},
        {"utf8 two bytes", 5, {0xC3, 0xA9}, u'\u00E9', 0},
        {"utf8 surrogate", 5, {0xED, 0xA0, 0x80}, 0, 1113},
        {"utf8 beyond one unit", 5, {0xF0, 0x9F, 0x98, 0x80}, 0, 1113},
        {"utf8 cut", 5, {0xE2, 0x82}, 0, kSystemErrorEndOfFile},
        {"utf16be unit", 3, {0x20, 0xAC}, u'\u20AC', 0},
        {"utf16le unit", 2, {0xAC, 0x20}, u'\u20AC', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = OpenWith(c.file);
        CFileReadWriter reader(fd, CFileReadWriter::kModeRead | ValueOrder(c.code), 4096);
        char16_t wide = 0;
        const bool ok = GetEncoderByCodePage(c.code)->ReadWideChar(reader, &wide);
        // Zero can stand for failure because no case reads U+0000 successfully.
        EXPECT_EQ(ok, c.wide != 0);
        if (ok) {
            EXPECT_EQ(wide, c.wide);
        } else {
            EXPECT_EQ(GetThreadLastError(), c.error);
        }
    }
}

// A character that becomes several ANSI bytes hands back its lead byte and
// keeps the rest for the next reads.
TEST_F(TextEncoderTest, SeveralByteCharacterIsPushedBack) {
    // E9 00 is U+00E9, which becomes C3 A9: the first read returns C3, and A9 waits in the reader,
    // not in the encoder.
    const int fd = OpenWith({0xE9, 0x00, 'x', 0x00});
    CFileReadWriter reader(fd, CFileReadWriter::kModeRead | ValueOrder(2), 4096);
    CCharEncoder* encoder = GetEncoderByCodePage(2);
    char c = 0;
    ASSERT_TRUE(encoder->ReadAnsiChar(reader, &c));
    EXPECT_EQ(c, '\xC3');
    ASSERT_TRUE(reader.TakePushedBack(&c));
    EXPECT_EQ(c, '\xA9');
    // Only one byte was left over, and taking it empties the store, so the next read goes on to
    // 'x'.
    EXPECT_FALSE(reader.TakePushedBack(&c));
    ASSERT_TRUE(encoder->ReadAnsiChar(reader, &c));
    EXPECT_EQ(c, 'x');
}

}  // namespace
