// The common object's version texts and build dates, pictures, number and text conversions, file
// lists and scrambler.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/EngineLog.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/common/VersionInfoReader.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/testing/ScopedEnv.h"

namespace {

using enginetest::TestFolder;
using enginetest::Texts;
using enginetest::WriteFile;

const std::string kFixture = FW_VERSION_FIXTURE;  // product 1.2.3.4, file 5.6.7.8
// The quotation marks and the backslash are there on purpose: text that is escaped, cut or
// unescaped twice on its way out of the resource no longer equals this.
const char kFixtureCopyright[] = "Copyright (C) 2021 \"Fixture\" \\ Co.";

// Takes the path by value and changes that copy, so the caller keeps its '/' form. The tests use
// it to show that a path written with '\' reaches the same file.
std::string WithBackslashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// ---- Version texts ----

TEST(VersionInfoReader, ReadsTheFixtureModulesResource) {
    C_VersionInfoReader reader;
    // Loaded here through the '\' form of the path, while the next test uses the '/' form. It is
    // an assertion because the checks below mean nothing without a loaded resource.
    ASSERT_EQ(reader.Load(WithBackslashes(kFixture).c_str()), 1);
    EXPECT_EQ(reader.GetVersionText(true), "Ver 1.2.3 (Build:4)");
    EXPECT_EQ(reader.GetVersionText(false), "Ver 1.2.3");
    EXPECT_EQ(reader.GetFileVersionText(), "5,6,7,8");
    EXPECT_EQ(reader.GetProductVersionText(), "1,2,3,4");
    EXPECT_EQ(reader.GetLegalCopyright(), kFixtureCopyright);
    EXPECT_EQ(reader.GetPrivateBuild(), "2021/03/05");
    // The second argument selects the string table. With 0 the reader uses the table it chose
    // itself, and a number that matches no table gives an empty text instead of falling back to
    // another table.
    EXPECT_EQ(reader.GetStringValue("PrivateBuild", 0), "2021/03/05");           // the reader's own
    EXPECT_EQ(reader.GetStringValue("PrivateBuild", 0x0409FDE9), "2021/03/05");  // the same, given
    EXPECT_EQ(reader.GetStringValue("PrivateBuild", 0x040904B0), "");            // no such table
    // A key the table lacks and a null key both give an empty text, so a caller needs no separate
    // error check.
    EXPECT_EQ(reader.GetStringValue("Comments", 0), "");
    EXPECT_EQ(reader.GetStringValue(nullptr, 0), "");
    platform::FixedFileInfo info;
    ASSERT_EQ(reader.GetFixedFileInfo(&info), 1);
    EXPECT_EQ(info.dwProductVersionMS, 0x00010002u);
    EXPECT_EQ(info.dwFileVersionLS, 0x00070008u);
    EXPECT_EQ(reader.GetFixedFileInfo(nullptr), 0);

    // After Free the reader must answer as if nothing had been loaded. The last check passes a
    // valid pointer, so its 0 can only come from the missing resource.
    reader.Free();
    EXPECT_EQ(reader.GetVersionText(true), "");
    EXPECT_EQ(reader.GetPrivateBuild(), "");
    EXPECT_EQ(reader.GetFixedFileInfo(&info), 0);
}

// Each failing path is tried on a reader that holds good data, because only then do empty texts
// show that the failure dropped the earlier resource.
TEST(VersionInfoReader, AFailedLoadKeepsNothingOfAnEarlierOne) {
    TestFolder folder("version-reader");
    WriteFile(folder / "plain.so", "not a module");
    C_VersionInfoReader reader;
    ASSERT_EQ(reader.Load(kFixture.c_str()), 1);
    // Four ways to fail: a file that is no module, a file that does not exist, a folder, and an
    // empty path.
    for (const std::string& path :
         {folder / "plain.so", folder / "missing.so", folder.Path(), std::string()}) {
        SCOPED_TRACE(path);
        // The previous round's failed load emptied the reader, so the fixture has to be loaded
        // again. Without this, rounds two to four would pass with nothing to drop.
        ASSERT_EQ(reader.Load(kFixture.c_str()), 1);
        EXPECT_EQ(reader.Load(path.c_str()), 0);
        EXPECT_EQ(reader.GetVersionText(false), "");
        EXPECT_EQ(reader.GetFileVersionText(), "");
        EXPECT_EQ(reader.GetLegalCopyright(), "");
    }
    EXPECT_EQ(reader.Load(nullptr), 0);
}

// The same fixture is read through the common object, which takes a path on each call. A new test
// for such a text belongs here, while details of the resource itself belong to the reader's tests.
TEST(ToolVersionTexts, ComeFromTheModulesResourceAndAreEmptyWithoutOne) {
    CFusewrightCommon common;
    // The product version, not the file version 5.6.7.8.
    EXPECT_EQ(common.GetToolFileVersion(C_CLString(kFixture)), "Ver 1.2.3");
    EXPECT_EQ(common.GetToolLegalCopyRight(C_CLString(kFixture)), kFixtureCopyright);
    EXPECT_EQ(common.GetToolPrivateBuildDate(C_CLString(kFixture)), "2021/03/05");

    TestFolder folder("version-texts");
    WriteFile(folder / "plain.so", "not a module");
    // A file without a resource and a missing file give the same empty text, so a caller cannot
    // tell the two apart by the result.
    for (const std::string& path : {folder / "plain.so", folder / "missing.so"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(common.GetToolFileVersion(C_CLString(path)), "");
        EXPECT_EQ(common.GetToolLegalCopyRight(C_CLString(path)), "");
        EXPECT_EQ(common.GetToolPrivateBuildDate(C_CLString(path)), "");
    }
}

// A file made now was born (or last changed) today.
void ExpectTodaysLocalDate() {
    TestFolder folder("version-date");
    WriteFile(folder / "module.so", "x");
    // The expected date is worked out with the C library from the current time, independently of
    // the code under test, and follows whatever time zone is in force at the call.
    const time_t now = time(nullptr);
    struct tm local {};
    ASSERT_NE(localtime_r(&now, &local), nullptr);
    char expected[40];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions. Month and day are
    // padded to two digits, as in 2021/03/05.
    std::snprintf(expected, sizeof expected, "%04d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);

    CFusewrightCommon common;
    EXPECT_EQ(common.GetToolBuildDate(C_CLString(WithBackslashes(folder / "module.so"))), expected);
    // A missing file gives an empty date, and so does a folder, although a folder has times of its
    // own.
    EXPECT_EQ(common.GetToolBuildDate(C_CLString(folder / "missing.so")), "");
    EXPECT_EQ(common.GetToolBuildDate(C_CLString(folder.Path())), "");
}

TEST(ToolBuildDate, IsTheLocalDayTheFileCameToBe) {
    {
        // Fourteen hours east of UTC, so that a UTC date differs from the local one most of the day.
        fwtest::ScopedEnv zone("TZ", "<+14>-14");
        // localtime_r need not look at TZ by itself, so the C library is told to read the changed
        // variable before any date is computed. In a POSIX zone text the sign counts westward,
        // which is why the offset reads -14 for a zone to the east.
        tzset();
        ExpectTodaysLocalDate();
    }
    // This stands after the inner block on purpose: the scoped variable has ended by then, and the
    // library must read TZ again or later tests would still run in the shifted zone.
    tzset();
}

// ---- Numbers ----

TEST(NumberHelpers, HexadecimalTexts) {
    CFusewrightCommon common;
    struct Case {
        const char* text;
        uint32_t value;
        int err;
    };
    // A text is either taken whole or refused whole: a prefix, a sign, a trailing space or an
    // empty text gives 0 with -1. Of nine digits the last eight count, so "123456789" loses its
    // leading 1 and gives 0x23456789.
    const Case cases[] = {
        {"1aF", 0x1AF, 0},
        {"123456789", 0x23456789, 0},  // places beyond eight add nothing
        {"FFFFFFFF", 0xFFFFFFFF, 0},
        {"0", 0, 0},
        {"0x10", 0, -1},
        {"", 0, -1},
        {"12 ", 0, -1},
        {"-1", 0, -1},
        {"1G", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a value that is neither 0 nor -1, so a call that forgets to write the result
        // is noticed.
        int err = 99;
        EXPECT_EQ(common.String2Hex(C_CLString(c.text), &err), c.value);
        EXPECT_EQ(err, c.err);
        // The error pointer may be left out. An invalid text then gives a plain 0, which looks the
        // same as the text "0".
        EXPECT_EQ(common.String2Hex(C_CLString(c.text)), c.value);
    }

    // No check of the characters; 32-bit wrap-around.
    const std::pair<const char*, int> decimals[] = {
        {"FF", 255}, {"ff", 255}, {"1G", 39}, {"", 0}, {"10", 16}, {"FFFFFFFF", -1}, {"100000000", 0},
    };
    // A character beyond F still counts with its computed value: "1G" is 1 * 16 + 23 = 39.
    // "FFFFFFFF" wraps to -1, and the ninth digit of "100000000" is shifted out, leaving 0.
    for (const auto& [text, value] : decimals) {
        SCOPED_TRACE(text);
        EXPECT_EQ(common.HexToDecimal(C_CLString(text)), value);
    }
    // Outside the letters A to F the result is the distance from '0' in the character table: 'G'
    // is 71 - 48 = 23 and a space is 32 - 48 = -16. The caller has to check the character first if
    // it matters.
    const std::pair<char, int> digits[] = {{'A', 10}, {'f', 15}, {'9', 9}, {'G', 23}, {' ', -16}};
    for (const auto& [c, value] : digits) {
        EXPECT_EQ(common.HexCharToInt(c), value) << c;
    }
}

TEST(NumberHelpers, DecimalPartsAfterRounding) {
    CFusewrightCommon common;
    struct Case {
        const char* text;
        int integer;
        float fraction;
    };
    // 0.00005 is added before the number is split, so 2.3 gives 2 and 0.30005, and -2.5 becomes
    // -2.49995, which gives -2 and -0.49995. A text without a number counts as 0 and keeps just
    // the added amount. Numbers beyond the int range stop at its limits with no fraction.
    const Case cases[] = {
        {"2.3", 2, 0.30005f}, {"-2.5", -2, -0.49995f}, {"2.5", 2, 0.50005f},    {" 7", 7, 0.00005f},
        {"abc", 0, 0.00005f}, {"", 0, 0.00005f},       {"1e10", INT_MAX, 0.0f}, {"-1e10", INT_MIN, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(common.GetDecimalInt(C_CLString(c.text)), c.integer);
        // The tolerance is far smaller than the added 0.00005, so leaving that amount out would
        // fail here.
        EXPECT_NEAR(common.GetDecimalFloat(C_CLString(c.text)), c.fraction, 1e-6f);
    }
    // The trim bytes take ten times the fraction, truncated: 2.3 gives 3 there, not 2.
    EXPECT_EQ(static_cast<int>(10 * common.GetDecimalFloat(C_CLString("2.3"))), 3);
    // The two halves put together again in tenths: 10 * 2 plus 5.0005 cut to 5 makes 25.
    EXPECT_EQ(10 * common.GetDecimalInt(C_CLString("2.5")) +
                  static_cast<int>(10 * common.GetDecimalFloat(C_CLString("2.5"))),
              25);
}

TEST(NumberHelpers, LogarithmAndDecimalCheck) {
    CFusewrightCommon common;
    // The result is rounded down: 1023 gives 9 and 1024 gives 10. Zero and negative numbers give
    // 0, the same as 1 does, so a caller that must tell them apart checks the argument itself.
    const std::pair<int, int> logs[] = {{1, 0}, {2, 1},  {3, 1},  {1024, 10},   {1023, 9},
                                        {0, 0}, {-1, 0}, {-8, 0}, {INT_MIN, 0}, {INT_MAX, 30}};
    for (const auto& [x, log2] : logs) {
        EXPECT_EQ(common.GetLog2(x), log2) << x;
    }
    // Only the digits 0 to 9 pass, with no sign and no space. The empty text passes too, so a
    // caller that needs a number must test for emptiness separately.
    const std::pair<const char*, int> decimals[] = {{"", 1}, {"0123", 1}, {"12a", 0}, {" 1", 0}, {"-1", 0}};
    for (const auto& [text, result] : decimals) {
        EXPECT_EQ(common.IsDecimalString(C_CLString(text)), result) << text;
    }
}

// ---- Texts ----

TEST(TextHelpers, FileNames) {
    CFusewrightCommon common;
    struct Case {
        const char* path;
        bool withExt;
        const char* name;
    };
    // Without the extension the name is cut at its first dot, not its last: "a.b.c" gives "a". A
    // name that begins with a dot is left whole, even ".hidden.txt". Both '\' and '/' end the
    // folder part, and a path that ends in a separator has an empty name.
    const Case cases[] = {
        {"C:\\dir\\a.b.c", false, "a"},    {"C:\\dir\\a.b.c", true, "a.b.c"},
        {"dir/.hidden", false, ".hidden"}, {"dir/.hidden.txt", false, ".hidden.txt"},
        {"noext", false, "noext"},         {"dir\\", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(common.GetFileName(C_CLString(c.path), c.withExt), c.name);
    }
}

TEST(TextHelpers, SplitString) {
    CFusewrightCommon common;
    struct Case {
        const char* text;
        const char* separators;
        bool result;
        std::vector<std::string> parts;
    };
    // Each character of the second text is a separator by itself, and neighbouring, leading or
    // trailing separators make no empty parts. The result is false for an empty text or an empty
    // separator list, but true for "///", which has no parts either.
    const Case cases[] = {
        {"a//b/", "/", true, {"a", "b"}}, {"", "/", false, {}},
        {"///", "/", true, {}},           {"a,b;;c d", ",;", true, {"a", "b", "c d"}},
        {"abc", "", false, {}},           {"abc", "/", true, {"abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        C_CLElementArray<C_CLString> out;
        // The old element must be gone afterwards in every case, also in those that return false.
        out.Add(C_CLString("stale"));
        EXPECT_EQ(common.SplitString(C_CLString(c.text), C_CLString(c.separators), out), c.result);
        EXPECT_EQ(Texts(out), c.parts);
    }
}

TEST(TextHelpers, ScrambleTwiceGivesTheTextBackAndTheKeyIsASetting) {
    // Only what this test logs, and the log is started before: its first lines name the process
    // and thread, whose numbers may hold any digits.
    engine::Logger();
    // The log may already hold lines from elsewhere, so its present length is kept and the search
    // at the end covers only what is added after it.
    const size_t logStart = enginetest::LogText().size();
    CFusewrightCommon common;
    const C_CLString text("Fusewright scrambled text, longer than the key");
    const C_CLString scrambled = common.ScrambleString(text);
    EXPECT_EQ(scrambled.size(), text.size());
    EXPECT_NE(scrambled, text);
    EXPECT_EQ(common.UnscrambleString(scrambled), text);
    // Scrambling is its own inverse, so a second pass with the same key restores the text.
    EXPECT_EQ(common.ScrambleString(scrambled), text);
    // Printable texts stay free of NUL bytes under the small key values.
    EXPECT_EQ(scrambled.find('\0'), std::string::npos);
    // The key repeats every ten bytes.
    const C_CLString same(std::string(20, 'x'));
    // Twenty equal characters make the key's period visible: the second ten bytes must come out
    // like the first ten.
    const C_CLString s = common.ScrambleString(same);
    EXPECT_EQ(s.substr(0, 10), s.substr(10, 10));
    EXPECT_EQ(common.ScrambleString(C_CLString()), "");
    EXPECT_EQ(common.UnscrambleString(C_CLString()), "");

    {
        // The object was made before this setting existed, so the key has to be looked up later
        // than construction. The scope matters as well: the next block must start without this
        // setting.
        enginetest::ScopedSettings settings("[Settings]\nTextScrambleKey=01000000000000000080\n");
        const C_CLString siteKey = common.ScrambleString(C_CLString("AAAAAAAAAAA"));
        // The key bytes are combined by exclusive or: 'A' is 0x41, so 0x01 turns the first into
        // 0x40 '@', the zeros leave eight unchanged, and 0x80 turns the tenth into 0xC1. The
        // eleventh meets the first key byte again and is '@'.
        EXPECT_EQ(siteKey, C_CLString(std::string("@AAAAAAAA\xC1@", 11)));
    }
    {
        // A setting that is not ten bytes leaves the built-in key in force.
        enginetest::ScopedSettings settings("[Settings]\nTextScrambleKey=0102\n");
        EXPECT_EQ(common.ScrambleString(text), scrambled);
    }
    // The keys are looked for in what was logged, not in what the log writes before each message.
    const std::string log = fwtest::DebugLogMessages(enginetest::LogText().substr(logStart));
    // Shows first that the calls were logged at all, since otherwise finding no key in the log
    // would prove nothing.
    EXPECT_NE(log.find("CFusewrightCommon::ScrambleString()"), std::string::npos);
    for (const char* secret : {"053F50FB8A431510A23C", "01000000000000000080", "0102"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    // The clear text must stay out of the log just like the keys.
    EXPECT_EQ(log.find(text.c_str()), std::string::npos);
}

// ---- File lists ----

class FileLists : public ::testing::Test {
protected:
    // Builds a tree in which each name tests one rule: letter case, an extension that merely
    // begins alike, no extension, a folder that matches the pattern and one that does not, and
    // links to a file and to folders.
    void SetUp() override {
        namespace fs = std::filesystem;
        for (const char* name : {"a.DEV", "b.devx", "c.dev", "notes.txt", "README"})
            WriteFile(root_ / name, name);
        fs::create_directories(root_ / "sub.dev");
        WriteFile(root_ / "sub.dev/d.dev", "d");
        WriteFile(root_ / "sub.dev/e.txt", "e");
        fs::create_directories(root_ / "plain");
        WriteFile(root_ / "plain/f.dev", "f");
        fs::create_directory_symlink(root_.Path() + "/plain", root_ / "link.dev");  // a folder: not followed
        fs::create_symlink(root_.Path() + "/c.dev", root_ / "lnk2.dev");            // a file: listed
        // Points back to the root, so a search that followed links to folders would never run out
        // of folders.
        fs::create_directory_symlink(root_.Path(), root_ / "plain/loop.dev");       // would loop
    }
    // The entry for a name below the root, as the lists join it.
    std::string Entry(const std::string& relative) const { return root_.Path() + "\\" + relative; }

    TestFolder root_{"file-lists"};
    CFusewrightCommon common_;
};

TEST_F(FileLists, PatternMatchInNameOrderDescendingIntoMatchingFolders) {
    C_CLElementArray<C_CLString> out;
    out.Add(C_CLString("stale"));
    common_.FindAllFiles(C_CLString(root_.Path()), C_CLString("dev"), out);
    // The pattern applies to folder names as well: "sub.dev" matches and is entered, so d.dev is
    // listed, while "plain" does not match and its f.dev is missing. The name b.devx does not
    // match "dev".
    const std::vector<std::string> dev = {Entry("a.DEV"), Entry("c.dev"), Entry("lnk2.dev"),
                                          Entry("sub.dev\\d.dev")};
    EXPECT_EQ(Texts(out), dev);

    // The list still holds the previous result, so equal contents also show that it is replaced
    // and not added to.
    EXPECT_EQ(common_.GetFileListByExtension(C_CLString(root_.Path()), C_CLString("dev"), out, false), 0);
    EXPECT_EQ(Texts(out), dev);

    // "*" matches every name, also one without a dot, and descends into every folder.
    common_.FindAllFiles(C_CLString(root_.Path()), C_CLString("*"), out);
    // The order goes by character value, which puts README before a.DEV, and a folder's files
    // stand at the folder's own place in it. Nothing appears from link.dev or loop.dev.
    EXPECT_EQ(Texts(out),
              (std::vector<std::string>{Entry("README"), Entry("a.DEV"), Entry("b.devx"), Entry("c.dev"),
                                        Entry("lnk2.dev"), Entry("notes.txt"), Entry("plain\\f.dev"),
                                        Entry("sub.dev\\d.dev"), Entry("sub.dev\\e.txt")}));
}

TEST_F(FileLists, ExactExtensionKeepsOnlyThatExtensionWithoutRegardToCase) {
    C_CLElementArray<C_CLString> out;
    EXPECT_EQ(common_.GetFileListByExtension(C_CLString(root_.Path()), C_CLString("dev"), out, true), 0);
    // Unlike the pattern search, this one enters folders whatever their name, so plain\f.dev is
    // now in the list.
    EXPECT_EQ(Texts(out), (std::vector<std::string>{Entry("a.DEV"), Entry("c.dev"), Entry("lnk2.dev"),
                                                    Entry("plain\\f.dev"), Entry("sub.dev\\d.dev")}));
    // A folder path written with '\' and a trailing separator.
    EXPECT_EQ(common_.GetFileListByExtension(C_CLString(root_.Path() + "\\sub.dev\\"), C_CLString("TXT"), out,
                                             true),
              0);
    // The trailing separator given above is not doubled in the entry.
    EXPECT_EQ(Texts(out), (std::vector<std::string>{root_.Path() + "\\sub.dev\\e.txt"}));
}

TEST_F(FileLists, MissingFolderGivesAnEmptyList) {
    C_CLElementArray<C_CLString> out;
    out.Add(C_CLString("stale"));
    // A missing folder returns 0, just as a successful search does, so only the empty list tells
    // the caller that nothing was found.
    EXPECT_EQ(common_.GetFileListByExtension(C_CLString(root_ / "missing"), C_CLString("dev"), out, true), 0);
    EXPECT_EQ(out.GetCount(), 0);
}

// ---- Pictures ----

TEST(Pictures, IconDrawnStretchedOverTheBackground) {
    CFusewrightCommon common;
    // Stretched to 8 by 6, each icon pixel covers 4 by 3. The red one fills columns 0 to 3 and
    // rows 0 to 2, which holds (1, 1), while (6, 4) lies in the transparent lower right quarter.
    QImage icon(2, 2, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    icon.setPixel(0, 0, qRgba(255, 0, 0, 255));
    const QImage bitmap = common.ConvertIconToBitmap(icon, 8, 6, QColor(0, 0, 255));
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.size(), QSize(8, 6));
    EXPECT_FALSE(bitmap.hasAlphaChannel());
    EXPECT_EQ(bitmap.pixel(1, 1), qRgb(255, 0, 0));  // the icon's pixel, four times as large
    EXPECT_EQ(bitmap.pixel(6, 4), qRgb(0, 0, 255));  // the background through a transparent pixel

    // Without an icon, or with a width or height that is zero or negative, the result is a null
    // picture.
    EXPECT_TRUE(common.ConvertIconToBitmap(QImage(), 8, 6, QColor(0, 0, 255)).isNull());
    EXPECT_TRUE(common.ConvertIconToBitmap(icon, 0, 6, QColor(0, 0, 255)).isNull());
    EXPECT_TRUE(common.ConvertIconToBitmap(icon, 8, -1, QColor(0, 0, 255)).isNull());
}

TEST(Pictures, IconFromABitmapIsTheWholePictureOpaque) {
    CFusewrightCommon common;
    QImage bitmap(3, 2, QImage::Format_ARGB32);
    bitmap.fill(qRgba(10, 20, 30, 0));  // alpha 0 everywhere: the mask still lets every pixel through
    bitmap.setPixel(2, 1, qRgba(200, 100, 50, 255));
    const QImage icon = common.ConverHBitmapToHicon(&bitmap);
    // The size is asserted before any pixel is read, as the positions below exist only in a
    // picture of 3 by 2.
    ASSERT_EQ(icon.size(), QSize(3, 2));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 255);
    EXPECT_EQ(icon.pixel(2, 1), qRgba(200, 100, 50, 255));
    // The colour must survive along with the new alpha. A detour through a premultiplied format
    // would have turned a pixel with alpha 0 black.
    EXPECT_EQ(qRed(icon.pixel(0, 0)), 10);

    const QImage none;
    EXPECT_TRUE(common.ConverHBitmapToHicon(nullptr).isNull());
    EXPECT_TRUE(common.ConverHBitmapToHicon(&none).isNull());
}

}  // namespace
