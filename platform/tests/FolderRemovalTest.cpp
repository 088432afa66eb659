// The removal of a folder with everything in it: a folder without its owner's rights is opened up
// only through a descriptor of it opened without following a link, never by its name, so a link
// that takes a folder's name while the removal is at it changes nothing where it leads. And the
// open of a folder below another, which never goes through a link either.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/TextFile.h"
#include "platform/base/ScopedFd.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/Files.h"
#include "platform/testing/OtherUser.h"
#include "platform/testing/PidNamespace.h"
#include "platform/testing/TestFolder.h"

namespace {

using fwtest::ModeOf;

// Time enough for any removal here; the alarm only ends a child that hangs.
constexpr unsigned kChildSeconds = 60;
// The exit code of a child that could not hide /proc.
constexpr int kNoMountNamespace = 78;

// Whether SwapForALink took place.
bool g_swapped = false;

// At the look at the folder "victim": renames it to "aside" (in the same folder: a folder that may
// not be written cannot be moved to another) and puts in its place a link to the folder "other"
// beside the folder above. Once.
void SwapForALink(int folderFd, const char* name) {
    if (std::strcmp(name, "victim") != 0)
        return;
    platform::SetFolderLookedHook(nullptr);
    g_swapped =
        renameat(folderFd, name, folderFd, "aside") == 0 && symlinkat("../other", folderFd, name) == 0;
    EXPECT_TRUE(g_swapped) << std::strerror(errno);
}

// The folders and files of a test belong to the user that removes them. Root's rights would open
// and empty any folder whatever its mode, so where the test runs as root they belong to a user of
// no account, and the removal runs as that user; they are reached through a descriptor of the test's
// folder, wherever TMPDIR is.
class FolderRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        asOther_ = geteuid() == 0;
        user_ = asOther_ ? fwtest::UnusedUserId(taken_) : geteuid();
        group_ = asOther_ ? fwtest::UnusedGroupId(taken_) : getegid();
        folderFd_.Reset(open(folder_.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folderFd_.Valid());
        if (lchown(folder_.Path().c_str(), user_, group_) != 0)
            GTEST_SKIP() << "the test's folder cannot be given to a user of no account here (under "
                         << folder_.Path() << "): " << std::strerror(errno);
    }

    std::string At(const std::string& name) const { return folder_ / name; }
    bool Exists(const std::string& name) const {
        struct stat st {};
        return lstat(At(name).c_str(), &st) == 0;
    }
    // A folder (of mode 0700 until Mode), or a file holding its own name, of the removing user.
    void Folder(const std::string& name) {
        ASSERT_EQ(mkdir(At(name).c_str(), 0700), 0) << name;
        ASSERT_EQ(lchown(At(name).c_str(), user_, group_), 0) << name;
    }
    void File(const std::string& name) {
        fwtest::WriteFile(At(name), name);
        ASSERT_EQ(lchown(At(name).c_str(), user_, group_), 0) << name;
    }
    void Mode(const std::string& name, mode_t mode) { ASSERT_EQ(chmod(At(name).c_str(), mode), 0) << name; }

    // Runs body in a child as the removing user.
    int AsOwner(const std::function<int()>& body) {
        return asOther_ ? fwtest::ExitCodeAsUser(user_, group_, {}, body)
                        : fwtest::ExitCodeWithin(kChildSeconds, body);
    }

    fwtest::TestFolder folder_{"fw-folder-removal"};
    base::ScopedFd folderFd_;
    std::vector<uint32_t> taken_;
    bool asOther_ = false;
    uid_t user_ = 0;
    gid_t group_ = 0;
};

