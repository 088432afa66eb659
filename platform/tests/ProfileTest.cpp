// Reading INI profiles with the Windows rules: lookups, trimming, quotes, comments, cutting to
// the buffer, listing sections and keys, and the number reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Profile.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

using fwtest::TestFolder;
using fwtest::WriteFile;

// Ends every line with eol, the last one too, so the same lines can be written with each kind of
// line end.
std::string Join(const std::vector<std::string>& lines, const std::string& eol) {
    std::string out;
    for (const auto& l : lines)
        out += l + eol;
    return out;
}

// The order matters: the two sections that differ only in case, and dup before DUP, show that the
// first one wins, and the list tests below spell out the section and key names in this order. A
// section added here, or a key in the first [General], changes their expected bytes and counts.
const std::vector<std::string> kSample = {
    "Orphan=before any section",
    "; a comment line",
    "[General]",
    "Name=Value",
    "  Spaced  =   padded value   \t",
    "Quoted=\"  inside quotes  \"",
    "Single='single'",
    "Mixed=\"mixed'",
    "Lone=\"",
    "Nested=\"\"two\"\"",
    "Empty=",
    "EmptyQuotes=\"\"",
    "dup=first",
    "DUP=second",
    "NoEquals line",
    "   ;Indented=comment",
    "Tabbed\t=\tTab Value\t",
    "Inner=a = b",
    "Semi=value ; not a comment",
    "",
    "[ Padded Section ]",
    "key=in padded",
    "[general]",
    "Name=from the second section",
    "Other=only in the second section",
    "[Empty]",
    "[Third]",
    "a=1",
};

// One lookup in kSample. A null defaultValue is passed on as null; expected is the text after
// trimming, after one pair of quotes is taken off, or after falling back to the default.
struct ReadCase {
    const char* section;
    const char* key;
    const char* defaultValue;
    const char* expected;
};

// No value in kSample is "dflt", so a row that expects it proves that the lookup fell back.
const ReadCase kReadCases[] = {
    {"General", "Name", "dflt", "Value"},
    {"GENERAL", "name", "dflt", "Value"},        // names without regard to case
    {"  General\t", " Name ", "dflt", "Value"},  // the names asked for are trimmed too
    {"General", "Spaced", "dflt", "padded value"},
    {"General", "Quoted", "dflt", "  inside quotes  "},  // the quotes protect the blanks
    {"General", "Single", "dflt", "single"},
    {"General", "Mixed", "dflt", "\"mixed'"},  // quotes that do not pair stay
    {"General", "Lone", "dflt", "\""},
    {"General", "Nested", "dflt", "\"two\""},  // only one pair goes
    {"General", "Empty", "dflt", ""},          // present and empty: not the default
    {"General", "EmptyQuotes", "dflt", ""},
    {"General", "dup", "dflt", "first"},   // the first key of a name wins
    {"General", "Other", "dflt", "dflt"},  // only the first section of a name is looked at
    {"General", "NoEquals line", "dflt", "dflt"},
    {"General", "NoEquals", "dflt", "dflt"},
    {"General", ";Indented", "dflt", "dflt"},  // a comment is no key
    {"General", "Indented", "dflt", "dflt"},
    {"General", "Tabbed", "dflt", "Tab Value"},
    {"General", "Inner", "dflt", "a = b"},  // the first '=' splits
    {"General", "Semi", "dflt", "value ; not a comment"},
    {"Padded Section", "key", "dflt", "in padded"},
    {"Third", "A", "dflt", "1"},
    {"", "Orphan", "dflt", "dflt"},  // lines before the first header belong to no section
    {"Empty", "x", "dflt", "dflt"},
    {"Missing", "Name", "dflt", "dflt"},
    {"General", "Missing", "dflt", "dflt"},
    {"General", "Missing", "dflt   ", "dflt"},  // the default loses its trailing blanks
    {"General", "Missing", " in  side ", " in  side"},
    {"General", "Missing", nullptr, ""},
    {"General", "", "dflt", "dflt"},  // an empty key name gives the default
};

