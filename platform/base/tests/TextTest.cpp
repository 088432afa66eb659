/*
 * Checks the hex digit helpers, the value lookup over all 256 bytes, and the case-blind text
 * comparisons over a table of pairs. Expected digit values come from searching plain strings of
 * digits. Each pair is compared in both directions, and equality and less-than must agree with the
 * sign of the comparison.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/base/AsciiCase.h"
#include "platform/base/HexDigits.h"

namespace {

TEST(HexDigits, ValuesOfEveryByte) {
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        const std::string lower = "0123456789abcdef", upper = "0123456789ABCDEF";
        // The position in the string is the digit's value: 'b' is at 11 in lower, and 'B', missing
        // there, at 11 in upper.
        const size_t at = lower.find(c) != std::string::npos ? lower.find(c) : upper.find(c);
        EXPECT_EQ(base::HexDigitValue(c), c != '\0' && at != std::string::npos ? static_cast<int>(at) : -1)
            << i;
    }
    EXPECT_EQ(base::DigitValue('z'), 35u);
    EXPECT_EQ(base::DigitValue('Z'), 35u);
    EXPECT_EQ(base::DigitValue('7'), 7u);
    // 36, one past the largest digit value, stands for no digit, so comparing the value with a
    // base up to 36 refuses it too.
    EXPECT_EQ(base::DigitValue('-'), 36u);
    EXPECT_EQ(base::DigitValue('\xC1'), 36u);
}

TEST(HexDigits, DigitsAndTexts) {
    // Only the low four bits count: 0xAB gives the digit of 0xB.
    EXPECT_EQ(base::HexDigitUpper(0xAB), 'B');
    EXPECT_EQ(base::HexDigitLower(0xAB), 'b');
    char two[2];
    base::ByteToHex(0x0F, two);
    EXPECT_EQ(std::string(two, 2), "0F");
    base::ByteToHex(0xE1, two);
    EXPECT_EQ(std::string(two, 2), "E1");

    const struct {
        uint64_t value;
        int digits;
        const char* text;
    } kTexts[] = {
        {0, 2, "00"},      {0xAB, 2, "AB"},
        {0x1AB, 2, "AB"},  // cut to the digits asked for
        {0xAB, 4, "00AB"}, {0xFFFFFFFFFFFFFFFF, 16, "FFFFFFFFFFFFFFFF"},
        {5, 0, ""},
    };
    for (const auto& t : kTexts)
        EXPECT_EQ(base::HexUpper(t.value, t.digits), t.text) << t.text;
}

TEST(AsciiCase, Ordering) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } kCases[] = {
        {"", "", 0},           {"Serial", "sERIAL", 0},
        {"abc", "ABD", -1},    {"ab", "AB c", -1},  // a prefix first
        {"Z", "a", 1},                              // letters compare folded, not by code
        {"_", "a", -1},                             // '_' (0x5F) sits before 'a' once 'A'-'Z' fold down
        {"\xC4", "\xE4", -1},                       // bytes above 0x7F are not folded
        {"a\xC4", "A\xC4", 0}, {"\x80", "z", 1},    // and compare as unsigned bytes
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << '"');
        const int forward = base::CompareNoCase(c.a, c.b);
        // Reduced to -1, 0 or 1, since only the sign of the result matters: 32 becomes 1 - 0 = 1,
        // and -5 becomes 0 - 1 = -1.
        EXPECT_EQ((forward > 0) - (forward < 0), c.order);
        const int backward = base::CompareNoCase(c.b, c.a);
        EXPECT_EQ((backward > 0) - (backward < 0), -c.order);
        EXPECT_EQ(base::EqualNoCase(c.a, c.b), c.order == 0);
        EXPECT_EQ(base::LessNoCase(c.a, c.b), c.order < 0);
    }
    // Lengths count, not a terminating zero.
    EXPECT_FALSE(base::EqualNoCase(std::string_view("a\0b", 3), std::string_view("A", 1)));

    // With LessNoCaseOrder as the map's order, keys that differ in case alone are one key.
    std::map<std::string, int, base::LessNoCaseOrder> names{{"Alpha", 1}};
    EXPECT_EQ(names.count("ALPHA"), 1u);
}

}  // namespace