// A folder without its owner's full rights, of a mode its owner may read and of one it may not,
// goes wholly with what it holds. Where a link to another folder takes its name after the removal
// looked at it, the link goes as a link and the folder it leads to keeps its mode and content (the
// folder renamed away goes with the removal's next pass).
TEST_F(FolderRemoval, ALinkInAFoldersPlaceChangesNoModeThroughIt) {
    for (const mode_t mode : {0500, 0400, 0100, 0000}) {
        SCOPED_TRACE(::testing::Message() << "mode 0" << std::oct << mode);
        Folder("tree");
        Folder("tree/sub");
        File("tree/sub/f");
        Folder("tree/sub/deeper");
        File("tree/sub/deeper/g");
        Folder("tree/victim");
        File("tree/victim/v");
        Folder("other");
        File("other/keep");
        Mode("other", 0755);
        Mode("tree/sub/deeper", mode);
        Mode("tree/sub", mode);
        Mode("tree/victim", mode);

        EXPECT_EQ(AsOwner([&] {
                      platform::SetFolderLookedHook(&SwapForALink);
                      const bool removed = platform::RemoveFolderTree(folderFd_.Get(), "tree");
                      return !g_swapped ? 2 : removed ? 0 : 1;
                  }),
                  0);
        EXPECT_FALSE(Exists("tree"));
        EXPECT_EQ(ModeOf(At("other")), 0755u);
        EXPECT_EQ(fwtest::ReadFile(At("other/keep")), std::string("other/keep"));
        EXPECT_TRUE(platform::RemoveFolderTree(At("other")));
    }
}