// Runs each of its tests once per line end, against kSample written with that end. The expected
// values are the same for all three, so a lone CR has to split lines as well as LF and CRLF do.
class ProfileRead : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        path_ = folder_ / "sample.ini";
        WriteFile(path_, Join(kSample, GetParam()));
    }
    TestFolder folder_;
    std::string path_;
};

INSTANTIATE_TEST_SUITE_P(LineEnds, ProfileRead, ::testing::Values("\r\n", "\n", "\r"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // line ends need names in words. The std::string makes == compare
                             // characters instead of pointers.
                             return std::string(info.param) == "\r\n" ? "CRLF"
                                    : std::string(info.param) == "\n" ? "LF"
                                                                      : "CR";
                         });

TEST_P(ProfileRead, TableOfLookups) {
    for (const auto& c : kReadCases) {
        SCOPED_TRACE(std::string("[") + c.section + "] " + c.key);
        char buffer[256];
        // The filling has no NUL in it, so a value left without its ending NUL would show up in
        // the comparison.
        std::memset(buffer, 'X', sizeof buffer);
        uint32_t n = platform::GetPrivateProfileString(c.section, c.key, c.defaultValue, buffer,
                                                       sizeof buffer, path_.c_str());
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(n, std::strlen(c.expected));
        // The convenience form must agree with the buffer form on every row; the null default
        // becomes "", which gives the same result.
        EXPECT_EQ(platform::ProfileString(c.section, c.key, c.defaultValue ? c.defaultValue : "", path_),
                  c.expected);
    }
}

// A null section asks for the list of sections, and the key is then ignored. Both General and
// general are listed, though lookups reach only the first.
TEST_P(ProfileRead, ListsSectionNamesInFileOrderWithDuplicates) {
    char buffer[256];
    uint32_t n =
        platform::GetPrivateProfileString(nullptr, "ignored", "dflt", buffer, sizeof buffer, path_.c_str());
    // The names with their NULs take 8 + 15 + 8 + 6 + 6 = 43 characters, and the NUL that ends the
    // list is the 44th. The returned count leaves that last one out. The length is given because
    // the text holds NULs.
    const std::string expected("General\0Padded Section\0general\0Empty\0Third\0\0", 44);
    EXPECT_EQ(n, 43u);
    EXPECT_EQ(std::string(buffer, 44), expected);
}

// Both dup and DUP are listed, though a lookup finds only the first. Comments, lines without an
// equals sign and the keys of the second [general] are left out.
TEST_P(ProfileRead, ListsKeysOfTheFirstSectionOnly) {
    char buffer[512];
    uint32_t n =
        platform::GetPrivateProfileString("general", nullptr, "dflt", buffer, sizeof buffer, path_.c_str());
    const char expected[] =
        "Name\0Spaced\0Quoted\0Single\0Mixed\0Lone\0Nested\0Empty\0EmptyQuotes\0dup\0DUP\0Tabbed\0Inner\0Semi"
        "\0";
    // The array holds the NUL after Semi and the literal's own one, which ends the list; the count
    // covers the first but not the second, so it is 88 of 89.
    EXPECT_EQ(n, sizeof expected - 1);
    EXPECT_EQ(std::string(buffer, n + 1), std::string(expected, sizeof expected));
}

// The cuts Windows makes, with its exact return values.
class ProfileCut : public ::testing::Test {
protected:
    // Small enough to count by hand: section1 has three keys and one line without an equals sign,
    // section2 has blanks inside its brackets, and section3 has no keys.
    void SetUp() override {
        path_ = folder_ / "cut.ini";
        WriteFile(path_,
                  "[section1]\r\nname1=val1\r\nname2=\"val2\"\r\nname3\r\nname4=val4\r\n"
                  "[ section2 ]\r\n[section3]\r\n");
    }
    // Fills the whole buffer again before each call, so bytes from an earlier call cannot pass for
    // new ones. The size passed on may be smaller than the buffer, which lets a test look at the
    // bytes beyond it.
    uint32_t Get(const char* section, const char* key, const char* def, uint32_t size) {
        std::memset(buffer_, 'X', sizeof buffer_);
        return platform::GetPrivateProfileString(section, key, def, buffer_, size, path_.c_str());
    }
    TestFolder folder_;
    std::string path_;
    char buffer_[64];
};

