/*
 * Checks which programs may be started with raised rights: those that nobody but root and the
 * starting user can change. The first test varies the modes of the file and its folder, the second
 * what the path points to and who owns the file. Each call yields either the resolved program or a
 * reason in the text passed in.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/ProgramSafety.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace platform {
namespace {

TEST(ProgramSafety, OnlyProgramsNoOtherUserCanChange) {
    struct Case {
        const char* what;
        mode_t fileMode, folderMode;
        bool safe;
    } cases[] = {
        {"owner-only program", 0755, 0755, true},
        {"others may write the file", 0757, 0755, false},
        {"the group may write the file", 0775, 0755, false},
        {"others may write the folder", 0755, 0777, false},
        {"a shared folder with the sticky bit", 0755, 01777, true},
    };
    for (const Case& c : cases) {
        fwtest::TestFolder folder("program-safety");
        const std::string dir = folder / "bin";
        // The final modes are set by chmod below, because mkdir's mode is cut by the umask.
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        fwtest::WriteFile(dir + "/prog", "x");
        ::chmod((dir + "/prog").c_str(), c.fileMode);
        ::chmod(dir.c_str(), c.folderMode);
        std::string why;
        const auto program = CheckSafeToElevate(dir + "/prog", getuid(), why);
        EXPECT_EQ(program.has_value(), c.safe) << c.what << ": " << why;
        // The reason is empty exactly when the program is accepted.
        EXPECT_EQ(why.empty(), c.safe) << c.what;
        ::chmod(dir.c_str(), 0700);
    }
}

TEST(ProgramSafety, LinksResolveAndOnlyFilesQualify) {
    fwtest::TestFolder folder("program-safety");
    fwtest::WriteFile(folder / "prog", "x");
    ::chmod((folder / "prog").c_str(), 0755);
    ASSERT_EQ(::symlink((folder / "prog").c_str(), (folder / "link").c_str()), 0);
    std::string why;
    const auto program = CheckSafeToElevate(folder / "link", getuid(), why);
    ASSERT_TRUE(program) << why;
    char real[PATH_MAX];
    // The result names the real file, so a link changed later does not matter.
    EXPECT_EQ(program->path, realpath((folder / "prog").c_str(), real));

    EXPECT_FALSE(CheckSafeToElevate(folder.Path(), getuid(), why));
    EXPECT_FALSE(CheckSafeToElevate(folder / "missing", getuid(), why));
    EXPECT_FALSE(CheckSafeToElevate("", getuid(), why));
    // A program of a third user (neither root nor the one who starts it), who could change it.
    if (getuid() == 0) {
        ASSERT_EQ(::chown((folder / "prog").c_str(), 54321, static_cast<gid_t>(-1)), 0);
        EXPECT_FALSE(CheckSafeToElevate(folder / "prog", getuid(), why));
    } else {
        // The file's owner is now neither root nor the given user.
        EXPECT_FALSE(CheckSafeToElevate(folder / "prog", getuid() + 1, why));
    }
    // Either branch leaves its own refusal in the text, replacing earlier ones.
    EXPECT_NE(why.find("belongs to another user"), std::string::npos) << why;
}

}  // namespace
}  // namespace platform
