/*
 * Checks the five sums of C_SumRV over buffers and over windows of files. The buffer sums are
 * compared with values worked out by hand and then serve as the reference for the file sums, so
 * the buffer tests have to hold for the file tests to mean anything. The file sums share one
 * signature and sit in a table, so most file tests run each of them over the same windows. Output
 * variables are preset to a marker value, which shows whether a call wrote its result or left it
 * alone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/common/ByteSum.h"
#include "foundation/common/SumRV.h"
#include "platform/TempDir.h"
#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes 12 34 56 78 (hex) show how the sums differ. The word-index sum XORs each word with its
// index before adding, so 0x1234 + 0x5679 = 0x68AD. The nibble sum adds the hex digits, 1 to 8, to
// 36. The word sum is 0x3412 + 0x7856 = 0xAC68. In a buffer, bytes that do not fill a last word or
// dword are left out of those sums.
struct BufferCase {
    Bytes bytes;
    uint32_t byteSum, wordIndexSum, nibbleSum, wordSum, dwordSum;
};

// Worked out by hand. Word-index words are big-endian, word and dword sums little-endian.
const BufferCase kBufferCases[] = {
    {{}, 0, 0, 0, 0, 0},
    {{0xAB}, 0xAB, 0, 0xA + 0xB, 0, 0},
    {{0x01, 0x02, 0xFF}, 0x102, 0x0102, 0x21, 0x0201, 0},
    {{0x12, 0x34, 0x56, 0x78}, 0x114, 0x1234 + (0x5678 ^ 1), 36, 0x3412 + 0x7856, 0x78563412},
    // The odd fifth byte counts only in the byte and nibble sums.
    {{0x12, 0x34, 0x56, 0x78, 0x9A}, 0x1AE, 0x68AD, 36 + 9 + 0xA, 0xAC68, 0x78563412},
    {{0x01, 0, 0, 0, 0, 0, 0, 0x80}, 0x81, 0x0100 + 1 + 2 + (0x0080 ^ 3), 9, 0x8001, 0x80000001},
    // 2 x 0xFFFFFFFF wraps.
    {Bytes(8, 0xFF), 0x7F8, 0xFFFF + 0xFFFE + 0xFFFD + 0xFFFC, 8 * 30, 4 * 0xFFFF, 0xFFFFFFFE},
};

uint32_t Len(const Bytes& b) {
    return static_cast<uint32_t>(b.size());
}

TEST(SumRVTest, BufferSumsMatchHandValues) {
    for (const BufferCase& c : kBufferCases) {
        SCOPED_TRACE(c.bytes.size());
        // For the empty case this pointer may be null. With a length of 0 the sums must still give
        // the initial value, and the GetBuffer forms must still return 1.
        const uint8_t* p = c.bytes.data();
        EXPECT_EQ(C_SumRV::GetByteSum(p, Len(c.bytes), 0), c.byteSum);
        EXPECT_EQ(C_SumRV::GetWordIndexSum(p, Len(c.bytes), 0, 0), c.wordIndexSum);
        EXPECT_EQ(C_SumRV::GetNibbleSum(p, Len(c.bytes), 0), c.nibbleSum);
        EXPECT_EQ(C_SumRV::GetWordSum(p, Len(c.bytes), 0), c.wordSum);
        EXPECT_EQ(C_SumRV::GetDwordSum(p, Len(c.bytes), 0), c.dwordSum);
        // The initial value is added and wraps.
        EXPECT_EQ(C_SumRV::GetByteSum(p, Len(c.bytes), 0xFFFFFF00u), 0xFFFFFF00u + c.byteSum);
        // With the dword sum 0x80000001 from the table, this wraps to 1.
        EXPECT_EQ(C_SumRV::GetDwordSum(p, Len(c.bytes), 0x80000000u), 0x80000000u + c.dwordSum);

        uint32_t sum = 0xDEADBEEF;
        // These forms take no initial value and must overwrite the output. It starts as a marker
        // and then holds the previous sum, so a form that added to it would give a wrong result.
        EXPECT_EQ(C_SumRV::GetBufferByteSum(p, Len(c.bytes), &sum), 1);
        EXPECT_EQ(sum, c.byteSum);
        EXPECT_EQ(C_SumRV::GetBufferWordIndexSum(p, Len(c.bytes), &sum), 1);
        EXPECT_EQ(sum, c.wordIndexSum);
        EXPECT_EQ(C_SumRV::GetBufferNibbleSum(p, Len(c.bytes), &sum), 1);
        EXPECT_EQ(sum, c.nibbleSum);
        EXPECT_EQ(C_SumRV::GetBufferWordSum(p, Len(c.bytes), &sum), 1);
        EXPECT_EQ(sum, c.wordSum);
        EXPECT_EQ(C_SumRV::GetBufferDwordSum(p, Len(c.bytes), &sum), 1);
        EXPECT_EQ(sum, c.dwordSum);
    }
}

TEST(SumRVTest, WordIndexUsesLow16BitsOfStartPlusIndex) {
    const Bytes zeros(4, 0);
    // Zero bytes leave the index alone in the sum. The second word has index 0x10000, whose low 16
    // bits are 0.
    EXPECT_EQ(C_SumRV::GetWordIndexSum(zeros.data(), 4, 0xFFFF, 0), 0xFFFFu + 0);  // 0xFFFF, then 0x0000
    EXPECT_EQ(C_SumRV::GetWordIndexSum(zeros.data(), 4, 0x1FFFE, 7), 7u + 0xFFFE + 0xFFFF);
    // Summed in two pieces, the second starting at the first piece's word count.
    const Bytes b = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    // One word of two bytes, so the rest continues at index 1 with this sum as its initial value.
    // Splitting works this way because the first piece has an even length; an odd one would shift
    // how the bytes pair into words.
    const uint32_t first = C_SumRV::GetWordIndexSum(b.data(), 2, 0, 0);
    EXPECT_EQ(C_SumRV::GetWordIndexSum(b.data() + 2, 4, 1, first),
              C_SumRV::GetWordIndexSum(b.data(), 6, 0, 0));
}

// Every form of the byte sum the processor runs gives the plain sum, whatever the start and length
// around the edges of its steps, with bytes that fill its lanes fastest.
TEST(SumRVTest, EveryFormOfTheByteSumGivesThePlainSum) {
    using Form = uint32_t (*)(const uint8_t*, uint32_t, uint32_t);
    // The first entry is the form GetByteSum picks by itself.
    std::vector<std::pair<const char*, Form>> forms = {{"chosen", C_SumRV::GetByteSum}};
#if defined(__x86_64__)
    forms.push_back({"sse2", foundation::bytesum::Sse2});
    // Running instructions the processor lacks would end the test program, so these forms are
    // added after a check. SSE2 belongs to every x86-64 processor and needs none.
    if (foundation::bytesum::HasAvx2()) {
        forms.push_back({"avx2", foundation::bytesum::Avx2});
    }
    if (foundation::bytesum::HasAvx512()) {
        forms.push_back({"avx512", foundation::bytesum::Avx512});
    }
#endif
    // The first 40000 bytes stay 0xFF and the rest become pseudo-random from a fixed seed, so each
    // run sees the same data. Starts 0, 1 and 3 with the longest length end at 30002 at most,
    // inside the 0xFF part. Start 40000 reads the mixed part and ends at 69999, within the buffer.
    Bytes bytes(70000, 0xFF);
    uint32_t x = 7;
    for (size_t i = 40000; i < bytes.size(); ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(x >> 23);
    }
    for (const uint32_t start : {0u, 1u, 3u, 40000u}) {
        for (const uint32_t len : {0u, 1u, 63u, 64u, 65u, 255u, 256u, 257u, 8193u, 29999u}) {
            // The nonzero initial value shows that each form also carries it into the result.
            const uint32_t plain = foundation::bytesum::Plain(bytes.data() + start, len, 0x80000000u);
            for (const auto& [name, form] : forms) {
                EXPECT_EQ(form(bytes.data() + start, len, 0x80000000u), plain)
                    << name << " start " << start << " length " << len;
            }
        }
    }
}

// A file in the private temporary folder.
std::string WriteFile(const Bytes& content) {
    std::string path;
    const base::ScopedFd fd(platform::CreateTempFile("sumrv", path));
    // EXPECT is used because the function returns a value. The second check tests the descriptor
    // again, so nothing is written to an invalid one.
    EXPECT_TRUE(fd.Valid());
    EXPECT_TRUE(fd.Valid() && base::WriteFull(fd.Get(), content.data(), content.size()));
    return path;
}

// Marks table rows whose window must be refused. It cannot be mistaken for a byte count there,
// since the file has ten bytes.
constexpr uint32_t kFails = 0xFFFFFFFF;

using FileSum = int (*)(const char*, uint32_t*, uint32_t, uint32_t);

// The name is more than a label: ExpectedWindowSum picks the matching buffer sum by it, so the two
// must be changed together.
struct NamedFileSum {
    const char* name;
    FileSum sum;
};

const NamedFileSum kFileSums[] = {
    {"byte", C_SumRV::GetFileByteSum},     {"word index", C_SumRV::GetFileWordIndexSum},
    {"nibble", C_SumRV::GetFileNibbleSum}, {"word", C_SumRV::GetFileWordSum},
    {"dword", C_SumRV::GetFileDwordSum},
};

// The buffer sums that each file sum must agree with; word and dword sums see the window padded
// with zero bytes up to a whole word.
uint32_t ExpectedWindowSum(const char* name, const uint8_t* p, uint32_t len) {
    const std::string n = name;
    if (n == "byte") {
        return C_SumRV::GetByteSum(p, len, 0);
    }
    if (n == "word index") {
        // The index starts at 0 at the window's first word, wherever the window lies in the file.
        return C_SumRV::GetWordIndexSum(p, len, 0, 0);
    }
    if (n == "nibble") {
        return C_SumRV::GetNibbleSum(p, len, 0);
    }
    // A name that is none of the other four ends up here as a dword sum.
    const uint32_t unit = n == "word" ? 2 : 4;
    Bytes padded(p, p + len);
    // Rounds up to a whole unit: a length of 5 becomes 6 for words and 8 for dwords, and 0 stays
    // 0.
    padded.resize((len + unit - 1) / unit * unit, 0);
    return unit == 2 ? C_SumRV::GetWordSum(padded.data(), Len(padded), 0)
                     : C_SumRV::GetDwordSum(padded.data(), Len(padded), 0);
}

TEST(SumRVTest, FileWindowsAcrossBlocksMatchBufferSums) {
    constexpr uint32_t kBlock = C_SumRV::kBlockSize;
    // Two full blocks and an odd remainder, so a sum over the whole file crosses two block
    // boundaries and ends in an incomplete word.
    Bytes content(2 * kBlock + 4099);
    uint32_t x = 0x12345678;
    for (uint8_t& b : content) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 23);
    }
    const std::string path = WriteFile(content);
    const uint32_t size = Len(content);
    const struct {
        uint32_t offset, length;
    } windows[] = {
        {0, C_SumRV::kToEndOfFile},
        {0, 2 * kBlock + 1},       // a third block of one byte
        {100, kBlock},             // one block's worth, straddling the block boundary
        {kBlock - 1, kBlock + 3},  // odd start: words form from the window's own bytes
        {1, 2 * kBlock},           // exactly two blocks
        {3, C_SumRV::kToEndOfFile},
        {2 * kBlock, C_SumRV::kToEndOfFile},
        {size - 3, 3},
    };
    for (const auto& w : windows) {
        // Resolves the end-of-file marker for the expected value only. The call below gets the
        // marker itself, so its handling is tested too.
        const uint32_t len = w.length == C_SumRV::kToEndOfFile ? size - w.offset : w.length;
        for (const NamedFileSum& f : kFileSums) {
            SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(w.offset) + "+" + std::to_string(len));
            uint32_t sum = 0xDEADBEEF;
            ASSERT_EQ(f.sum(path.c_str(), &sum, w.offset, w.length), 1);
            EXPECT_EQ(sum, ExpectedWindowSum(f.name, content.data() + w.offset, len));
        }
    }
}

// Unlike the buffer sums, the file sums for words and dwords count an incomplete last unit as if
// zeros followed it. The word sum of these five bytes is therefore 0xAC68 + 0x9A = 0xAD02, while
// the buffer sum stops at 0xAC68.
TEST(SumRVTest, FileWordSumsCountTrailingBytesPaddedWithZeros) {
    const std::string path = WriteFile({0x12, 0x34, 0x56, 0x78, 0x9A});
    const struct {
        FileSum sum;
        uint32_t want;
    } cases[] = {
        {C_SumRV::GetFileByteSum, 0x1AE},
        {C_SumRV::GetFileWordIndexSum, 0x68AD},  // the odd byte is ignored
        {C_SumRV::GetFileNibbleSum, 55},
        {C_SumRV::GetFileWordSum, 0x3412 + 0x7856 + 0x009A},
        {C_SumRV::GetFileDwordSum, 0x78563412u + 0x0000009A},
    };
    for (const auto& c : cases) {
        uint32_t sum = 0;
        EXPECT_EQ(c.sum(path.c_str(), &sum, 0, C_SumRV::kToEndOfFile), 1);
        EXPECT_EQ(sum, c.want);
    }
}

// A window may start at any offset up to the file's size, and at the size itself it is empty and
// sums to 0. An offset of 11 in a file of ten bytes is refused even with length 0, and so is a
// length that goes one byte past the end. Windows are refused, not shortened.
TEST(SumRVTest, FileWindowRule) {
    const Bytes content = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xF0, 0x0F};
    const std::string path = WriteFile(content);
    const struct {
        uint32_t offset, length;
        uint32_t summed;  // bytes in the window; kFails when the window lies outside the file
    } cases[] = {
        {0, 0, 0},
        {0, 10, 10},
        {0, C_SumRV::kToEndOfFile, 10},
        {5, 5, 5},
        {5, C_SumRV::kToEndOfFile, 5},
        {10, C_SumRV::kToEndOfFile, 0},
        {10, 0, 0},
        {0, 11, kFails},
        {5, 6, kFails},
        {10, 1, kFails},
        {11, C_SumRV::kToEndOfFile, kFails},
        {11, 0, kFails},
        {0xFFFFFFFF, 0, kFails},
    };
    for (const auto& c : cases) {
        for (const NamedFileSum& f : kFileSums) {
            SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(c.offset) + "+" +
                         std::to_string(c.length));
            uint32_t sum = 0xDEADBEEF;
            const int ok = f.sum(path.c_str(), &sum, c.offset, c.length);
            if (c.summed == kFails) {
                EXPECT_EQ(ok, 0);
                // A refused window leaves the caller's variable as it was.
                EXPECT_EQ(sum, 0xDEADBEEF);
            } else {
                EXPECT_EQ(ok, 1);
                EXPECT_EQ(sum, ExpectedWindowSum(f.name, content.data() + c.offset, c.summed));
            }
        }
    }
}

// Like every other file helper, the sums take '\\' as a folder separator.
TEST(SumRVTest, FileSumsAcceptBackslashPaths) {
    std::string path = WriteFile({1, 2, 3, 4});
    // Replaces the separator between the folder and the file name, so the file is found only if
    // the backslash is treated as a slash.
    path[path.rfind('/')] = '\\';
    for (const NamedFileSum& f : kFileSums) {
        uint32_t sum = 0;
        EXPECT_EQ(f.sum(path.c_str(), &sum, 0, C_SumRV::kToEndOfFile), 1) << f.name;
    }
}

// The iterator holds a descriptor of its own while it walks the folder and counts that one too.
// This happens in each call alike, so two results can still be compared.
size_t OpenDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

TEST(SumRVTest, FilesThatCannotBeReadFailAndNothingStaysOpen) {
    const std::string path = WriteFile(Bytes(10, 1));
    const std::string missing = platform::TempPath("sumrv-missing");
    const std::string folder = platform::PrivateTempDir();
    // Counted after the test file is made, so the comparison at the end covers the sum calls
    // alone.
    const size_t before = OpenDescriptors();
    for (const NamedFileSum& f : kFileSums) {
        SCOPED_TRACE(f.name);
        uint32_t sum = 0xDEADBEEF;
        EXPECT_EQ(f.sum(missing.c_str(), &sum, 0, C_SumRV::kToEndOfFile), 0);
        // The window is empty here, so the call has to fail because the path is a folder, not
        // because of the range.
        EXPECT_EQ(f.sum(folder.c_str(), &sum, 0, 0), 0);
        EXPECT_EQ(f.sum(nullptr, &sum, 0, 0), 0);
        EXPECT_EQ(f.sum(path.c_str(), nullptr, 0, 0), 0);
        EXPECT_EQ(f.sum(path.c_str(), &sum, 0, 11), 0);
        // Checked after the failing calls and before the successful one, which overwrites the
        // marker.
        EXPECT_EQ(sum, 0xDEADBEEF);
        // The success path belongs to the descriptor count as well: it too must close the file.
        EXPECT_EQ(f.sum(path.c_str(), &sum, 0, C_SumRV::kToEndOfFile), 1);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
