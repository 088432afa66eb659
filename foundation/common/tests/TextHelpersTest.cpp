/*
 * Checks the text helpers: number parsing, bounded copying and formatting, searching, tokenizing,
 * tag extraction and list splitting. The number and tag tests run through tables of inputs and put
 * the input text into the failure message, so that a failing row can be told from the others. The
 * copy and tag tests fill their buffers with a known byte first, which makes a write beyond the
 * expected bytes visible. Tokens and Items gather results into vectors of strings that one
 * comparison can check.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/common/TextHelpers.h"

namespace {

using foundation::CopyStringN;
using foundation::ExtractTagText;
using foundation::FindByte;
using foundation::FindString;
using foundation::FormatToBuffer;
using foundation::HexStringToUInt;
using foundation::IsDecimalString;
using foundation::SplitAndTrim;
using foundation::StringToInt;
using foundation::StringToUInt;
using foundation::TokenizeString;
using foundation::ToUpperAscii;

// One input with the results of both parsers. They share the prefix and white space rules but part
// at the range limits: "4294967295" fits unsigned, while the signed result stops at INT32_MAX.
struct ParseCase {
    const char* text;
    uint32_t asUnsigned;
    int32_t asSigned;
};

// Results as the 32-bit C library gives them; long is 64 bits on this platform.
const ParseCase kParseCases[] = {
    {"12", 12, 12},
    {"0x1F", 31, 31},
    {"0X1f", 31, 31},
    {"ab0x10", 16, 16},
    {"0x", 0, 0},
    {"", 0, 0},
    {"abc", 0, 0},
    {"12abc", 12, 12},
    {"0x1G", 1, 1},
    {"  42", 42, 42},
    {"\t\n\v\f\r 9", 9, 9},
    {"+7", 7, 7},
    {"-1", 0xFFFFFFFFu, -1},
    {"-2", 0xFFFFFFFEu, -2},
    {"- 1", 0, 0},
    {"0x 1f", 31, 31},            // white space behind the prefix is skipped
    {"0X5 0x6", 6, 6},            // a lower-case prefix anywhere wins over an upper-case one
    {"-0x10", 16, 16},            // the sign stands before the prefix, outside the number
    {"0x-10", 0xFFFFFFF0u, -16},  // the sign behind the prefix belongs to the number
    {"0x0x10", 16, 16},           // base 16 has its own optional prefix
    {"99999999999", 0xFFFFFFFFu, INT32_MAX},
    {"0xFFFFFFFFF", 0xFFFFFFFFu, INT32_MAX},
    {"0xFFFFFFFF", 0xFFFFFFFFu, INT32_MAX},
    {"4294967295", 0xFFFFFFFFu, INT32_MAX},
    {"4294967296", 0xFFFFFFFFu, INT32_MAX},
    {"2147483647", 0x7FFFFFFFu, INT32_MAX},
    {"2147483648", 0x80000000u, INT32_MAX},
    {"0x80000000", 0x80000000u, INT32_MAX},
    {"-2147483648", 0x80000000u, INT32_MIN},
    {"-2147483649", 0x7FFFFFFFu, INT32_MIN},
    {"-4294967295", 1, INT32_MIN},
    {"-4294967296", 0xFFFFFFFFu, INT32_MIN},  // a negative magnitude above 32 bits saturates
    {"-99999999999", 0xFFFFFFFFu, INT32_MIN},
    {"000000000000000000012", 12, 12},  // leading zeros never overflow
};

TEST(TextHelpersTest, StringToUIntAndIntFollow32BitRules) {
    for (const ParseCase& c : kParseCases) {
        EXPECT_EQ(StringToUInt(c.text), c.asUnsigned) << '"' << c.text << '"';
        EXPECT_EQ(StringToInt(c.text), c.asSigned) << '"' << c.text << '"';
    }
    EXPECT_EQ(StringToUInt(nullptr), 0u);
    EXPECT_EQ(StringToInt(nullptr), 0);
}

TEST(TextHelpersTest, DecimalToIntReadsOnlyBase10) {
    // No prefix is known here: "0x10" ends at the x and gives 0, and "+35ms" ends at the m and
    // gives 35. Values out of range stop at the nearest 32-bit limit.
    const std::pair<const char*, int32_t> cases[] = {
        {"70000", 70000},
        {"  -1", -1},
        {"+35ms", 35},
        {"abc", 0},
        {"0x10", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"12 34", 12},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(foundation::DecimalToInt(text), value) << '"' << text << '"';
    }
    EXPECT_EQ(foundation::DecimalToInt(nullptr), 0);
}

TEST(TextHelpersTest, HexStringToUIntReadsBase16FromStart) {
    // Unlike in StringToUInt, a prefix counts only at the start: "ab0x10" reads a, b and 0 and
    // stops at the x, which gives 0xAB0. Nine digits exceed 32 bits and saturate.
    const struct {
        const char* text;
        uint32_t expected;
    } cases[] = {
        {"1F", 31},   {"ff", 255},          {"10", 16},
        {"0x10", 16}, {" -1", 0xFFFFFFFFu}, {"123456789", 0xFFFFFFFFu},
        {"g1", 0},    {"ab0x10", 0xAB0},    {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexStringToUInt(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(TextHelpersTest, ToUpperAsciiChangesOnlyAsciiLetters) {
    // The punctuation holds the direct neighbours of a to z and A to Z in ASCII, which a letter
    // range that is one too wide would catch.
    char text[] = "abz AZ 09 `{ @[ \xE4\xFF";
    ToUpperAscii(text);
    EXPECT_STREQ(text, "ABZ AZ 09 `{ @[ \xE4\xFF");
    ToUpperAscii(nullptr);
}

TEST(TextHelpersTest, CopyStringNTerminatesOnlyShortSources) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(CopyStringN(buffer, "abc", 6), buffer);
    EXPECT_EQ(std::string(buffer, 8), std::string("abc\0xxxx", 8));  // no padding behind the terminator

    std::memset(buffer, 'x', sizeof buffer);
    // The limit equals the source length, so all three characters are copied but no terminator
    // follows.
    CopyStringN(buffer, "abc", 3);
    EXPECT_EQ(std::string(buffer, 8), "abcxxxxx");

    std::memset(buffer, 'x', sizeof buffer);
    CopyStringN(buffer, "abcdef", 4);
    EXPECT_EQ(std::string(buffer, 8), "abcdxxxx");
}

TEST(TextHelpersTest, FormatToBufferGivesCountOrEmptyBuffer) {
    char buffer[6];
    EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buffer, "12-ab");

    // Six characters need seven bytes, so the call fails and leaves an empty string rather than a
    // cut one.
    EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%s", "abcdef"), -1);
    EXPECT_EQ(buffer[0], '\0');

    // With a capacity of 0 not even the terminator may be written, so the marker has to survive.
    buffer[0] = 'q';
    EXPECT_EQ(FormatToBuffer(buffer, 0, "%s", ""), -1);
    EXPECT_EQ(buffer[0], 'q');
}

TEST(TextHelpersTest, FindByteSearchesExactlyLengthBytes) {
    // A 0 byte inside and no terminator at the end force the search to go by the length alone: z
    // at index 5 is missed with length 5 and found with 6.
    const char data[] = {'a', '\0', 'b', 'c', 'b', 'z'};
    EXPECT_EQ(FindByte(data, 5, "b"), data + 2);
    EXPECT_EQ(FindByte(data, 5, "z"), nullptr);
    EXPECT_EQ(FindByte(data, 6, "z"), data + 5);
    EXPECT_EQ(FindByte(data, 6, ""), data + 1);  // the terminator of ch is the byte 0
    EXPECT_EQ(FindByte(data, 0, "a"), nullptr);
}

TEST(TextHelpersTest, FindStringFindsFirstOccurrence) {
    const char* text = "abcabc";
    EXPECT_EQ(FindString(text, "bc"), text + 1);
    EXPECT_EQ(FindString(text, "cb"), nullptr);
    EXPECT_EQ(FindString(text, ""), text);
}

// Collects the tokens of text in order. Only the first call passes the text; the later ones pass
// null and go on from context.
std::vector<std::string> Tokens(char* text, const char* delimiters) {
    std::vector<std::string> tokens;
    char* context = nullptr;
    for (char* t = TokenizeString(text, delimiters, &context); t != nullptr;
         t = TokenizeString(nullptr, delimiters, &context)) {
        tokens.push_back(t);
    }
    EXPECT_EQ(TokenizeString(nullptr, delimiters, &context), nullptr);  // stays at the end
    return tokens;
}

TEST(TextHelpersTest, TokenizeStringSkipsDelimiterRuns) {
    // Leading, doubled and trailing delimiters give no empty tokens.
    char text[] = ";;a,,b;c;";
    EXPECT_EQ(Tokens(text, ",;"), (std::vector<std::string>{"a", "b", "c"}));
    char none[] = ",,,";
    EXPECT_TRUE(Tokens(none, ",").empty());
    char empty[] = "";
    EXPECT_TRUE(Tokens(empty, ",").empty());
}

TEST(TextHelpersTest, TokenizeStringIsReentrant) {
    char outer[] = "a b,c d";
    char inner[] = "1:2";
    char* outerContext = nullptr;
    char* innerContext = nullptr;
    // The calls alternate between two texts, which works only when the position lives in each
    // caller's context and not in shared state.
    EXPECT_STREQ(TokenizeString(outer, ",", &outerContext), "a b");
    EXPECT_STREQ(TokenizeString(inner, ":", &innerContext), "1");
    EXPECT_STREQ(TokenizeString(nullptr, ",", &outerContext), "c d");
    EXPECT_STREQ(TokenizeString(nullptr, ":", &innerContext), "2");
    EXPECT_EQ(TokenizeString(nullptr, ",", &outerContext), nullptr);
}

// One lookup: path joins tag names with a backslash, size is the count passed in, and result is 1
// for found and 0 for not found.
struct TagCase {
    const char* text;
    const char* path;
    size_t size;
    int result;
    std::string out;  // the bytes expected at the start of the output, terminator included if any
};

TEST(TextHelpersTest, ExtractTagTextFollowsPath) {
    // The two names stand on both sides of the length limit. The strings must outlive cases, which
    // keeps pointers into them.
    const std::string name31(31, 'n');
    const std::string name32(32, 'n');
    const std::string text31 = "<" + name31 + ">v</" + name31 + ">";
    const std::string text32 = "<" + name32 + ">v</" + name32 + ">";
    const std::vector<TagCase> cases = {
        {"<a><b>xy</b></a>", "a\\b", 10, 1, std::string("xy\0", 3)},
        {"<a><b>xy</b></a>", "a\\c", 10, 0, ""},
        {"<a><b>xy</b></a>", "a\\b", 2, 1, "xy"},  // fills the count: no terminator
        {"<a><b>xy</b></a>", "a\\b", 1, 1, "x"},
        {"<a><b>xy</b></a>", "a\\b", 0, 1, ""},
        {"<a><b>xy</b></a>", "a", 20, 1, std::string("<b>xy</b>\0", 10)},
        {"<a></a>", "a", 5, 1, std::string("\0", 1)},
        {"<a><b>xy</a>", "a\\b", 10, 0, ""},  // closing tag of the last name missing
        {"<a><b>xy</b>", "a\\b", 10, 0, ""},  // every name needs its closing tag
        {"<x><a>1</a></x><b>2</b>", "x\\b", 10, 1, std::string("2\0", 2)},  // no nesting check
        {"</b><b>xy</b>", "b", 10, 0, ""},  // the first closing tag is before the content
        {text31.c_str(), name31.c_str(), 10, 1, std::string("v\0", 2)},
        {text32.c_str(), name32.c_str(), 10, 0, ""},  // names above 31 characters are rejected
    };
    for (const TagCase& c : cases) {
        char out[32];
        // The longest expected output is 10 bytes, so the byte behind it is still inside out and
        // has to hold the fill.
        std::memset(out, '#', sizeof out);
        size_t size = c.size;
        EXPECT_EQ(ExtractTagText(c.text, c.path, out, &size), c.result) << c.text << " " << c.path;
        EXPECT_EQ(std::string(out, c.out.size()), c.out) << c.text << " " << c.path;
        EXPECT_EQ(out[c.out.size()], '#') << c.text << " " << c.path;  // nothing written beyond
        // The count is passed by address but has to come back unchanged, even when the text was
        // cut.
        EXPECT_EQ(size, c.size);
    }
}

std::vector<std::string> Items(const C_CLElementArray<C_CLString>& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.GetCount(); ++i) {
        items.push_back(list.GetAt(i));
    }
    return items;
}

TEST(TextHelpersTest, SplitAndTrimCutsAtCommasAndTrims) {
    C_CLElementArray<C_CLString> list;
    list.Add("stale");
    // The blank item between two commas is kept as an empty string, while the adjacent commas
    // before c give no item. The old entry has to be gone, since the list is replaced and not
    // appended to.
    SplitAndTrim(" a , ,b,,c ", list);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "", "b", "c"}));

    SplitAndTrim("\tone two\r\n", list);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"one two"}));

    // The cast gives all three elements one type, which the braced list needs. The entry added in
    // each round shows that the call empties the list.
    for (const char* empty : {static_cast<const char*>(nullptr), "", ",,,"}) {
        list.Add("stale");
        SplitAndTrim(empty, list);
        EXPECT_EQ(list.GetCount(), 0);
    }
}

TEST(TextHelpersTest, IsDecimalStringAcceptsDigitsOnly) {
    // An empty text passes because it holds no character that is not a digit.
    EXPECT_TRUE(IsDecimalString(""));
    EXPECT_TRUE(IsDecimalString("0123456789"));
    for (const char* text : {"12a", " 1", "1 ", "-1", "+1", "0x1", "\xB9"}) {
        EXPECT_FALSE(IsDecimalString(text)) << text;
    }
}

}  // namespace
