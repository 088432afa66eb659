/*
 * Checks how the path helpers split, join, resolve and rename paths in which '\' and '/' both
 * count as separators. One table of sample paths drives two parameterised tests, one for helpers
 * that return string objects and one for helpers that fill char buffers, so both families are held
 * to the same expected parts. The other tests carry their own literals or small local tables. Only
 * the rename test creates files, in a temporary folder, and its later checks depend on what the
 * earlier steps left there.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "foundation/common/PathHelpers.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace foundation;

// One path with the parts expected from it. Both positions are zero-based character indexes, with
// -1 for "not found". In "C:\a\b.bin" the last separator is at 4 and the dot at 6.
struct SplitCase {
    const char* path;
    int lastSlash;
    int extensionDot;
    const char* fileName;
    const char* extension;
    const char* nameWithoutExt;
    const char* withoutExtension;  // RemoveFileExtension: empty when there is no extension
    // A path without a separator gives ".\" here but an empty text in the field below, so the two
    // forms differ by more than the final separator.
    const char* folderWithSlash;
    const char* folder;
};

// A dot counts as the start of an extension only after the last separator, which is why
// "C:\a.b\file" has -1. In ".hidden" the dot at 0 does count, so the extension is "hidden" and the
// name before it is empty.
const SplitCase kSplitCases[] = {
    {"C:\\a\\b.bin", 4, 6, "b.bin", "bin", "b", "C:\\a\\b", "C:\\a\\", "C:\\a"},
    {"prog.bin", -1, 4, "prog.bin", "bin", "prog", "prog", ".\\", ""},
    {"C:\\a.b\\file", 6, -1, "file", "", "file", "", "C:\\a.b\\", "C:\\a.b"},
    {"dir/sub\\x.tar.gz", 7, 13, "x.tar.gz", "gz", "x.tar", "dir/sub\\x.tar", "dir/sub\\", "dir/sub"},
    {"a\\b/c.d", 3, 5, "c.d", "d", "c", "a\\b/c", "a\\b/", "a\\b"},
    {"/opt/fw/Firmware", 7, -1, "Firmware", "", "Firmware", "", "/opt/fw/", "/opt/fw"},
    {"C:\\dir\\", 6, -1, "", "", "", "", "C:\\dir\\", "C:\\dir"},
    {".hidden", -1, 0, ".hidden", "hidden", "", "", ".\\", ""},
    {"", -1, -1, "", "", "", "", ".\\", ""},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SplitCase. A failing case is then shown by its path instead of its raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << '"' << c.path << '"';
}

class PathHelpersSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathHelpersSplitTest, StringFunctions) {
    const SplitCase& c = GetParam();
    const C_CLString path(c.path);
    EXPECT_EQ(FindLastSlash(path), c.lastSlash);
    EXPECT_EQ(FindExtensionDot(path), c.extensionDot);
    EXPECT_EQ(GetFileNameFromPath(path), c.fileName);
    EXPECT_EQ(GetFileExtension(path), c.extension);
    EXPECT_EQ(GetFileNameWithoutExt(path), c.nameWithoutExt);
    EXPECT_EQ(RemoveFileExtension(path), c.withoutExtension);
    EXPECT_EQ(GetFolderFromPath(path, true), c.folderWithSlash);
    EXPECT_EQ(GetFolderFromPath(path, false), c.folder);
}

TEST_P(PathHelpersSplitTest, CTextFunctions) {
    const SplitCase& c = GetParam();
    EXPECT_STREQ(GetFileNamePart(c.path), c.fileName);
    char out[kMaxPath];
    GetExtensionText(c.path, out);
    EXPECT_STREQ(out, c.extension);
    GetFolderText(c.path, out);
    EXPECT_STREQ(out, c.folder);

    // The drive buffer starts non-empty so that the check below proves SplitPath wrote an empty
    // text to it.
    char drive[8] = "x", folder[kMaxPath], name[kMaxPath], extension[kMaxPath];
    // A fatal check, because the other three buffers are uninitialised and must not be read if the
    // call fails.
    ASSERT_EQ(SplitPath(c.path, drive, sizeof drive, folder, sizeof folder, name, sizeof name, extension,
                        sizeof extension),
              0);
    // The drive is not split off: for "C:\a\b.bin" it stays empty and "C:" comes back as part of
    // the folder.
    EXPECT_STREQ(drive, "");
    // Unlike GetFolderFromPath, SplitPath gives an empty folder, not ".\", when the path has no
    // separator.
    EXPECT_STREQ(folder, c.lastSlash < 0 ? "" : c.folderWithSlash);
    EXPECT_STREQ(name, c.nameWithoutExt);
    // SplitPath keeps the dot with the extension, while GetExtensionText leaves it out, so the dot
    // is put back before comparing.
    EXPECT_EQ(std::string(extension), c.extensionDot < 0 ? std::string() : std::string(".") + c.extension);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathHelpersSplitTest, ::testing::ValuesIn(kSplitCases));

TEST(PathHelpersTest, CTextLimitsAndLineFeed) {
    char out[kMaxPath] = "junk";
    GetExtensionText("C:\\a\\f.txt\n", out);
    EXPECT_STREQ(out, "txt");
    GetExtensionText("C:\\a\\f.txt", out, 3);  // does not fit: empty, never cut
    EXPECT_STREQ(out, "");

    // Three characters of "C:\" plus kMaxPath - 4 letters leave exactly one place for the
    // terminating null. One more letter passes the limit.
    const std::string longest = "C:\\" + std::string(kMaxPath - 4, 'a');  // kMaxPath - 1 characters
    const std::string tooLong = longest + "a";
    GetFolderText(longest.c_str(), out);
    EXPECT_STREQ(out, "C:");
    GetFolderText(tooLong.c_str(), out);
    EXPECT_STREQ(out, "");

    char folder[kMaxPath] = "x", name[kMaxPath] = "x";
    // The folder "C:\" and the name would each fit their buffers, so EINVAL here comes from the
    // length of the whole path.
    EXPECT_EQ(SplitPath(tooLong.c_str(), nullptr, 0, folder, sizeof folder, name, sizeof name, nullptr, 0),
              EINVAL);
    EXPECT_STREQ(folder, "");
    // A part that does not fit empties every buffer.
    char small[4] = "x";
    std::strcpy(name, "x");
    // "C:\long\" needs nine bytes with its null and small has four. The name "f" would fit, yet it
    // is emptied too, so a caller never sees half a result.
    EXPECT_EQ(SplitPath("C:\\long\\f.b", nullptr, 0, small, sizeof small, name, sizeof name, nullptr, 0),
              ERANGE);
    EXPECT_STREQ(small, "");
    EXPECT_STREQ(name, "");
    // A null buffer means "part not wanted" only together with size 0; null with size 4 is
    // refused.
    EXPECT_EQ(SplitPath("f.b", nullptr, 4, nullptr, 0, nullptr, 0, nullptr, 0), EINVAL);
}

// Exactly one separator ends up between the two parts, whether neither, one or both bring their
// own. An empty folder gives an empty result even when there is a name, whereas an empty name
// returns the folder unchanged.
TEST(PathHelpersTest, JoinPath) {
    const struct {
        const char *folder, *name, *joined;
    } cases[] = {
        {"C:\\x\\", "\\y", "C:\\x\\y"},
        {"C:\\x", "y", "C:\\x\\y"},
        {"C:\\x\\", "y", "C:\\x\\y"},
        {"C:\\x", "\\y", "C:\\x\\y"},
        {"/tmp/f/", "y", "/tmp/f/y"},
        {"/tmp/f/", "/y", "/tmp/f/y"},
        {"", "y", ""},
        {"C:\\x", "", "C:\\x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(PathHelpersTest, RelativeComponent) {
    EXPECT_TRUE(HasRelativeComponent("C:\\a\\..\\b"));
    EXPECT_TRUE(HasRelativeComponent("a/./b"));
    // The test is for a dot right after a separator, so a hidden name counts as well, while a
    // leading ".." does not because nothing stands before it.
    EXPECT_TRUE(HasRelativeComponent("a\\.hidden"));
    EXPECT_FALSE(HasRelativeComponent("..\\a"));
    EXPECT_FALSE(HasRelativeComponent("a.b\\c.d"));
}

TEST(PathHelpersTest, ExtensionChanges) {
    EXPECT_EQ(ReplaceExtension("C:\\a\\f.bin", ".hex"), "C:\\a\\f.hex");
    EXPECT_EQ(ReplaceExtension("C:\\a.b\\f", C_CLString(".hex")), "C:\\a.b\\f.hex");
    EXPECT_EQ(ReplaceExtension("/opt/dir.v2/f", ".hex"), "/opt/dir.v2/f.hex");  // a dotted folder stays
    // ReplaceExtension takes the new extension with its dot, so an empty text removes the old one
    // altogether.
    EXPECT_EQ(ReplaceExtension("f.bin", ""), "f");

    C_CLString path("C:\\a\\f.bin");
    EXPECT_EQ(SetFileExtension(path, "hex"), 1);
    EXPECT_EQ(path, "C:\\a\\f.hex");
    // SetFileExtension accepts the extension with or without a dot and changes the path in place.
    // It returns 1 on success, and 0 for an empty path, which stays empty.
    EXPECT_EQ(SetFileExtension(path, ".rc"), 1);
    EXPECT_EQ(path, "C:\\a\\f.rc");
    C_CLString empty;
    EXPECT_EQ(SetFileExtension(empty, "hex"), 0);
    EXPECT_EQ(empty, "");
}

TEST(PathHelpersTest, DerivedNames) {
    C_CLString path("C:\\fw\\image.bin");
    MakeSubfolderPath(path);
    EXPECT_EQ(path, "C:\\fw\\image\\image.bin");
    EXPECT_EQ(ReplaceExtensionWithRC("C:\\fw\\image.bin"), "C:\\fw\\image.RC");
    EXPECT_EQ(ReplaceExtensionWithRC("C:\\fw\\"), "");
    // The earlier dot of "image.tar.gz" becomes an underscore and the last one stays.
    EXPECT_EQ(MakeUpperNameWithUnderscore("C:\\fw\\image.tar.gz"), "IMAGE_TAR.GZ");
    EXPECT_EQ(GetShortPath("C:\\Program Files\\x"), "C:\\Program Files\\x");
    EXPECT_EQ(GetTextBetween("name (value) tail", '(', ')'), "value");
    // With no opening character the text is taken from the start, but a missing closing character
    // gives an empty result.
    EXPECT_EQ(GetTextBetween("value) tail", '(', ')'), "value");
    EXPECT_EQ(GetTextBetween("name (value", '(', ')'), "");
    // The first ')' stands before the '(', so the result is empty; the later ')' is not used
    // instead.
    EXPECT_EQ(GetTextBetween("x) (y)", '(', ')'), "");
}

TEST(PathHelpersTest, FolderPrefixes) {
    // The base is the path of a file, and the prefix compared is its folder, "C:\work\".
    const C_CLString base("C:\\work\\project.ini");
    const struct {
        const char *path, *relative, *stripped;
    } cases[] = {
        {"C:\\work\\fw\\a.bin", ".\\fw\\a.bin", "fw\\a.bin"},
        {"C:\\work\\", ".\\", ""},
        {"C:\\workshop\\a.bin", "C:\\workshop\\a.bin", "C:\\workshop\\a.bin"},  // not at a component boundary
        {"D:\\work\\a.bin", "D:\\work\\a.bin", "D:\\work\\a.bin"},
    };
    for (const auto& c : cases) {
        // Both helpers edit their argument in place, so each gets its own copy. Note that they
        // take the path and the base in opposite order.
        C_CLString relative(c.path), stripped(c.path);
        MakeRelativeToFolder(base, relative);
        StripFolderPrefix(stripped, base);
        EXPECT_EQ(relative, c.relative) << c.path;
        EXPECT_EQ(stripped, c.stripped) << c.path;
    }
}

// The base is taken as a folder and the components of the second path are applied to it one by
// one. For "a" with "..\..\b" the first ".." removes "a" and the second, having no root to stop
// at, is kept, giving "..\b". If nothing is left the result is ".". A second path with its own
// drive is returned as it is, its ".." unresolved.
TEST(PathHelpersTest, CombinePath) {
    const struct {
        const char *base, *relative, *combined;
    } cases[] = {
        {"C:\\a\\b", "..\\c", "C:\\a\\c"},
        {"C:\\a\\", ".\\c", "C:\\a\\c"},
        {"C:\\a", "b\\.\\c\\..\\d", "C:\\a\\b\\d"},
        {"C:\\a\\b", "..\\..\\..\\x", "C:\\x"},  // nothing above the root
        {"C:\\a", "D:\\x\\..\\y", "D:\\x\\..\\y"},
        {"C:\\a", ".hidden\\f", "C:\\a\\.hidden\\f"},  // dots only count as whole components
        {"C:\\a", "...\\f", "C:\\a\\...\\f"},
        {"a", "..\\..\\b", "..\\b"},
        {"a", "..", "."},
        {"", "x\\y", "x\\y"},
        {"/opt/fw/", "Firmware\\..\\x.bin", "/opt/fw/x.bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CombinePath(c.base, c.relative), c.combined) << c.base << " + " << c.relative;
}

// The first argument is the starting folder. From "C:\a\b\c" the shared part is "C:\a", so leaving
// "b" and "c" takes two "..", followed by "d\e.bin". The result uses '\' even when both inputs use
// '/'.
TEST(PathHelpersTest, MakeRelativePath) {
    EXPECT_EQ(MakeRelativePath("C:\\a\\b\\c", "C:\\a\\d\\e.bin"), "..\\..\\d\\e.bin");
    EXPECT_EQ(MakeRelativePath("C:\\a", "C:\\a\\x\\y"), "x\\y");
    EXPECT_EQ(MakeRelativePath("/home/u/a", "/home/u/b/f"), "..\\b\\f");
}

TEST(PathHelpersTest, NativePathAndDrive) {
    EXPECT_EQ(ToNativePath("dir\\sub/f.bin"), "dir/sub/f.bin");
    EXPECT_EQ(ToNativePath(static_cast<const char*>(nullptr)), "");
    EXPECT_TRUE(HasDrivePrefix("c:"));
    EXPECT_FALSE(HasDrivePrefix("1:"));
    EXPECT_FALSE(HasDrivePrefix("/c:"));
}

TEST(PathHelpersTest, RenameFileExtension) {
    const fwtest::TestFolder folder("fw-pathhelpers");
    // With an empty folder path the names below would point into the root of the file system, so
    // the test stops here.
    ASSERT_FALSE(folder.Path().empty());
    const std::string root = folder.Path();
    // Each temporary stream closes at the end of its statement, so the contents are written before
    // the rename.
    std::ofstream(root + "/f.bin") << "new";
    std::ofstream(root + "/f.hex") << "old";
    std::ofstream(root + "/g.hex") << "keep";

    // An existing target is replaced; '\' in the path is a separator.
    EXPECT_EQ(RenameFileExtension(C_CLString(root + "\\f.bin"), "hex"), 0);
    EXPECT_FALSE(fs::exists(root + "/f.bin"));
    std::ifstream renamed(root + "/f.hex");
    // Reading "new" shows that f.bin took the place of the old f.hex, which mere existence of the
    // target would not prove.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(renamed), {}), "new");

    // A file that cannot be renamed leaves the existing target alone.
    EXPECT_EQ(RenameFileExtension(C_CLString(root + "/g.bin"), "hex"), -1);
    EXPECT_TRUE(fs::exists(root + "/g.hex"));
}

}  // namespace
