/*
 * Drives the file archive against real files on disk: a test writes through an archive, releases
 * it, compares the raw bytes, then opens the file again and reads the values back. The fixture
 * supplies one path in a folder of its own, and small helpers load or store that file without the
 * archive, so an error shared by writing and reading cannot cancel itself out. Release closes the
 * archive, which is why file contents are compared only after it. The decrypt handlers are plain
 * functions that exchange paths with their tests through globals, and the tests unset them again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/archive/CryptwellLoader.h"
#include "foundation/archive/FileArchiveImpl.h"
#include "foundation/archive/QVFileArchive.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "platform/TempDir.h"

namespace {

using namespace foundation;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Gives each test a folder that exists before it starts and is removed with its contents
// afterwards. The process id in the name keeps test processes running side by side apart; tests
// within one process reuse the same path in turn.
class FileArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("archive-test-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        path_ = (folder_ / "file.bin").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Goes through a stream rather than the archive, so the bytes are exactly what is on disk. A
    // missing file yields an empty vector, the same as an empty file.
    static Bytes Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Truncation matters when a shorter case follows a longer one on the same path. The stream
    // closes on return, so the bytes are in the file before an archive opens it.
    static void Store(const std::string& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Up to 15 characters read as one string.
    static std::string ReadText(IQVFileArchive* archive) {
        char buffer[16] = {};
        // The length goes in as the buffer's capacity, terminator included, and comes back as the
        // number of characters read.
        unsigned length = sizeof(buffer);
        EXPECT_EQ(archive->ReadString(buffer, &length), kQVResultOk);
        return buffer;
    }
    // Mode 0 reads and mode 1 writes. Encoding 0 on reading leaves the choice to the mark in the
    // file. A failed open gives null, so callers assert on the pointer before using it.
    IQVFileArchive* Open(unsigned mode, unsigned flags, unsigned encoding) {
        return OpenFileArchive(path_.c_str(), mode, flags, encoding);
    }

    fs::path folder_;
    std::string path_;
};

// Each encoding: the mark, "A", U+00E9 given as UTF-8, 'z' and a 32-bit value;
// read back with the encoding detected from the mark.
TEST_F(FileArchiveTest, EachEncodingWritesExactBytesAndReadsThemBack) {
    struct Case {
        unsigned code = 0;
        Bytes expected;
    };
    // With code 2 the two bytes C3 A9 become the single unit 00E9, stored as E9 00, and the
    // integer is little-endian as well. With code 3 both the characters and the integer turn
    // big-endian, so the encoding decides the order of plain values too.
    const Case cases[] = {
        {1, {0x41, 0xC3, 0xA9, 0x7A, 0x04, 0x03, 0x02, 0x01}},
        {2, {0xFF, 0xFE, 0x41, 0x00, 0xE9, 0x00, 0x7A, 0x00, 0x04, 0x03, 0x02, 0x01}},
        {3, {0xFE, 0xFF, 0x00, 0x41, 0x00, 0xE9, 0x00, 0x7A, 0x01, 0x02, 0x03, 0x04}},
        {5, {0xEF, 0xBB, 0xBF, 0x41, 0xC3, 0xA9, 0x7A, 0x04, 0x03, 0x02, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        IQVFileArchive* out = nullptr;
        ASSERT_EQ(OpenArchiveForWrite(path_.c_str(), c.code, &out), kQVResultOk);
        EXPECT_EQ(out->WriteString("A\xC3\xA9"), kQVResultOk);
        EXPECT_EQ(out->WriteAnsiChar('z'), kQVResultOk);
        EXPECT_EQ(out->WriteInt32(0x01020304), kQVResultOk);
        out->Release();
        EXPECT_EQ(Load(path_), c.expected);

        IQVFileArchive* in = nullptr;
        ASSERT_EQ(OpenArchiveForRead(path_.c_str(), &in), kQVResultOk);
        unsigned code = 0;
        in->GetEncoding(&code);
        EXPECT_EQ(code, c.code);
        std::string text;
        // Three characters take four reads, because U+00E9 comes back as the two bytes C3 A9 even
        // from a UTF-16 file.
        for (int i = 0; i < 4; ++i) {
            char ch = 0;
            ASSERT_EQ(in->ReadAnsiChar(&ch), kQVResultOk);
            text += ch;
        }
        EXPECT_EQ(text, "A\xC3\xA9z");
        int32_t value = 0;
        EXPECT_EQ(in->ReadInt32(&value), kQVResultOk);
        EXPECT_EQ(value, 0x01020304);
        in->Release();
        fs::remove(path_);
    }
}

// Writes one value of each width, checks the bytes of the first two on disk, then reads the whole
// sequence back in the same order. The values carry no type or length in the file, so the reads
// must mirror the writes exactly.
TEST_F(FileArchiveTest, ValuesRoundTripInTheFileByteOrder) {
    struct Case {
        const char* name = "";
        unsigned flags = 1;
        unsigned code = 0;
        unsigned markLength = 0;
        Bytes int64Bytes;
        Bytes doubleBytes;  // 1.0
    };
    // In the little-endian case a 64-bit integer is not simply reversed: its high half comes first
    // and each half is little-endian, so 0x0102030405060708 gives 4 3 2 1 8 7 6 5. A double is
    // reversed as a whole, so 1.0 (0x3FF0000000000000) ends in F0 3F. The big-endian cases show no
    // such difference. The raw case is big-endian and has no mark.
    const Case cases[] = {
        {"ansi", 1, 1, 0, {4, 3, 2, 1, 8, 7, 6, 5}, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"utf16be", 1, 3, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"raw", 2, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IQVFileArchive* out = Open(1, c.flags, c.code);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->WriteInt64(0x0102030405060708), kQVResultOk);
        EXPECT_EQ(out->WriteDouble(1.0), kQVResultOk);
        out->WriteInt8(-5);
        out->WriteInt16(-2);
        out->WriteInt32(-70000);
        out->WriteUInt8(250);
        out->WriteUInt16(0xBEEF);
        out->WriteUInt32(0xDEADBEEF);
        out->WriteUInt64(0xFEDCBA9876543210);
        out->WriteFloat(-1.5f);
        out->WriteWideChar(u'\u20AC');
        EXPECT_EQ(out->WriteDouble(3.25e-7), kQVResultOk);
        out->Release();

        const Bytes file = Load(path_);
        // Stops the case before the iterators below could run past the end of a short file.
        ASSERT_GE(file.size(), c.markLength + 16);
        EXPECT_EQ(Bytes(file.begin() + c.markLength, file.begin() + c.markLength + 8), c.int64Bytes);
        EXPECT_EQ(Bytes(file.begin() + c.markLength + 8, file.begin() + c.markLength + 16), c.doubleBytes);

        IQVFileArchive* in = Open(0, c.flags, c.code);
        ASSERT_NE(in, nullptr);
        // The results of the next reads are not checked one by one. As each variable starts at
        // zero and no expected value is zero, a read that stores nothing still shows up in the
        // comparisons.
        int64_t i64 = 0;
        double d = 0;
        int8_t i8 = 0;
        int16_t i16 = 0;
        int32_t i32 = 0;
        uint8_t u8 = 0;
        uint16_t u16 = 0;
        uint32_t u32 = 0;
        uint64_t u64 = 0;
        float f = 0;
        char16_t w = 0;
        in->ReadInt64(&i64);
        in->ReadDouble(&d);
        in->ReadInt8(&i8);
        in->ReadInt16(&i16);
        in->ReadInt32(&i32);
        in->ReadUInt8(&u8);
        in->ReadUInt16(&u16);
        in->ReadUInt32(&u32);
        in->ReadUInt64(&u64);
        in->ReadFloat(&f);
        in->ReadWideChar(&w);
        EXPECT_EQ(i64, 0x0102030405060708);
        EXPECT_EQ(d, 1.0);
        EXPECT_EQ(i8, -5);
        EXPECT_EQ(i16, -2);
        EXPECT_EQ(i32, -70000);
        EXPECT_EQ(u8, 250);
        EXPECT_EQ(u16, 0xBEEF);
        EXPECT_EQ(u32, 0xDEADBEEFu);
        EXPECT_EQ(u64, 0xFEDCBA9876543210u);
        EXPECT_EQ(f, -1.5f);
        EXPECT_EQ(w, u'\u20AC');
        // This double follows the wide character, so it only comes back right if reading the
        // character used up exactly the bytes written for it. U+20AC takes three bytes in the ansi
        // case and two in UTF-16.
        EXPECT_EQ(in->ReadDouble(&d), kQVResultOk);
        EXPECT_EQ(d, 3.25e-7);
        in->Release();
        fs::remove(path_);
    }
}

// A value across the 4,096-byte buffer edge, and raw blocks larger than the
// buffer in both directions.
TEST_F(FileArchiveTest, ValuesAndBlocksAcrossTheBufferEdge) {
    // Encoding 1 has no mark, so file offsets equal the bytes written: the 4-byte value after the
    // head covers offsets 4094 to 4097, two bytes on each side of the edge. The tail is longer
    // than two full buffers.
    Bytes head(4094), tail(9000);
    for (size_t i = 0; i < head.size(); ++i) {
        // Neighbouring bytes differ in both patterns, so a block shifted by one byte does not
        // compare equal.
        head[i] = static_cast<uint8_t>(i * 7);
    }
    for (size_t i = 0; i < tail.size(); ++i) {
        tail[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    IQVFileArchive* out = Open(1, 1, 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write(head.data(), static_cast<unsigned>(head.size())), kQVResultOk);
    EXPECT_EQ(out->WriteUInt32(0xA1B2C3D4), kQVResultOk);
    EXPECT_EQ(out->Write(tail.data(), static_cast<unsigned>(tail.size())), kQVResultOk);
    uint64_t position = 0;
    out->GetPosition(&position);
    // Taken before Release, the position must already count all 13,098 bytes, whether or not they
    // have left the buffer.
    EXPECT_EQ(position, 4094u + 4 + 9000);
    out->Release();
    ASSERT_EQ(fs::file_size(path_), 4094u + 4 + 9000);

    IQVFileArchive* in = Open(0, 1, 0);
    ASSERT_NE(in, nullptr);
    Bytes got(head.size());
    unsigned length = static_cast<unsigned>(got.size());
    EXPECT_EQ(in->Read(got.data(), &length), kQVResultOk);
    EXPECT_EQ(got, head);
    uint32_t value = 0;
    EXPECT_EQ(in->ReadUInt32(&value), kQVResultOk);
    EXPECT_EQ(value, 0xA1B2C3D4u);
    // Asks for 50 bytes more than remain. The read still succeeds and lowers the length to 9,000;
    // only the next read, with nothing left at all, returns the end-of-file result.
    got.assign(tail.size() + 50, 0);
    length = static_cast<unsigned>(got.size());
    EXPECT_EQ(in->Read(got.data(), &length), kQVResultOk);  // short read at the end
    EXPECT_EQ(length, tail.size());
    got.resize(length);
    EXPECT_EQ(got, tail);
    int end = 0;
    in->IsEndOfFile(&end);
    EXPECT_EQ(end, 1);
    // Read overwrites the length with the count it delivered, so it has to be set again before
    // each call.
    length = 4;
    EXPECT_EQ(in->Read(got.data(), &length), kQVResultEndOfFile);
    EXPECT_EQ(length, 0u);
    in->Release();
}

// Truncated values and characters end with the end-of-file result and a zero
// value; after Seek the buffer still reads correctly.
TEST_F(FileArchiveTest, TruncatedDataGivesEndOfFileAndReadingCanContinue) {
    Store(path_, {0x11, 0x22, 0x33});
    IQVFileArchive* in = Open(0, 1, 0);
    ASSERT_NE(in, nullptr);
    // Starts nonzero to show that the failed read stores zero: three bytes are too few for a
    // 32-bit value, and the partial bytes are not handed out.
    int32_t value = 7;
    EXPECT_EQ(in->ReadInt32(&value), kQVResultEndOfFile);
    EXPECT_EQ(value, 0);
    int end = 0;
    in->IsEndOfFile(&end);
    EXPECT_EQ(end, 1);
    uint8_t byte = 0;
    EXPECT_EQ(in->ReadUInt8(&byte), kQVResultEndOfFile);  // the flag holds until Seek
    EXPECT_EQ(in->Seek(1, 0), kQVResultOk);
    in->IsEndOfFile(&end);
    EXPECT_EQ(end, 0);
    uint16_t pair = 0;
    EXPECT_EQ(in->ReadUInt16(&pair), kQVResultOk);
    // Offset 1 holds 22 33, which is 0x3322 in little-endian order. This also shows that Seek
    // brings back bytes the failed read had already passed.
    EXPECT_EQ(pair, 0x3322);
    in->Release();

    struct Case {
        const char* name = "";
        Bytes file;
        uint32_t second = 0;  // the result of the second character read
    };
    // Input that merely stops too early gives the end-of-file result, while input that is complete
    // but malformed gives the read failure. E2 82 lacks the third byte of its character and 'B'
    // alone is half a unit; C0 80 is an overlong form, and 00 DC is the low surrogate DC00 with no
    // high one before it.
    const Case cases[] = {
        {"utf8 cut in a character", {0xEF, 0xBB, 0xBF, 'A', 0xE2, 0x82}, kQVResultEndOfFile},
        {"utf8 invalid sequence", {0xEF, 0xBB, 0xBF, 'A', 0xC0, 0x80}, kQVResultReadWriteFailed},
        {"utf16 odd byte", {0xFF, 0xFE, 'A', 0, 'B'}, kQVResultEndOfFile},
        {"utf16 lone low surrogate", {0xFF, 0xFE, 'A', 0, 0x00, 0xDC}, kQVResultReadWriteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(path_, c.file);
        in = Open(0, 1, 0);
        ASSERT_NE(in, nullptr);
        char ch = 0;
        EXPECT_EQ(in->ReadAnsiChar(&ch), kQVResultOk);
        EXPECT_EQ(ch, 'A');
        EXPECT_EQ(in->ReadAnsiChar(&ch), c.second);
        // The variable still held 'A' from the first read, so a failing read must clear it.
        EXPECT_EQ(ch, 0);
        in->Release();
    }
}

// The capacity counts the terminator, so a length of n allows n - 1 characters. Successive calls
// carry on where the last one stopped, and one that reaches the end after reading something still
// succeeds.
TEST_F(FileArchiveTest, ReadStringStopsAtCapacityAndAtTheEnd) {
    Store(path_, {'a', 'b', 'c', '\r', '\n', 'd'});
    IQVFileArchive* in = Open(0, 1, 0);
    ASSERT_NE(in, nullptr);
    char buffer[8] = "xxxxxxx";
    // Capacity 1 has room for the terminator alone. The call succeeds with an empty string and
    // consumes nothing, as the next read still starts at 'a'.
    unsigned length = 1;
    EXPECT_EQ(in->ReadString(buffer, &length), kQVResultOk);
    EXPECT_EQ(length, 0u);
    EXPECT_STREQ(buffer, "");
    length = 4;
    EXPECT_EQ(in->ReadString(buffer, &length), kQVResultOk);
    EXPECT_STREQ(buffer, "abc");
    length = sizeof(buffer);
    EXPECT_EQ(in->ReadString(buffer, &length), kQVResultOk);  // line ends are characters
    EXPECT_STREQ(buffer, "\r\nd");
    EXPECT_EQ(length, 3u);
    int end = 0;
    in->IsEndOfFile(&end);
    EXPECT_EQ(end, 1);
    // Origin 2 counts from the end. From there no character can be read, so the call reports end
    // of file instead of succeeding with an empty string.
    EXPECT_EQ(in->Seek(0, 2), kQVResultOk);
    length = sizeof(buffer);
    EXPECT_EQ(in->ReadString(buffer, &length), kQVResultEndOfFile);
    // Without room even for the terminator the request is an argument error, not an empty read.
    length = 0;
    EXPECT_EQ(in->ReadString(buffer, &length), kQVResultInvalidArg);
    in->Release();

    // A UTF-16 character outside the basic plane arrives as its four UTF-8 bytes.
    Store(path_, {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 'x', 0});
    in = Open(0, 1, 0);
    ASSERT_NE(in, nullptr);
    length = 12;
    EXPECT_EQ(in->ReadString(buffer, &length), kQVResultOk);
    // The units D83D and DE00 combine to U+1F600, since 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    EXPECT_STREQ(buffer, "\xF0\x9F\x98\x80x");
    in->Release();
}

// Positions are offsets in the file with the mark included. The file here is FF FE 68 00 69 00,
// six bytes, so the text starts at 2 and the end is 6.
TEST_F(FileArchiveTest, SeekKeepsOutOfTheMarkAndChecksItsTarget) {
    IQVFileArchive* out = Open(1, 1, 2);
    ASSERT_NE(out, nullptr);
    out->WriteString("hi");
    out->Release();
    IQVFileArchive* in = Open(0, 1, 0);
    ASSERT_NE(in, nullptr);
    uint64_t position = 0;
    in->GetPosition(&position);
    EXPECT_EQ(position, 2u);
    char16_t w = 0;
    in->ReadWideChar(&w);
    EXPECT_EQ(w, u'h');
    // Offset 0 lies inside the mark. The seek is accepted but lands on 2, behind the mark, so the
    // mark is not read as text.
    EXPECT_EQ(in->Seek(0, 0), kQVResultOk);
    in->GetPosition(&position);
    EXPECT_EQ(position, 2u);
    // 6 - 2 = 4 is where 'i' starts; reading it leaves the position at 6, from which the relative
    // seeks below are counted.
    EXPECT_EQ(in->Seek(-2, 2), kQVResultOk);
    in->ReadWideChar(&w);
    EXPECT_EQ(w, u'i');
    // Targets past 6 or below 0 fail: 1 from the current position gives 7 and -7 gives -1. Origin
    // 3 does not exist and is an argument error. The last row relies on the failed seeks having
    // left the position at 6: 6 - 6 = 0 is a valid target and is moved to 2.
    const struct {
        int64_t offset;
        unsigned origin;
        uint32_t result;
    } cases[] = {{7, 0, kQVResultSeekFailed},  {-1, 0, kQVResultSeekFailed}, {1, 1, kQVResultSeekFailed},
                 {-7, 1, kQVResultSeekFailed}, {1, 2, kQVResultSeekFailed},  {-7, 2, kQVResultSeekFailed},
                 {0, 3, kQVResultInvalidArg},  {-6, 1, kQVResultOk}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(in->Seek(c.offset, c.origin), c.result);
    }
    in->GetPosition(&position);
    EXPECT_EQ(position, 2u);
    in->Release();
}

// Opening for writing must not empty an existing file, because with the tail kept bytes 10 to 99
// have to survive. The length is settled on closing: 10 bytes by default behaviour of the cut, 100
// when the tail is kept.
TEST_F(FileArchiveTest, ClosingCutsTheOldTailUnlessKept) {
    for (const int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        Store(path_, Bytes(100, 'o'));
        IQVFileArchive* out = Open(1, 1, 1);
        ASSERT_NE(out, nullptr);
        out->SetKeepTail(keep);
        out->Write("0123456789", 10);
        out->Release();
        const Bytes file = Load(path_);
        ASSERT_EQ(file.size(), keep != 0 ? 100u : 10u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 10), "0123456789");
    }
    // A file rewritten as UTF-16 gets its mark, so it reads back as UTF-16.
    Store(path_, Bytes(20, 'o'));
    IQVFileArchive* out = Open(1, 1, 2);
    ASSERT_NE(out, nullptr);
    out->WriteString("ab");
    out->Release();
    // Six bytes remain of the former twenty; without the cut, fourteen old 'o' bytes would follow
    // the text.
    EXPECT_EQ(Load(path_), (Bytes{0xFF, 0xFE, 'a', 0, 'b', 0}));
}

TEST_F(FileArchiveTest, OpeningAndModeErrors) {
    IQVFileArchive* archive = nullptr;
    EXPECT_EQ(OpenArchiveForRead(path_.c_str(), &archive), kQVResultCannotOpenFile);
    EXPECT_EQ(archive, nullptr);
    // This function returns only a pointer, so the reason for a failure has to be fetched from the
    // thread's last error. The functions below return their result directly.
    EXPECT_EQ(OpenFileArchive("", 0, 1, 0), nullptr);
    EXPECT_EQ(GetThreadLastError(), kQVResultInvalidArg);
    EXPECT_EQ(OpenArchiveForRead(nullptr, &archive), kQVResultInvalidArg);
    EXPECT_EQ(OpenArchiveForWrite(path_.c_str(), nullptr), kQVResultInvalidArg);

    ASSERT_EQ(OpenArchiveForWrite(path_.c_str(), &archive), kQVResultOk);
    unsigned value = 0;
    archive->GetEncoding(&value);
    // Leaving out the encoding argument selects encoding 1.
    EXPECT_EQ(value, 1u);
    archive->GetMode(&value);
    // GetMode does not use the numbers that Open takes: a writing archive reports 2 and a reading
    // one 1, whereas Open takes 1 for writing and 0 for reading.
    EXPECT_EQ(value, 2u);
    int32_t number = 0;
    EXPECT_EQ(archive->ReadInt32(&number), kQVResultReadOnWriteArchive);
    // Length -1 writes up to the terminator. Lengths from 0 to 4 are taken literally, so 4 also
    // writes the terminator of "xyz". Length 5 would reach beyond it and is refused, as is a
    // negative length other than -1.
    const struct {
        int length;
        uint32_t result;
    } texts[] = {{-1, kQVResultOk}, {0, kQVResultOk},         {2, kQVResultOk},         {3, kQVResultOk},
                 {4, kQVResultOk},  {5, kQVResultInvalidArg}, {-2, kQVResultInvalidArg}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.length);
        EXPECT_EQ(archive->WriteText("xyz", t.length), t.result);
    }
    // The accepted calls add 3, 0, 2, 3 and 4 bytes; the refused ones add nothing. The size is
    // asked for while the archive is still open and has to include everything written so far.
    uint64_t size = 0;
    archive->GetFileSize(&size);
    EXPECT_EQ(size, 3u + 2 + 3 + 4);
    archive->Release();
    EXPECT_EQ(Load(path_), (Bytes{'x', 'y', 'z', 'x', 'y', 'x', 'y', 'z', 'x', 'y', 'z', 0}));

    ASSERT_EQ(OpenArchiveRaw(path_.c_str(), &archive), kQVResultOk);
    archive->GetMode(&value);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(archive->WriteInt32(1), kQVResultWriteOnReadArchive);
    EXPECT_EQ(archive->WriteString("a"), kQVResultWriteOnReadArchive);
    archive->Release();
}

// A stream holds its own reference to the archive, so the caller may drop the archive first, and
// the file is closed with the last reference to the stream.
TEST_F(FileArchiveTest, StreamsKeepTheArchiveAndForwardToIt) {
    IQVFileArchive* archive = Open(1, 1, 5);
    ASSERT_NE(archive, nullptr);
    IStreamOut* out = nullptr;
    ASSERT_EQ(archive->GetStreamOut(&out), kQVResultOk);
    archive->Release();  // the stream keeps it open
    EXPECT_EQ(out->WriteString("<a/>"), kQVResultOk);
    EXPECT_EQ(out->Write("!", 1), kQVResultOk);
    EXPECT_EQ(out->WriteString(nullptr), kQVResultInvalidArg);
    IStreamIn* asIn = nullptr;
    ASSERT_EQ(out->QueryInterface(IID_IStreamIn, reinterpret_cast<void**>(&asIn)), kQVResultOk);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(out->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), kQVResultOk);
    // One object serves both directions: the writing stream also answers for IStreamIn, and its
    // IUnknown pointer has the same address as that interface.
    EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(asIn));
    // Each successful QueryInterface added a reference. All of them must be given back, or the
    // file would not be closed by the time Load reads it.
    unknown->Release();
    asIn->Release();
    out->Release();
    EXPECT_EQ(Load(path_), (Bytes{0xEF, 0xBB, 0xBF, '<', 'a', '/', '>', '!'}));

    archive = Open(0, 1, 0);
    ASSERT_NE(archive, nullptr);
    IStreamIn* in = nullptr;
    ASSERT_EQ(archive->GetStreamIn(&in), kQVResultOk);
    archive->Release();
    char buffer[16] = {};
    unsigned length = sizeof(buffer);
    EXPECT_EQ(in->ReadString(buffer, &length), kQVResultOk);
    // The text and the raw byte were written by two calls but leave no boundary in the file, so
    // one read returns them together.
    EXPECT_STREQ(buffer, "<a/>!");
    EXPECT_EQ(in->Read(nullptr, &length), kQVResultInvalidArg);
    in->Release();
}

// Every conversion failure is the archive's write failure: a text that is not
// valid writes nothing; a character cut short is reported by the call that
// finds it, which still writes its own character; a surrogate pair written as
// two wide characters is one character.
TEST_F(FileArchiveTest, ConversionFailuresAreWriteFailures) {
    constexpr uint32_t kOk = kQVResultOk;
    constexpr uint32_t kFail = kQVResultReadWriteFailed;
    using Step = std::function<uint32_t(IQVFileArchive*)>;
    const Step ansi80 = [](IQVFileArchive* a) { return a->WriteAnsiChar('\x80'); };
    const Step lead = [](IQVFileArchive* a) { return a->WriteAnsiChar('\xC3'); };
    const Step letter = [](IQVFileArchive* a) { return a->WriteAnsiChar('A'); };
    const Step latin1 = [](IQVFileArchive* a) { return a->WriteString("caf\xE9!"); };
    const Step high = [](IQVFileArchive* a) { return a->WriteWideChar(0xD83D); };
    const Step low = [](IQVFileArchive* a) { return a->WriteWideChar(0xDE00); };
    const Step wideB = [](IQVFileArchive* a) { return a->WriteWideChar(u'B'); };
    const Step text = [](IQVFileArchive* a) { return a->WriteString("x"); };
    const Step flush = [](IQVFileArchive* a) { return a->Flush(); };
    // The steps run in order on a fresh archive, one result per step. In "utf8 lead cut short", C3
    // is accepted and held back; 'A' then returns the failure for C3 yet is written itself,
    // leaving the mark and 41. A stray 80 cannot begin a character, so it fails at once and the
    // 'A' after it succeeds. In "caf\xE9!" the E9 announces two more bytes but '!' follows, which
    // only encoding 1 lets through, as it copies the bytes unchecked.
    const struct {
        const char* name;
        unsigned encoding;
        std::vector<Step> steps;
        std::vector<uint32_t> results;
        Bytes file;
    } cases[] = {
        {"utf8 latin-1 text", 5, {latin1}, {kFail}, {0xEF, 0xBB, 0xBF}},
        {"utf16 latin-1 text", 2, {latin1}, {kFail}, {0xFF, 0xFE}},
        {"ansi keeps bytes", 1, {latin1}, {kOk}, {'c', 'a', 'f', 0xE9, '!'}},
        {"utf8 stray byte", 5, {ansi80, letter}, {kFail, kOk}, {0xEF, 0xBB, 0xBF, 'A'}},
        {"utf8 lead cut short", 5, {lead, letter}, {kOk, kFail}, {0xEF, 0xBB, 0xBF, 'A'}},
        {"utf16 lead cut short", 2, {lead, letter}, {kOk, kFail}, {0xFF, 0xFE, 'A', 0}},
        {"utf16 lead before text", 2, {lead, text}, {kOk, kFail}, {0xFF, 0xFE, 'x', 0}},
        {"utf16 lead at flush", 2, {lead, flush}, {kOk, kFail}, {0xFF, 0xFE}},
        {"ansi pair", 1, {high, low}, {kOk, kOk}, {0xF0, 0x9F, 0x98, 0x80}},
        {"utf8 pair", 5, {high, low}, {kOk, kOk}, {0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x98, 0x80}},
        {"utf16be pair", 3, {high, low}, {kOk, kOk}, {0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}},
        {"ansi lone second half", 1, {low, wideB}, {kFail, kOk}, {'B'}},
        {"utf8 first half without partner", 5, {high, wideB}, {kOk, kFail}, {0xEF, 0xBB, 0xBF, 'B'}},
        {"utf8 first half before text", 5, {high, text}, {kOk, kFail}, {0xEF, 0xBB, 0xBF, 'x'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting without a file means that the bytes found later come from this case alone.
        fs::remove(path_);
        IQVFileArchive* archive = Open(1, 1, c.encoding);
        ASSERT_NE(archive, nullptr);
        std::vector<uint32_t> results;
        for (const Step& step : c.steps) {
            results.push_back(step(archive));
        }
        archive->Release();
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(Load(path_), c.file);
    }

    // A character left unfinished at close is reported to the closing thread.
    fs::remove(path_);
    IQVFileArchive* archive = Open(1, 1, 2);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->WriteAnsiChar('\xE2'), kOk);
    // Cleared beforehand, so that the 1113 found afterwards must have been set by Release. E2
    // opens a three-byte character that was never completed.
    SetThreadLastError(0);
    archive->Release();
    EXPECT_EQ(GetThreadLastError(), 1113u);
}

// A handler has no parameter through which a test could pass data of its own, so the path of the
// copy travels through this global.
std::string g_plainCopy;

// Plays a working decrypt handler: it makes a readable copy, puts its path into tempPath and
// returns 0. From then on the archive is in charge of the copy and deletes it on closing; a
// negative return means there is none.
int RedirectToPlainCopy(const char*, unsigned, char* tempPath) {
    std::string path;
    const int fd = platform::CreateTempFile("plain-", path);
    if (fd < 0) {
        return -1;
    }
    const char text[] = "plain";
    // Five bytes leave out the terminator of the literal, so the copy holds the text alone.
    EXPECT_EQ(write(fd, text, 5), 5);
    close(fd);
    g_plainCopy = path;
    std::strcpy(tempPath, path.c_str());
    return 0;
}

int Refuse(const char*, unsigned, char*) {
    return -1;
}

// The stored file says "sealed" and the handler's copy says "plain", so the text that is read
// tells which of the two files the archive opened.
TEST_F(FileArchiveTest, DecryptHookCopyIsReadAndDiscardedOnClose) {
    Store(path_, {'s', 'e', 'a', 'l', 'e', 'd'});
    SetDecryptHandler(kDecryptFlagOnRead, RedirectToPlainCopy);
    IQVFileArchive* archive = Open(0, kDecryptFlagOnRead | 1, 0);
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(fs::exists(g_plainCopy));
    EXPECT_EQ(ReadText(archive), "plain");
    archive->Release();
    EXPECT_FALSE(fs::exists(g_plainCopy));

    SetDecryptHandler(kDecryptFlagOnRead, Refuse);
    // When the handler fails, the open fails as well instead of falling back to the file as
    // stored.
    EXPECT_EQ(Open(0, kDecryptFlagOnRead, 0), nullptr);
    EXPECT_EQ(GetThreadLastError(), kQVResultAccessDenied);
    // The handler is registered for the flag and not for one archive, so it would stay in force
    // for later tests if it were not removed.
    SetDecryptHandler(kDecryptFlagOnRead, nullptr);
}

std::string g_outsideCopy;

int RedirectOutsideTheTempFolder(const char*, unsigned, char* tempPath) {
    // The unnamed stream is destroyed at the end of this statement, so the copy is complete and
    // closed before the archive opens it.
    std::ofstream(g_outsideCopy, std::ios::binary) << "plain";
    std::strcpy(tempPath, g_outsideCopy.c_str());
    return 0;
}

TEST_F(FileArchiveTest, HandlerCopyOutsideTheTempFolderIsDeletedToo) {
    Store(path_, {'s', 'e', 'a', 'l', 'e', 'd'});
    g_outsideCopy = (folder_ / "beside.plain").string();
    SetDecryptHandler(kDecryptFlagOnRead, RedirectOutsideTheTempFolder);
    IQVFileArchive* archive = Open(0, kDecryptFlagOnRead, 0);
    // Removed before the first assertion, since a failing ASSERT leaves the test at once. The
    // archive is already open and no longer needs the handler.
    SetDecryptHandler(kDecryptFlagOnRead, nullptr);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(ReadText(archive), "plain");
    archive->Release();
    EXPECT_FALSE(fs::exists(g_outsideCopy));
    // Only the copy named by the handler may be deleted, never the source file lying in the same
    // folder.
    EXPECT_TRUE(fs::exists(path_));
}

TEST_F(FileArchiveTest, BackslashesSeparateFolders) {
    Store(path_, {'o', 'k'});
    std::string windows = path_;
    // Only the last separator changes. On POSIX systems a backslash is an ordinary character in a
    // file name, so the open succeeds only if the archive converts it.
    windows[windows.rfind('/')] = '\\';
    IQVFileArchive* archive = OpenFileArchive(windows.c_str(), 0, 1, 0);
    ASSERT_NE(archive, nullptr);
    uint64_t size = 0;
    EXPECT_EQ(archive->GetFileSize(&size), kQVResultOk);
    EXPECT_EQ(size, 2u);
    archive->Release();
}

// The answer is 2 for text, 1 for binary and 0 if the file cannot be opened. Tab, line ends and
// bytes above 7F count as text, while a NUL or another control byte makes the file binary. The
// zero bytes of UTF-16 are accepted when the mark announces them.
TEST_F(FileArchiveTest, IsTextFileTellsTextFromBinary) {
    const struct {
        const char* name;
        Bytes file;
        unsigned kind;
    } cases[] = {
        {"text", {'a', '\t', 'b', '\r', '\n', 0xC3, 0xA9}, 2},
        {"utf16 text", {0xFF, 0xFE, 'o', 0, 'k', 0}, 2},
        {"nul", {'a', 0, 'b'}, 1},
        {"control", {'a', 0x07}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store(path_, c.file);
        unsigned kind = 9;
        EXPECT_EQ(IsTextFile(path_.c_str(), &kind), kQVResultOk);
        EXPECT_EQ(kind, c.kind);
    }
    Bytes large(2000, 'x');
    // The only control byte sits at offset 2,000, so a check limited to the first few hundred
    // bytes would answer 2.
    large.push_back(0x01);
    Store(path_, large);
    unsigned kind = 9;
    IsTextFile(path_.c_str(), &kind);
    EXPECT_EQ(kind, 1u);
    fs::remove(path_);
    EXPECT_EQ(IsTextFile(path_.c_str(), &kind), kQVResultCannotOpenFile);
    // The variable still held 1 from the call before, so the failing call must reset it.
    EXPECT_EQ(kind, 0u);
}

}  // namespace