// One character is kept for the NUL. A result of size - 1 does not prove a cut: size 5 returns 4
// with val1 whole, while size 4 returns 3 with only val.
TEST_F(ProfileCut, ValueCutToSizeMinusOne) {
    EXPECT_EQ(Get("section1", "name1", "default", 5), 4u);
    EXPECT_STREQ(buffer_, "val1");
    EXPECT_EQ(Get("section1", "name1", "default", 4), 3u);
    EXPECT_STREQ(buffer_, "val");
    EXPECT_EQ(Get("section1", "name1", "default", 2), 1u);
    EXPECT_STREQ(buffer_, "v");
    EXPECT_EQ(Get("section1", "name1", "default", 1), 0u);
    EXPECT_STREQ(buffer_, "");
    // Quotes go before the cut.
    EXPECT_EQ(Get("section1", "name2", "default", 4), 3u);
    EXPECT_STREQ(buffer_, "val");
    // The default is cut the same way.
    EXPECT_EQ(Get("section1", "missing", "default", 4), 3u);
    EXPECT_STREQ(buffer_, "def");
}

// With size 0 there is no room even for the NUL, so the first byte must still be the filling.
TEST_F(ProfileCut, SizeZeroOrNoBufferTouchesNothing) {
    EXPECT_EQ(Get("section1", "name1", "default", 0), 0u);
    EXPECT_EQ(buffer_[0], 'X');
    EXPECT_EQ(platform::GetPrivateProfileString("section1", "name1", "default", nullptr, 10, path_.c_str()),
              0u);
}

TEST_F(ProfileCut, KeyListSkipsLinesWithoutEquals) {
    // Three names of five characters with their NULs make 18; the 19th byte compared below is the
    // NUL that ends the list.
    EXPECT_EQ(Get("section1", nullptr, "default", sizeof buffer_), 18u);
    EXPECT_EQ(std::string(buffer_, 19), std::string("name1\0name2\0name4\0", 19));
}

// A cut list keeps size - 2 characters, leaving room for two NULs: of 16 bytes, 14 hold name1,
// name2 and the start of name4, and the result is 14.
TEST_F(ProfileCut, KeyListCutInsideTheLastNameEndsWithTwoNuls) {
    EXPECT_EQ(Get("section1", nullptr, "default", 16), 14u);
    EXPECT_EQ(std::string(buffer_, 16), std::string("name1\0name2\0na\0\0", 16));
}

TEST_F(ProfileCut, SectionListSizes) {
    // Three names of 8 characters: 27 characters with their NULs, 28 with the final one.
    EXPECT_EQ(Get(nullptr, nullptr, "default", 29), 27u);
    // The 29th byte is still the filling, so nothing is written after the final NUL.
    EXPECT_EQ(std::string(buffer_, 29), std::string("section1\0section2\0section3\0\0X", 29));
    // An exact fit counts as cut, as on Windows: the same bytes, but size - 2.
    EXPECT_EQ(Get(nullptr, nullptr, "default", 28), 26u);
    EXPECT_EQ(std::string(buffer_, 28), std::string("section1\0section2\0section3\0\0", 28));
    // 25 characters stay: twice nine for the first two names with their NULs, then the seven
    // letters of "section".
    EXPECT_EQ(Get(nullptr, nullptr, "default", 27), 25u);
    EXPECT_EQ(std::string(buffer_, 27), std::string("section1\0section2\0section\0\0", 27));
    EXPECT_EQ(Get(nullptr, nullptr, "default", 16), 14u);
    EXPECT_EQ(std::string(buffer_, 16), std::string("section1\0secti\0\0", 16));
    EXPECT_EQ(Get(nullptr, nullptr, "default", 5), 3u);
    EXPECT_EQ(std::string(buffer_, 5), std::string("sec\0\0", 5));
    // Both bytes go to the closing NULs, so no character of a name is left.
    EXPECT_EQ(Get(nullptr, nullptr, "default", 2), 0u);
    EXPECT_EQ(std::string(buffer_, 2), std::string("\0\0", 2));
    // There is no room for the pair here, so a single NUL is written; size - 2 must not be allowed
    // to wrap below zero.
    EXPECT_EQ(Get(nullptr, nullptr, "default", 1), 0u);
    EXPECT_EQ(buffer_[0], '\0');
}

