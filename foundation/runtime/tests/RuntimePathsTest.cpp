/*
 * Tests the runtime's text, path, folder and packed-list helpers with Google Test, by comparing
 * their results with fixed expectations. The text and path tests mostly loop over tables of
 * inputs, while the folder tests build a real tree under the private temp folder and look at what
 * is left on disk. The folder tests share a fixture that creates a tree named after the running
 * test and removes it afterwards. One of them also talks to a hook through file-level globals: it
 * must fill in the globals, install the hook, run the removal and then clear the hook, in that
 * order.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/runtime/PackedStringList.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "foundation/runtime/RuntimePaths.h"
#include "foundation/runtime/RuntimeText.h"
#include "platform/Module.h"
#include "platform/TempDir.h"
#include "platform/TextFile.h"
#include "platform/base/ScopedFd.h"
#include "platform/testing/Files.h"
#include "platform/testing/SaveFaults.h"

namespace rt = foundation::rt;

namespace {

// The 32-bit result is unsigned, so a negative number is expected as its bit pattern: "-1" is
// 0xFFFFFFFF in int32 but -1 in int64.
struct NumberCase {
    const char* text;
    uint32_t int32;
    int64_t int64;
};

// Words such as "TRUE" and "yes" count as 1 in the 32-bit parser alone; the 64-bit one finds no
// digits in them and gives 0. Both accept a hex prefix in either case, skip leading blanks and
// stop at the first character that is no digit, so "123abc" is 123. A null text gives 0.
TEST(RuntimeTextTest, ParsesNumbersAndWords) {
    const NumberCase cases[] = {
        {nullptr, 0, 0},
        {"", 0, 0},
        {"TRUE", 1, 0},
        {"yes", 1, 0},
        {"False", 0, 0},
        {"0x1F", 0x1F, 0x1F},
        {"0Xffffffff", 0xFFFFFFFF, 0xFFFFFFFF},
        {"123abc", 123, 123},
        {"-1", 0xFFFFFFFF, -1},
        {"99999999999", 0xFFFFFFFF, 99999999999},  // 32 bits saturate as on Windows
        {" \t42", 42, 42},
        {"0x123456789abcdef0", 0xFFFFFFFF, 0x123456789abcdef0},
        {"-9223372036854775808", 0xFFFFFFFF, INT64_MIN},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(rt::ParseInt32Text(c.text), c.int32);
        EXPECT_EQ(rt::ParseInt64Text(c.text), c.int64);
    }
}

// The width counts digits and not the "0x" prefix, so 255 at width 4 is "0x00ff". Hex is filled
// with zeros and carries the prefix; the other radixes are filled with blanks and carry none, so 5
// in radix 2 at width 8 is five blanks and "101".
TEST(RuntimeTextTest, FormatsInt64InRadixAndWidth) {
    struct Case {
        uint64_t value;
        int width;
        int radix;
        const char* expected;
    };
    const Case cases[] = {
        {255, 4, 16, "0x00ff"},
        {255, 4, 1, "0x00ff"},  // an invalid radix means 16
        {255, 0, 10, "255"},
        {255, 5, 10, "  255"},
        {123456, 3, 10, "456"},  // a longer result keeps its last digits
        {5, 8, 2, "     101"},
        {35, 0, 36, "z"},
        {0xABCDEF, 200, 16, "0xabcdef"},  // a width beyond 120 counts as 0
        {UINT64_MAX, 0, 16, "0xffffffffffffffff"},
    };
    for (const Case& c : cases) {
        char buffer[rt::kInt64TextSize];
        EXPECT_STREQ(rt::Int64ToText(c.value, buffer, sizeof(buffer), c.width, c.radix), c.expected)
            << c.value << " width " << c.width << " radix " << c.radix;
    }
    // Room for four characters and the terminator. A short buffer loses the end of the text,
    // "0x1234" becoming "0x12", whereas a narrow width drops the leading digits.
    char small[5];
    EXPECT_STREQ(rt::Int64ToText(0x1234, small, sizeof(small), 0, 16), "0x12");
}

TEST(RuntimeTextTest, TokensAndFields) {
    // A writable array, since the token functions take a char** and so can't be given a string
    // literal.
    char text[] = "a,b;c";
    char* cursor = text;
    // Each call moves the cursor past the token it returns. "c" has no separator after it, so
    // taking it sets the cursor to null, and a further call on the null cursor returns null. A
    // loop can therefore run until it gets null.
    EXPECT_STREQ(rt::TakeToken(&cursor, ','), "a");
    EXPECT_STREQ(rt::TakeTokenAny(&cursor), "b");
    EXPECT_STREQ(rt::TakeTokenAny(&cursor), "c");
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(rt::TakeTokenAny(&cursor), nullptr);

    // NextField works on const text and returns a start and a length, so a field isn't terminated
    // and must be read with its length. Blanks around a field are trimmed and empty fields are
    // skipped: the second call passes over the gap in ",," and finds "two", and the blanks after
    // the last comma count as no field.
    const char* fields = "  one ,, two\t,  ";
    unsigned length = 0;
    const char* start = rt::NextField(&fields, ',', &length);
    EXPECT_EQ(std::string(start, length), "one");
    start = rt::NextField(&fields, ',', &length);
    EXPECT_EQ(std::string(start, length), "two");
    EXPECT_EQ(rt::NextField(&fields, ',', &length), nullptr);

    // Indexes start at 0 and -1 means not found. The last argument asks for a case-sensitive
    // match, so "green" finds "Green" with false but not with true.
    EXPECT_EQ(rt::FindWordIndex("red, Green ,blue", "green", ',', false), 1);
    EXPECT_EQ(rt::FindWordIndex("red, Green ,blue", "green", ',', true), -1);
    EXPECT_EQ(rt::FindWordIndexAny("a;b|c", "c", ";|", true), 2);
    EXPECT_EQ(rt::FindWordIndexAny(" a;b ", "a;b", nullptr, true), 0);  // no separators: the whole list
    // Whole words are compared: "ab" is a mere beginning of "abc" and is passed over, which gives
    // index 1.
    EXPECT_EQ(rt::FindWordIndex("ab,abc", "abc", ',', true), 1);
}

// The lookups answer 0 for a character they don't know, and brackets are matched in both
// directions.
TEST(RuntimeTextTest, CharacterTables) {
    EXPECT_EQ(rt::FindMatchingBracket('{'), '}');
    EXPECT_EQ(rt::FindMatchingBracket('>'), '<');
    EXPECT_EQ(rt::FindMatchingBracket('x'), 0);
    EXPECT_EQ(rt::HexDigitValue('F'), 15);
    EXPECT_EQ(rt::HexDigitValue('g'), 0);
    EXPECT_EQ(rt::EscapeLetterValue('n'), '\n');
    EXPECT_EQ(rt::EscapeLetterValue('q'), 0);
    EXPECT_TRUE(rt::EndsWith("file.bin", ".bin"));
    EXPECT_FALSE(rt::EndsWith("bin", ".bin"));
    EXPECT_TRUE(rt::StartsWith("file.bin", "file"));
    // A default-constructed GUID is the null one. Changing its very last byte shows that the check
    // reads to the end of the structure.
    foundation::GUID id;
    EXPECT_TRUE(rt::IsNullGuid(id));
    id.Data4[7] = 1;
    EXPECT_FALSE(rt::IsNullGuid(id));
}

// One format is applied to four integer types, and the value's type sets how many bits are
// printed. -5 as a 32-bit value is FFFFFFFB in hex and 4294967291 as unsigned, while 4000000000
// read as signed 32 bits is 4000000000 - 4294967296 = -294967296. A null or empty format prints
// the plain number. A format without exactly one acceptable integer conversion gives an empty
// text.
TEST(RuntimeTextTest, FormatsNumbersIntoAFixedBuffer) {
    struct Case {
        const char* format;
        const char* int32;   // of -5
        const char* uint32;  // of 4000000000
        const char* int64;   // of -5000000000
        const char* uint64;  // of 18446744073709551615
    };
    const Case cases[] = {
        {nullptr, "-5", "4000000000", "-5000000000", "18446744073709551615"},
        {"", "-5", "4000000000", "-5000000000", "18446744073709551615"},
        // A stored format may carry the Windows modifier "I64": it is replaced by the value's own
        // modifier before the C library sees the format (glibc would read "I" as a flag and pad);
        // the conversion decides the sign.
        {"%I64d", "-5", "-294967296", "-5000000000", "-1"},
        {"<%08X>", "<FFFFFFFB>", "<EE6B2800>", "<FFFFFFFED5FA0E00>", "<FFFFFFFFFFFFFFFF>"},
        {"%%%lu%%", "%4294967291%", "%4000000000%", "%18446744068709551616%", "%18446744073709551615%"},
        {"%d %d", "", "", "", ""},  // more than one conversion
        {"%s", "", "", "", ""},
        {"%*d", "", "", "", ""},
        {"%999d", "", "", "", ""},
        {"plain", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format != nullptr ? c.format : "(null)");
        // The longest expected text has 20 digits and two percent signs, so nothing is cut in this
        // loop. The buffer is reused, so each result is compared before the next call overwrites
        // it.
        char buffer[40];
        EXPECT_STREQ(rt::FormatNumber(buffer, sizeof(buffer), int32_t{-5}, c.format), c.int32);
        EXPECT_STREQ(rt::FormatNumber(buffer, sizeof(buffer), uint32_t{4000000000u}, c.format), c.uint32);
        EXPECT_STREQ(rt::FormatNumber(buffer, sizeof(buffer), int64_t{-5000000000}, c.format), c.int64);
        EXPECT_STREQ(rt::FormatNumber(buffer, sizeof(buffer), UINT64_MAX, c.format), c.uint64);
    }
    // The format may be left out. Three characters and the terminator fit, so the number loses its
    // last digits.
    char small[4];
    EXPECT_STREQ(rt::FormatNumber(small, sizeof(small), int32_t{123456}), "123");
}

TEST(RuntimeTextTest, DuplicatesAndFills) {
    // The second argument decides what an empty text gives: null with true, an allocated empty
    // string with false, as the first round of the loop below expects. A null text gives null.
    EXPECT_EQ(rt::DuplicateText(nullptr, false), nullptr);
    EXPECT_EQ(rt::DuplicateText("", true), nullptr);
    for (const std::string& text : {std::string(), std::string("abc"), std::string(300, 'x')}) {
        char* copy = rt::DuplicateText(text.c_str(), false);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy, text);
        // The copy belongs to the caller and is released with free, not delete.
        std::free(copy);
    }

    // The fill starts at the second byte and covers four, so the outer values 1 and 6 act as
    // guards that show a write past either end.
    uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(rt::FillBytes(bytes + 1, 0xAB, 4), bytes + 1);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{1, 0xAB, 0xAB, 0xAB, 0xAB, 6}));
    // The count is in words, not bytes: 3 fills six bytes and leaves the fourth word at 0.
    uint16_t words[4] = {};
    EXPECT_EQ(rt::FillWords(words, 0x1234, 3), words);
    EXPECT_EQ(std::vector<uint16_t>(words, words + 4), (std::vector<uint16_t>{0x1234, 0x1234, 0x1234, 0}));
}

// Both kinds of slash separate parts. The title drops just the last extension, so "file.tar.gz"
// gives "file.tar", and the extension comes without its dot. A dot in a folder name is no
// extension, as "/dir.d/name" shows. The folder comes without its final separator, which leaves an
// empty text for "/file".
TEST(RuntimePathsTest, NameParts) {
    struct Case {
        const char* path;
        const char* name;
        const char* title;
        const char* folder;
        const char* extension;
    };
    const Case cases[] = {
        {"/a/b/file.tar.gz", "file.tar.gz", "file.tar", "/a/b", "gz"},
        {"a\\b\\file.bin", "file.bin", "file", "a\\b", "bin"},
        {"/file", "file", "file", "", ""},
        {"name", "name", "name", "", ""},
        {"/dir.d/name", "name", "name", "/dir.d", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(rt::FindFileName(c.path), c.name);
        EXPECT_EQ(rt::GetFileTitle(c.path), c.title);
        EXPECT_EQ(rt::GetFolderPart(c.path), c.folder);
        EXPECT_STREQ(rt::FindFileExtension(c.path), c.extension);
        // Filled beforehand, so that a path without an extension has to clear the buffer for the
        // check to pass.
        char buffer[8] = "junk";
        EXPECT_STREQ(rt::FindFileExtension(c.path, buffer, sizeof(buffer)), c.extension);
        EXPECT_STREQ(buffer, c.extension);
    }
    // The returned text is the whole extension even where the buffer is too small; the buffer gets
    // what fits, here two characters and the terminator.
    char two[3];
    EXPECT_STREQ(rt::FindFileExtension("a.json", two, sizeof(two)), "json");
    EXPECT_STREQ(two, "js");
    EXPECT_EQ(rt::GetFirstPathComponent("dev\\sub/x"), "dev");
}

// The new extension may come with or without its dot. An empty one removes the old extension
// together with its dot, and a path whose only dot is in a folder name gets the extension added.
TEST(RuntimePathsTest, ChangeExtension) {
    struct Case {
        const char* path;
        const char* ext;
        const char* expected;
    };
    const Case cases[] = {
        {"/a/file.bin", "hex", "/a/file.hex"},
        {"/a/file.bin", ".hex", "/a/file.hex"},
        {"/a/file.bin", "", "/a/file"},
        {"/a.d/file", "txt", "/a.d/file.txt"},
    };
    for (const Case& c : cases) {
        // ChangeExtension edits the string in place, so each row starts from its own copy.
        C_CLString path(c.path);
        rt::ChangeExtension(path, c.ext);
        EXPECT_EQ(path, c.expected) << c.path << " + " << c.ext;
    }
}

TEST(RuntimePathsTest, FullAndRelativePaths) {
    // The path is resolved as text: "." is dropped, "b/.." cancels out and the backslash becomes a
    // slash. A final slash is kept. An empty path stays empty and doesn't turn into the current
    // folder.
    EXPECT_EQ(rt::GetFullPath("/a/./b/../c\\d"), "/a/c/d");
    EXPECT_EQ(rt::GetFullPath("/a/b/"), "/a/b/");
    EXPECT_EQ(rt::GetFullPath(""), "");
    EXPECT_EQ(rt::GetFullPath("x"), rt::GetCurrentFolder() + "/x");

    // The first argument is a folder with or without a final slash, so from "/base/x" one ".."
    // leads to "/base". Results below the base start with "./", and an empty target stays empty.
    EXPECT_EQ(rt::MakeRelativePathTo("/base", "/base/sub/file"), "./sub/file");
    EXPECT_EQ(rt::MakeRelativePathTo("/base/", "/base/file"), "./file");
    EXPECT_EQ(rt::MakeRelativePathTo("/base/x", "/base/y/"), "../y/");
    EXPECT_EQ(rt::MakeRelativePathTo("/base", ""), "");

    EXPECT_TRUE(rt::IsDotRelativePath(".\\x"));
    EXPECT_TRUE(rt::IsDotRelativePath("../x"));
    // A dot counts as relative when a separator follows it, or follows a second dot; ".x" is
    // merely a name that begins with a dot.
    EXPECT_FALSE(rt::IsDotRelativePath(".x"));
}

// Relative paths are resolved against "/work/proj": with kNormalizeKeepFull, "..\other\f.bin" goes
// up from proj to "/work/other/f.bin". Without that flag the result stays relative to the base, as
// "./f.bin". URLs and paths that start with two backslashes come back unchanged, even where they
// hold "..".
TEST(RuntimePathsTest, NormalizePath) {
    struct Case {
        const char* path;
        unsigned flags;
        const char* expected;
    };
    const Case cases[] = {
        {"..\\other\\f.bin", rt::kNormalizeKeepFull, "/work/other/f.bin"},
        {".\\f.bin", 0, "./f.bin"},
        {"/abs/f.bin", rt::kNormalizeKeepFull, "/abs/f.bin"},  // rooted paths keep their root
        {"./sub/f.bin", rt::kNormalizeKeepFull | rt::kNormalizeBackslash, "\\work\\proj\\sub\\f.bin"},
        {"http://host/a/../b", 0, "http://host/a/../b"},
        {"\\\\server\\share", 0, "\\\\server\\share"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        C_CLString path(c.path);
        rt::NormalizePath(path, "/work/proj", c.flags);
        EXPECT_EQ(path, c.expected) << c.path;
    }
}

TEST(RuntimePathsTest, PrefixComparisonAndStripping) {
    // Case and the kind of slash are ignored within the first six characters, "C/Dir\" against
    // "c\dir/"; the seventh differs but isn't compared. A length of -1 compares without such a
    // limit, and a length of 0 matches whatever the texts are.
    EXPECT_EQ(rt::ComparePathPrefix("C/Dir\\x", "c\\dir/y", 6), 0);
    EXPECT_NE(rt::ComparePathPrefix("abc", "abd", -1), 0);
    EXPECT_EQ(rt::ComparePathPrefix("abc", "xyz", 0), 0);
    const char empty[1] = "";
    EXPECT_NE(rt::ComparePathPrefix(empty, "", -1), 0);  // an empty text never matches
    EXPECT_NE(rt::ComparePathPrefix(nullptr, "a", -1), 0);

    // The separator after the prefix is removed as well, which leaves "file" and not "/file".
    C_CLString path("/Work/Proj/file");
    EXPECT_TRUE(rt::StripPathPrefix(path, "/work\\proj"));
    EXPECT_EQ(path, "file");
    // "/work/proj" is also how "/work/project" begins, but the prefix must end at a folder
    // boundary. On a failure the path stays as it was.
    C_CLString partial("/work/project/file");
    EXPECT_FALSE(rt::StripPathPrefix(partial, "/work/proj"));
    EXPECT_EQ(partial, "/work/project/file");
}

// Folders in the middle give way to "..." until the path fits the limit. The 29 characters of
// "/home/user/docs/deep/file.txt" become 23 under a limit of 24; under 20 "deep" goes too, giving
// 18; under 12 the bare name is left. The server path keeps its server and share and comes to
// exactly 24, so a length equal to the limit fits. A name that is itself too long is kept whole or
// dropped, as keepName says.
TEST(RuntimePathsTest, CompactPath) {
    struct Case {
        const char* path;
        int max;
        bool keepName;
        const char* expected;
    };
    const Case cases[] = {
        {"/a/b/c.txt", 20, true, "/a/b/c.txt"},
        {"/home/user/docs/deep/file.txt", 24, true, "/home/.../deep/file.txt"},
        {"/home/user/docs/deep/file.txt", 20, true, "/home/.../file.txt"},
        {"/home/user/docs/deep/file.txt", 12, true, "file.txt"},
        {"/home/user/a-very-long-name.txt", 10, true, "a-very-long-name.txt"},
        {"/home/user/a-very-long-name.txt", 10, false, ""},
        {"\\\\server\\share\\dir\\sub\\f.bin", 24, true, "\\\\server\\share\\...\\f.bin"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // The path is shortened in place, so it is first copied to a buffer that can hold any row
        // of the table.
        std::strcpy(buffer, c.path);
        rt::CompactPath(buffer, c.max, c.keepName);
        EXPECT_STREQ(buffer, c.expected) << c.path << " in " << c.max;
        // The limit may be passed by a kept file name alone, so the bound is the larger of the
        // limit and the name's length.
        EXPECT_LE(std::strlen(buffer), std::max<size_t>(c.max, std::strlen(rt::FindFileName(c.path))));
    }
}

TEST(RuntimePathsTest, TempPathsLiveInThePrivateFolder) {
    const C_CLString folder = rt::GetTempFolderPath();
    // PrivateTempDir ends in a slash and GetTempFolderPath doesn't, hence the slash added here.
    EXPECT_EQ(folder + "/", platform::PrivateTempDir().c_str());
    EXPECT_EQ(rt::GetTempFolderPath("x"), folder + "/x");
    const C_CLString a = rt::MakeTempFilePath("sub");
    const C_CLString b = rt::MakeTempFilePath(nullptr);
    EXPECT_TRUE(rt::StartsWith(a.c_str(), (folder + "/sub/{").c_str())) << a;
    EXPECT_TRUE(rt::EndsWith(a.c_str(), "}.temp")) << a;
    // The parts after the folder are one separator, 38 characters of name including the braces,
    // and the five of ".temp". A null sub-folder adds no level.
    EXPECT_EQ(b.size(), folder.size() + 1 + 38 + 5) << b;
}

TEST(RuntimePathsTest, ModuleAndSystemFolders) {
    EXPECT_EQ(std::string(rt::GetModuleFilePath(nullptr).c_str()), platform::ProgramPath());
    void* program = dlopen(nullptr, RTLD_LAZY);
    EXPECT_EQ(std::string(rt::GetModuleFilePath(program).c_str()), platform::ProgramPath());
    dlclose(program);
    // RTLD_NOLOAD gives a handle only if the library is already loaded, and loads nothing. The
    // handle still counts as a reference, so it needs its own dlclose.
    void* library = dlopen("libstdc++.so.6", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    // Both texts are taken while the handle is open and copied into strings, so they can be
    // checked after dlclose.
    const std::string path = rt::GetModuleFilePath(library).c_str();
    const std::string folder = rt::GetModuleFolderPath(library).c_str();
    dlclose(library);
    // Stops the test here if there is no folder, because front() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(path, folder + "/libstdc++.so.6");
    EXPECT_EQ(folder.front(), '/');

    const std::string system = rt::GetSystemFolder().c_str();
    EXPECT_TRUE(rt::PathExists((system + "/libc.so.6").c_str())) << system;
    EXPECT_EQ(rt::GetWindowsFolder(), "/usr");
}

TEST(PackedStringListTest, EditsKeepItemsAndSeparatorsInStep) {
    // Each item is followed by the separator, the last one too, so the number of separators equals
    // the number of items, and an empty item shows as two separators in a row.
    foundation::CPackedStringList list(';', 16);
    ASSERT_TRUE(list.Insert(0, "b"));
    ASSERT_TRUE(list.Insert(0, "a"));
    // Inserting at Count() appends. The list is then a, b, b, and the empty item put at index 2
    // moves the last "b" to index 3.
    ASSERT_TRUE(list.Insert(list.Count(), "b"));
    ASSERT_TRUE(list.Insert(2, ""));
    EXPECT_STREQ(list.Text(), "a;b;;b;");
    EXPECT_EQ(list.Capacity(), 16u);
    // With four items, 4 would be the last valid place to insert; 5 would leave a gap and is
    // refused.
    EXPECT_FALSE(list.Insert(5, "x"));
    EXPECT_FALSE(list.Insert(0, "x;y"));  // would split into two items
    EXPECT_EQ(list.Find("b"), 1);
    EXPECT_EQ(list.Find("b", 2), 3);
    EXPECT_EQ(list.Find("c"), -1);

    // The new item has 18 characters in place of none, so the text grows from 7 to 25 characters
    // and no longer fits a capacity of 16.
    EXPECT_TRUE(list.Replace(2, "a longer item here"));
    EXPECT_EQ(list.Capacity(), 32u);
    uint32_t offset = 0;
    uint32_t length = 0;
    // Items aren't terminated inside the text, so GetItem reports where one starts and how long it
    // is. Item 3 starts at 2 + 2 + 19 = 23, behind the three items before it and their separators.
    ASSERT_TRUE(list.GetItem(3, &offset, &length));
    EXPECT_EQ(std::string(list.Text() + offset, length), "b");
    char small[4];
    // The result is the item's full length, not the number of characters copied, so a caller can
    // tell that the text was cut.
    EXPECT_EQ(list.CopyItem(2, small, sizeof(small)), 18u);
    EXPECT_STREQ(small, "a l");

    EXPECT_FALSE(list.SetSeparator(' '));  // an item holds a blank
    EXPECT_TRUE(list.SetSeparator('|'));
    EXPECT_STREQ(list.Text(), "a|b|a longer item here|b|");
    // Given true, the call removes one of the two "b" items; the next call, without it, removes
    // the one that is left. Each returns how many it removed.
    EXPECT_EQ(list.RemoveAll("b", true), 1);
    EXPECT_EQ(list.RemoveAll("b"), 1);
    EXPECT_STREQ(list.Text(), "a|a longer item here|");
    EXPECT_TRUE(list.Remove(0));
    // One item is left, at index 0, so index 1 is out of range.
    EXPECT_FALSE(list.Remove(1));
    // The copy has its own text: clearing the original leaves it unchanged.
    foundation::CPackedStringList copy = list;
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_STREQ(list.Text(), "");
    EXPECT_STREQ(copy.Text(), "a longer item here|");
}

// The link SwapVictimForALink puts in the place of the folder "victim", and where that folder goes.
std::string g_linkTarget;
std::string g_victimAside;
// True once both the move and the link have succeeded. The test checks it, since a removal that
// never met the swap would prove nothing.
bool g_swapped = false;

// At the look at the folder "victim": moves it to g_victimAside and puts in its place a link to
// g_linkTarget. Once.
void SwapVictimForALink(int folderFd, const char* name) {
    // Other folder names leave the hook in place, so it goes on waiting until "victim" is looked
    // at.
    if (std::strcmp(name, "victim") != 0)
        return;
    platform::SetFolderLookedHook(nullptr);
    // The folder has to be moved first, because symlinkat fails where the name is still taken.
    // Both calls name the entry relative to the open parent folder.
    g_swapped = renameat(folderFd, name, AT_FDCWD, g_victimAside.c_str()) == 0 &&
                symlinkat(g_linkTarget.c_str(), folderFd, name) == 0;
    EXPECT_TRUE(g_swapped) << std::strerror(errno);
}

// The two removals of a folder's tree, and whether the folder given stays.
const struct Removal {
    const char* what;
    bool (*remove)(const char* path);
    bool treeStays;
} kRemovals[] = {
    {"DeleteFolderTree", rt::DeleteFolderTree, false},
    {"EmptyFolder", rt::EmptyFolder, true},
};

// Gives each test its own tree, named after the test, so that tests don't meet in the same folder.
// Link targets go in a sibling folder ending in "-outside", out of reach of a removal that stays
// inside the tree.
class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = platform::PrivateTempDir() + "folders-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The path mixes in backslashes and ends in blanks on purpose: the folders must come out
        // as "a" and "b" below the root, which CreateAndTestFolders confirms.
        ASSERT_TRUE(rt::CreateFolderPath((root_ + "\\a\\b  ").c_str()));
    }
    // Uses the standard library because the runtime's own removals leave dot entries behind.
    // remove_all deletes a link without following it and accepts a path that doesn't exist, so
    // tests that make no outside folder need no special case.
    void TearDown() override {
        std::filesystem::remove_all(root_);
        std::filesystem::remove_all(root_ + "-outside");
    }

    // The stream is a temporary that closes at the end of the statement, so the four bytes are in
    // the file when this returns.
    static void Write(const std::string& path) { std::ofstream(path) << "data"; }

    std::string root_;
};

TEST_F(RuntimeFolderTest, ReadOnlyAttributeAndFileTimes) {
    const std::string file = root_ + "/file";
    Write(file);
    // Sets the mode outright, so the expectations don't depend on the process's umask.
    ASSERT_EQ(chmod(file.c_str(), 0664), 0);
    EXPECT_EQ(rt::GetFileAttributes(file.c_str()), 0u);
    // The second argument lists attributes to clear and the third those to set. Setting read-only
    // takes away every write bit, 0664 becoming 0444. Clearing it returns the owner's alone, so
    // the result is 0644 and the group's write bit is not restored.
    EXPECT_TRUE(rt::ChangeFileAttributes(file.c_str(), 0, rt::kFileAttributeReadOnly));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(rt::GetFileAttributes(file.c_str()), rt::kFileAttributeReadOnly);
    EXPECT_TRUE(rt::ChangeFileAttributes(file.c_str(), rt::kFileAttributeReadOnly, 0));
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(rt::ChangeFileAttributes((root_ + "/missing").c_str(), 0, rt::kFileAttributeReadOnly));
    Write(root_ + "/.dot");
    // A leading dot in the name is what makes a file hidden.
    EXPECT_EQ(rt::GetFileAttributes((root_ + "\\.dot").c_str()), rt::kFileAttributeHidden);

    // Access and write times set here; each comes back as local calendar time.
    const time_t accessed = 1600000000;
    const time_t written = 1500000000;
    // utimensat takes the access time first and the write time second. The 250000000 nanoseconds
    // come back as 250 milliseconds.
    const struct timespec times[2] = {{accessed, 250000000}, {written, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // Expected values go through the same local time zone as the results, so the test holds in
    // whatever zone it runs.
    auto local = [](time_t t) {
        struct tm parts {};
        localtime_r(&t, &parts);
        return parts;
    };
    platform::SystemTime created, access, write;
    ASSERT_TRUE(rt::GetFileTimes(file.c_str(), &created, &access, &write));
    EXPECT_EQ(access.wYear, local(accessed).tm_year + 1900);
    EXPECT_EQ(access.wHour, local(accessed).tm_hour);
    EXPECT_EQ(access.wMilliseconds, 250);
    EXPECT_EQ(write.wDay, local(written).tm_mday);
    EXPECT_EQ(write.wMinute, local(written).tm_min);
    // The creation time can't be set through utimensat, so the test just checks that it was filled
    // in.
    EXPECT_NE(created.wYear, 0);
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    platform::SystemTime byHandle;
    // The form for an open file takes null for times that aren't wanted.
    EXPECT_TRUE(rt::GetFileTimes(fd, nullptr, nullptr, &byHandle));
    close(fd);
    EXPECT_EQ(byHandle.wSecond, write.wSecond);
    EXPECT_EQ(byHandle.wDay, write.wDay);
    // write still holds the times read earlier, so a year of 0 shows that a failed call clears its
    // outputs.
    EXPECT_FALSE(rt::GetFileTimes((root_ + "/missing").c_str(), &created, nullptr, &write));
    EXPECT_EQ(write.wYear, 0) << "zeroed first";
}

// Where a filter refuses statx (some container runtimes' answer ENOSYS or EPERM), both forms give
// the times the file system reports, the creation time being the last write, as where no birth
// time is kept; a missing file still fails with its error.
TEST_F(RuntimeFolderTest, FileTimesWhereStatxIsRefused) {
    const std::string file = root_ + "/file";
    Write(file);
    const time_t accessed = 1600000000;
    const time_t written = 1500000000;
    const struct timespec times[2] = {{accessed, 250000000}, {written, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    auto local = [](time_t t, uint16_t milliseconds) {
        struct tm parts {};
        localtime_r(&t, &parts);
        return platform::SystemTimeFromTm(parts, milliseconds);
    };
    constexpr uint32_t kEveryField = 0xFF;
    for (const int error : {ENOSYS, EPERM}) {
        SCOPED_TRACE(std::strerror(error));
        const int code = fwtest::ExitCodeWhereStatxIsRefused(error, [&] {
            platform::SystemTime created, access, write;
            EXPECT_TRUE(rt::GetFileTimes(file.c_str(), &created, &access, &write));
            EXPECT_EQ(foundation::CompareSystemTimes(access, local(accessed, 250), kEveryField), 0);
            EXPECT_EQ(foundation::CompareSystemTimes(write, local(written, 0), kEveryField), 0);
            // The creation time must equal the write time and not the access time, which was set
            // to a different moment for this reason.
            EXPECT_EQ(foundation::CompareSystemTimes(created, local(written, 0), kEveryField), 0);
            const base::ScopedFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
            platform::SystemTime byHandle;
            EXPECT_TRUE(rt::GetFileTimes(fd.Get(), &byHandle, nullptr, nullptr));
            EXPECT_EQ(foundation::CompareSystemTimes(byHandle, local(written, 0), kEveryField), 0);
            EXPECT_FALSE(rt::GetFileTimes((root_ + "/missing").c_str(), &created, nullptr, nullptr));
            // The error must be the missing file's own, not the ENOSYS or EPERM with which statx
            // was refused.
            EXPECT_EQ(foundation::GetThreadLastError(), static_cast<uint32_t>(ENOENT));
            return 0;
        });
        // Comes before the comparison with 0, so that a host where the filter can't be installed
        // skips the test and doesn't fail it.
        if (code == fwtest::kNoStatxFilter)
            GTEST_SKIP() << "no seccomp filter can be installed here";
        EXPECT_EQ(code, 0);
    }
}

TEST_F(RuntimeFolderTest, CreateAndTestFolders) {
    EXPECT_TRUE(rt::FolderExists((root_ + "/a/b").c_str()));
    EXPECT_TRUE(rt::CreateFolder((root_ + "/a").c_str()));  // already there
    Write(root_ + "/file");
    EXPECT_FALSE(rt::CreateFolder((root_ + "/file").c_str()));  // a file is in the way
    EXPECT_FALSE(rt::FolderExists((root_ + "/file").c_str()));
    EXPECT_TRUE(rt::PathExists((root_ + "\\file").c_str()));
    EXPECT_FALSE(rt::PathExists(""));
    // Validity concerns the form of the path, so one that leads to nothing is still valid, unlike
    // for PathExists.
    EXPECT_TRUE(rt::IsValidPath((root_ + "/missing").c_str()));
    EXPECT_TRUE(rt::IsValidFileName("ok.bin"));
    EXPECT_FALSE(rt::IsValidFileName("a?b"));
    EXPECT_FALSE(rt::IsValidFileName(""));
    // Cuts the four bytes that Write stored down to none. A missing file is an error and isn't
    // created.
    EXPECT_TRUE(rt::TruncateFile((root_ + "/file").c_str()));
    struct stat st {};
    ASSERT_EQ(stat((root_ + "/file").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_FALSE(rt::TruncateFile((root_ + "/missing").c_str()));
}

TEST_F(RuntimeFolderTest, DeleteFolderTreeKeepsDotEntriesAndLinkTargets) {
    const std::string outside = root_ + "-outside";
    ASSERT_TRUE(rt::CreateFolder(outside.c_str()));
    Write(outside + "/keep");
    const std::string tree = root_ + "/a";
    Write(tree + "/.hidden");
    Write(tree + "/b/file");
    ASSERT_TRUE(rt::CreateFolder((tree + "/b/c").c_str()));
    Write(tree + "/b/c/file");
    ASSERT_TRUE(rt::CreateFolder((tree + "/b/.cache").c_str()));
    Write(tree + "/b/.cache/file");
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/b/link").c_str()), 0);

    // Empties "b" but keeps it: the file, the sub-folder "c" with its content and the link itself
    // go, while ".cache" and its file stay.
    EXPECT_TRUE(rt::EmptyFolder((tree + "/b").c_str()));
    EXPECT_TRUE(rt::PathExists((tree + "/b/.cache/file").c_str()));
    EXPECT_FALSE(rt::PathExists((tree + "/b/file").c_str()));
    EXPECT_FALSE(rt::PathExists((tree + "/b/c").c_str()));
    EXPECT_FALSE(rt::PathExists((tree + "/b/link").c_str()));
    EXPECT_TRUE(rt::PathExists((outside + "/keep").c_str()));

    // The dot entries stay, so neither their folders nor the tree can go.
    EXPECT_FALSE(rt::DeleteFolderTree(tree.c_str()));
    EXPECT_TRUE(rt::PathExists((tree + "/.hidden").c_str()));
    EXPECT_TRUE(rt::PathExists((tree + "/b/.cache/file").c_str()));

    // With the dot entries gone nothing holds the tree back, so the same call that failed above
    // now succeeds.
    ASSERT_EQ(std::remove((tree + "/.hidden").c_str()), 0);
    std::filesystem::remove_all(tree + "/b/.cache");
    EXPECT_TRUE(rt::DeleteFolderTree(tree.c_str()));
    EXPECT_FALSE(rt::PathExists(tree.c_str()));
    EXPECT_TRUE(rt::DeleteFolderTree(outside.c_str()));
    // The folder is already gone by now, and deleting a missing folder reports failure.
    EXPECT_FALSE(rt::DeleteFolderTree(outside.c_str()));
}

// Where a link to a folder elsewhere takes a sub-folder's name between the removal's look at it and
// its open, the link goes as a link: the folder it leads to keeps its files, its sub-folder of a
// mode without the owner's full rights, and their modes.
TEST_F(RuntimeFolderTest, ALinkInAFoldersPlaceIsRemovedNotFollowed) {
    const std::string outside = root_ + "-outside";
    const std::string tree = root_ + "/tree";
    g_linkTarget = outside;
    // The aside folder is under the root but outside the tree being removed, so the moved folder
    // isn't part of the removal and the rename stays within one file system.
    g_victimAside = root_ + "/aside";
    for (const Removal& c : kRemovals) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(rt::CreateFolderPath((outside + "/inner").c_str()));
        fwtest::WriteFile(outside + "/keep", "keep");
        fwtest::WriteFile(outside + "/inner/file", "inner");
        ASSERT_EQ(chmod((outside + "/keep").c_str(), 0640), 0);
        ASSERT_EQ(chmod((outside + "/inner/file").c_str(), 0600), 0);
        // Comes after the files are written, as a folder of mode 0500 takes no new entries from an
        // ordinary user. The unusual modes would show if a removal had followed the link and
        // changed rights to get in.
        ASSERT_EQ(chmod((outside + "/inner").c_str(), 0500), 0);
        ASSERT_EQ(chmod(outside.c_str(), 0750), 0);
        ASSERT_TRUE(rt::CreateFolderPath((tree + "/sub/victim").c_str()));
        fwtest::WriteFile(tree + "/sub/file", "file");
        fwtest::WriteFile(tree + "/sub/victim/v", "v");

        g_swapped = false;
        platform::SetFolderLookedHook(&SwapVictimForALink);
        EXPECT_TRUE(c.remove(tree.c_str()));
        // Cleared here too, in case the removal never looked at "victim" and the hook didn't take
        // itself out; it would otherwise fire in a later removal.
        platform::SetFolderLookedHook(nullptr);
        EXPECT_TRUE(g_swapped);
        EXPECT_EQ(rt::FolderExists(tree.c_str()), c.treeStays);
        EXPECT_FALSE(rt::PathExists((tree + "/sub").c_str()));
        EXPECT_EQ(fwtest::ReadFile(outside + "/keep"), std::string("keep"));
        EXPECT_EQ(fwtest::ReadFile(outside + "/inner/file"), std::string("inner"));
        EXPECT_EQ(fwtest::ModeOf(outside), 0750u);
        EXPECT_EQ(fwtest::ModeOf(outside + "/keep"), 0640u);
        EXPECT_EQ(fwtest::ModeOf(outside + "/inner"), 0500u);
        EXPECT_EQ(fwtest::ModeOf(outside + "/inner/file"), 0600u);

        // Gives back the owner's write right, without which an ordinary user couldn't delete the
        // file inside. Everything is then removed, so the next removal starts from a fresh tree.
        ASSERT_EQ(chmod((outside + "/inner").c_str(), 0700), 0);
        std::filesystem::remove_all(outside);
        std::filesystem::remove_all(g_victimAside);
        std::filesystem::remove_all(tree);
    }
}

// A link given as the folder itself is neither removed nor followed: not where the path names the
// link, and not where it ends in "." or ".." past it, which the system would reach through the
// link. The folder the link leads to keeps what it holds.
TEST_F(RuntimeFolderTest, AFolderGivenThroughALinkIsNotFollowed) {
    const std::string outside = root_ + "-outside";
    const std::string link = root_ + "/link";
    for (const Removal& c : kRemovals) {
        // The endings cover the bare link, both kinds of slash, "." and a step into "sub" and back
        // out. The last kind needs a real "sub" in the outside folder, since the system resolves
        // ".." only through a folder that exists.
        for (const char* end : {"", "/", "\\", "/.", "\\.", "/./", "/sub/..", "\\sub\\..\\"}) {
            SCOPED_TRACE(std::string(c.what) + ", ending in '" + end + "'");
            ASSERT_TRUE(rt::CreateFolderPath((outside + "/sub").c_str()));
            fwtest::WriteFile(outside + "/keep", "keep");
            fwtest::WriteFile(outside + "/sub/deeper", "deeper");
            ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
            EXPECT_FALSE(c.remove((link + end).c_str()));
            // symlink_status looks at the link itself; status would follow it and report a folder.
            EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
            EXPECT_EQ(fwtest::ReadFile(outside + "/keep"), std::string("keep"));
            EXPECT_EQ(fwtest::ReadFile(outside + "/sub/deeper"), std::string("deeper"));
            // Removes just the link. The outside folder can be reused in the next round, but
            // symlink would fail if the name were still there.
            ASSERT_EQ(unlink(link.c_str()), 0);
        }
    }
}

}  // namespace