// A folder its owner may not read can be opened up only through its descriptor's name in /proc.
// Without /proc it stays as it was, with what it holds, while one its owner may read still goes.
TEST_F(FolderRemoval, WithoutProcAFolderItsOwnerMayNotReadStays) {
    Folder("readable");
    File("readable/f");
    Mode("readable", 0500);
    Folder("unreadable");
    File("unreadable/f");
    Mode("unreadable", 0000);

    const int code = fwtest::ExitCodeWithin(kChildSeconds, [&] {
        if (!fwtest::NewMountNamespace() || mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            return kNoMountNamespace;
        const auto remove = [&] {
            platform::RemoveFolderEntry(folderFd_.Get(), "readable");
            platform::RemoveFolderEntry(folderFd_.Get(), "unreadable");
            return 0;
        };
        // The removal runs with the owner's rights alone: root's, or those the user namespace of
        // the mount gave, would read any folder.
        if (asOther_)
            return fwtest::ExitCodeAsUser(user_, group_, {}, remove);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
        return syscall(SYS_capset, &header, none) == 0 ? remove() : kNoMountNamespace;
    });
    if (code == kNoMountNamespace)
        GTEST_SKIP() << "no mount namespace can be made here to hide /proc in";
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(Exists("readable"));
    ASSERT_TRUE(Exists("unreadable"));
    EXPECT_EQ(ModeOf(At("unreadable")), 0u);
    Mode("unreadable", 0700);
    EXPECT_TRUE(Exists("unreadable/f"));
}

// A path whose last name is "." or ".." names the folder reached through every name before it,
// links too: it is refused, and the folder a link before it leads to keeps what it holds. Names
// that merely start or end with dots are folders like any other.
TEST(FolderRemovalByPath, APathEndingInADotNameIsRefused) {
    fwtest::TestFolder folder("fw-folder-removal-path");
    ASSERT_EQ(mkdir((folder / "outside").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder / "outside/sub").c_str(), 0700), 0);
    fwtest::WriteFile(folder / "outside/keep", "keep");
    ASSERT_EQ(symlink("outside", (folder / "link").c_str()), 0);
    for (const char* end : {"/.", "/./", "/.//", "/sub/..", "/sub/../"}) {
        SCOPED_TRACE(end);
        EXPECT_FALSE(platform::RemoveFolderTree(folder / "link" + end));
        EXPECT_EQ(fwtest::ReadFile(folder / "outside/keep"), std::string("keep"));
    }
    for (const char* name : {"...", ".x", "x.", "..x"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(mkdir((folder / name).c_str(), 0700), 0);
        fwtest::WriteFile(folder / name + "/f", "f");
        EXPECT_TRUE(platform::RemoveFolderTree(folder / name + "/"));
        struct stat st {};
        EXPECT_NE(lstat((folder / name).c_str(), &st), 0);
    }
}

// A name of an open folder that is "." or "..", or holds a separator, reaches the folder itself,
// the one above it, or what a link on the way leads to: every removal by name refuses it, and
// every folder keeps what it holds.
TEST(FolderRemovalByName, ANameThatIsNoEntryIsRefused) {
    fwtest::TestFolder folder("fw-folder-removal-name");
    for (const char* made : {"base", "base/sub", "outside", "outside/sub"})
        ASSERT_EQ(mkdir((folder / made).c_str(), 0700), 0) << made;
    const std::vector<std::string> files{"keep", "base/keep", "base/sub/f", "outside/keep", "outside/sub/f"};
    for (const std::string& file : files)
        fwtest::WriteFile(folder / file, file);
    ASSERT_EQ(symlink("../outside", (folder / "base/L").c_str()), 0);
    const base::ScopedFd base(open((folder / "base").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(base.Valid());
    const struct {
        const char* form;
        std::function<bool(const std::string& name)> remove;  // false where it refused
    } removals[] = {
        {"RemoveFolderTree",
         [&](const std::string& name) { return platform::RemoveFolderTree(base.Get(), name); }},
        {"RemoveFolderEntry",
         [&](const std::string& name) {
             errno = 0;
             platform::RemoveFolderEntry(base.Get(), name);
             return errno != EINVAL;
         }},
        {"RemoveFolderKeeping",
         [&](const std::string& name) {
             return platform::RemoveFolderKeeping(base.Get(), name, [](const std::string&) { return false; });
         }},
    };
    for (const auto& removal : removals) {
        for (const char* name : {".", "./", "..", "../", "sub/..", "L/.", "L/", "L/sub", "sub/f"}) {
            SCOPED_TRACE(std::string(removal.form) + "(\"" + name + "\")");
            errno = 0;
            EXPECT_FALSE(removal.remove(name));
            EXPECT_EQ(errno, EINVAL);
            for (const std::string& file : files)
                EXPECT_EQ(fwtest::ReadFile(folder / file), file);
        }
    }
}

// A folder below an open one is reached one name at a time: a link on the way, whether it leads to
// a folder or nowhere, is refused as a link and a file as no folder, naming the way up to it, and
// with make nothing is made past it. Without make a missing name is ENOENT; with make every missing
// folder is made and those there are taken as they are.
TEST(FolderBelow, ALinkOrAFileOnTheWayIsRefusedAndNamed) {
    fwtest::TestFolder folder("fw-folder-below");
    for (const char* made : {"base", "base/a", "outside", "outside/b"})
        ASSERT_EQ(mkdir((folder / made).c_str(), 0700), 0) << made;
    ASSERT_EQ(symlink("../../outside", (folder / "base/a/L").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (folder / "base/a/D").c_str()), 0);
    fwtest::WriteFile(folder / "base/a/f", "f");
    const base::ScopedFd base(open((folder / "base").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(base.Valid());
    const struct {
        const char* inside;
        int error;
        const char* failedAt;
    } cases[] = {
        {"a/L", ELOOP, "a/L"},       {"a/L/b/new", ELOOP, "a/L"}, {"a/D/new", ELOOP, "a/D"},
        {"a/f/new", ENOTDIR, "a/f"}, {"a/../a", EINVAL, "a/.."},
    };
    for (const auto& c : cases) {
        for (const bool make : {false, true}) {
            SCOPED_TRACE(std::string(c.inside) + (make ? " made" : ""));
            std::string failedAt;
            errno = 0;
            EXPECT_FALSE(platform::OpenFolderBelow(base.Get(), c.inside, make, 0700, &failedAt).Valid());
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(failedAt, c.failedAt);
        }
    }
    EXPECT_EQ(fwtest::FolderEntries(folder / "outside"), std::vector<std::string>{"b"});
    EXPECT_EQ(fwtest::FolderEntries(folder / "outside/b"), std::vector<std::string>{});
    EXPECT_EQ(fwtest::ReadFile(folder / "base/a/f"), std::string("f"));

    std::string failedAt;
    EXPECT_FALSE(platform::OpenFolderBelow(base.Get(), "a/x/y", false, 0700, &failedAt).Valid());
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(failedAt, "a/x");
    const base::ScopedFd made(platform::OpenFolderBelow(base.Get(), "a/x/y", true, 0700));
    ASSERT_TRUE(made.Valid());
    struct stat st {};
    ASSERT_EQ(fstat(made.Get(), &st), 0);
    struct stat there {};
    ASSERT_EQ(lstat((folder / "base/a/x/y").c_str(), &there), 0);
    EXPECT_EQ(st.st_ino, there.st_ino);
    EXPECT_TRUE(S_ISDIR(there.st_mode));
}

}  // namespace