// A section without keys and a missing section answer alike, so a caller cannot tell them apart by
// the key list.
TEST_F(ProfileCut, KeyListOfSectionWithoutKeysGivesTheDefault) {
    EXPECT_EQ(Get("section3", nullptr, "default", sizeof buffer_), 7u);
    EXPECT_STREQ(buffer_, "default");
    EXPECT_EQ(Get("nosuch", nullptr, "default", sizeof buffer_), 7u);
    EXPECT_STREQ(buffer_, "default");
}

// A missing file is no error: every form answers as it would for a missing key, and only
// FindProfileValue lets the caller see that nothing was found.
TEST(ProfileMissingFile, GivesDefaults) {
    TestFolder folder;
    const std::string path = folder / "none.ini";
    char buffer[32];
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(platform::GetPrivateProfileString("s", "k", "default", buffer, sizeof buffer, path.c_str()),
              7u);
    EXPECT_STREQ(buffer, "default");
    EXPECT_EQ(platform::GetPrivateProfileString("s", "k", nullptr, buffer, sizeof buffer, path.c_str()), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(platform::GetPrivateProfileInt("s", "k", 77, path.c_str()), 77u);
    EXPECT_EQ(platform::ProfileString("s", "k", "d", path), "d");
    EXPECT_FALSE(platform::FindProfileValue("s", "k", path).has_value());

    // An empty section list: one NUL, nothing after it.
    std::memset(buffer, 'X', sizeof buffer);
    // Unlike an empty key list, an empty section list does not fall back to the default.
    EXPECT_EQ(platform::GetPrivateProfileString(nullptr, nullptr, "default", buffer, 10, path.c_str()), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'X');

    // A folder, a null or an empty path read as a missing file.
    EXPECT_EQ(platform::ProfileString("s", "k", "d", folder.Path()), "d");
    EXPECT_EQ(platform::GetPrivateProfileString("s", "k", "default", buffer, sizeof buffer, nullptr), 7u);
    EXPECT_EQ(platform::GetPrivateProfileString("s", "k", "default", buffer, sizeof buffer, ""), 7u);
}

// A backslash is an ordinary character in a Linux file name, so without the change to slashes this
// path would name a file that does not exist.
TEST(ProfilePath, BackslashMeansSlash) {
    TestFolder folder;
    ASSERT_EQ(mkdir((folder / "DeviceInfo").c_str(), 0700), 0);
    WriteFile(folder / "DeviceInfo/Fusewright.ini", "[OPTION]\r\nBODY_NAME=ZT100\r\n");
    const std::string windowsPath = folder.Path() + "\\DeviceInfo\\Fusewright.ini";
    EXPECT_EQ(platform::ProfileString("OPTION", "BODY_NAME", "", windowsPath), "ZT100");
}

// If the mark were kept as text, the first line would not begin with a bracket and the section
// First would be lost.
TEST(ProfileEncoding, Utf8ByteOrderMarkIsSkipped) {
    TestFolder folder;
    WriteFile(folder / "bom.ini", "\xEF\xBB\xBF[First]\r\nkey=value\r\n");
    EXPECT_EQ(platform::ProfileString("First", "key", "", folder / "bom.ini"), "value");
}

// A key that is present but empty gives an optional holding "", which differs from an optional
// holding nothing. Quotes are taken off here too, and the blanks inside them stay.
TEST(ProfileValue, FindTellsMissingFromEmpty) {
    TestFolder folder;
    WriteFile(folder / "v.ini", "[s]\nempty=\nquoted=\"  x  \"\n");
    EXPECT_EQ(platform::FindProfileValue("s", "empty", folder / "v.ini"), std::string());
    EXPECT_EQ(platform::FindProfileValue("s", "quoted", folder / "v.ini"), std::string("  x  "));
    EXPECT_FALSE(platform::FindProfileValue("s", "missing", folder / "v.ini").has_value());
}

// The result is a string of its own length, so the limits of the caller's buffer tested above do
// not apply.
TEST(ProfileValue, ConvenienceFormIsNotCut) {
    TestFolder folder;
    const std::string longValue(5000, 'v');
    WriteFile(folder / "long.ini", "[s]\nk=" + longValue + "\n");
    EXPECT_EQ(platform::ProfileString("s", "k", "", folder / "long.ini"), longValue);
}

// The default is signed and the result unsigned, so a negative default comes back as its 32-bit
// pattern: -5 becomes 0xFFFFFFFB.
struct IntCase {
    const char* value;  // nullptr: the key is missing
    int defaultValue;
    uint32_t expected;
};

// Digits are read up to the first other character and the sign is applied in 32 bits: 4294967297
// is 2^32 + 1 and wraps to 1, so with a minus it gives 0xFFFFFFFF.
const IntCase kIntCases[] = {
    {"0", 5, 0u},
    {"1", -1, 1u},
    {"42", 0, 42u},
    {"007", 0, 7u},
    {"+1", -1, 1u},
    {"-1", 1, 0xFFFFFFFFu},
    {"-2", 0, 0xFFFFFFFEu},
    {"12abc", 0, 12u},
    {"abc", 99, 0u},  // no digits: 0, not the default
    {"B4294967297", -1, 0u},
    {"42A94967297", -1, 42u},
    {"   7   ", 0, 7u},  // the value is trimmed
    {"\"15\"", 0, 15u},  // and loses its quotes
    {"- 5", 0, 0u},
    {"0x10", 0, 0u},  // decimal only
    {"2147483647", 0, 2147483647u},
    {"2147483648", 0, 0x80000000u},
    {"4294967295", 0, 0xFFFFFFFFu},
    {"4294967296", -1, 0u},  // the digits wrap in 32 bits
    {"4294967297", -1, 1u},
    {"-4294967297", 1, 0xFFFFFFFFu},
    {"000000000000000000000000000001", 5, 0u},  // only the first 29 characters count
    {"", 55, 55u},                              // an empty value gives the default
    {nullptr, 66, 66u},
    {nullptr, -5, 0xFFFFFFFBu},
};

TEST(ProfileInt, TableOfValues) {
    TestFolder folder;
    const std::string path = folder / "int.ini";
    for (const auto& c : kIntCases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        // Every case rewrites the same path, so an answer kept from the case before would show as
        // a wrong number. A null value leaves the key out, while "" writes the key with nothing
        // after the equals sign; both give the default.
        WriteFile(path, c.value ? std::string("[Test]\r\nProfileInt=") + c.value + "\r\n" : "[Test]\r\n");
        EXPECT_EQ(platform::GetPrivateProfileInt("Test", "ProfileInt", c.defaultValue, path.c_str()),
                  c.expected);
        // The number reader must find section and key without regard to case, as the text lookups
        // do.
        EXPECT_EQ(platform::GetPrivateProfileInt("TEST", "profileint", c.defaultValue, path.c_str()),
                  c.expected);
    }
}

}  // namespace
