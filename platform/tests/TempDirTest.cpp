// The private temporary folder: mode, place, unique files, removal without following links, and
// the sweep of the folders that killed processes left; and the removal of it and of test folders
// on a file system that hides removed open files.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/OwnerLock.h"
#include "platform/TempDir.h"
#include "platform/TextFile.h"
#include "platform/base/ScopedFd.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/Files.h"
#include "platform/testing/FuseFolder.h"
#include "platform/testing/MemoryBound.h"
#include "platform/testing/PidNamespace.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

using fwtest::ModeOf;
using fwtest::ReadFile;
using fwtest::ScopedEnv;
using fwtest::TestFolder;
using fwtest::WriteFile;

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// What a child wrote into the pipe until it closed its end; the read end is closed after.
std::string ReadToEnd(int fd) {
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Sets a file's or folder's change time back by the seconds, as if it had been left that long.
void Age(const std::string& path, int seconds) {
    const timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Whether another open file can take the lock on path without waiting (and drops it again).
bool Lockable(const std::string& path) {
    base::ScopedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.Valid() && flock(fd.Get(), LOCK_EX | LOCK_NB) == 0;
}

// Each test gets a fresh private folder under a test folder of its own.
class TempDir : public ::testing::Test {
protected:
    TempDir() : env_("TMPDIR", base_.Path().c_str()) { platform::RemovePrivateTempDir(); }
    ~TempDir() override { platform::RemovePrivateTempDir(); }

    TestFolder base_;
    ScopedEnv env_;
};

TEST_F(TempDir, PrivateFolderUnderTmpdirWithMode0700) {
    const std::string dir = platform::PrivateTempDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(dir.rfind(base_.Path() + "/", 0), 0u) << dir;
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    // The same folder on every use.
    EXPECT_EQ(platform::PrivateTempDir(), dir);
    EXPECT_EQ(platform::TempPath("Fixed.bin"), dir + "Fixed.bin");
}

TEST_F(TempDir, RelativeTmpdirIsIgnored) {
    platform::RemovePrivateTempDir();
    ScopedEnv relative("TMPDIR", "relative/folder");
    EXPECT_EQ(platform::PrivateTempDir().rfind("/tmp/", 0), 0u) << platform::PrivateTempDir();
}

TEST_F(TempDir, FirstCreationFromManyThreadsMakesOneFolder) {
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = platform::PrivateTempDir(); });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(fwtest::FolderEntries(base_.Path()).size(), 1u);
}

TEST_F(TempDir, CreateTempFileIsExclusiveAndPrivate) {
    std::set<std::string> paths;
    for (int i = 0; i < 20; ++i) {
        std::string path;
        int fd = platform::CreateTempFile("wmp", path);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(paths.insert(path).second) << path;
        EXPECT_EQ(path.rfind(platform::PrivateTempDir() + "wmp", 0), 0u) << path;
        EXPECT_EQ(path.size(), platform::PrivateTempDir().size() + 3 + 6);
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        ASSERT_EQ(write(fd, "abc", 3), 3);
        close(fd);
        EXPECT_EQ(ReadFile(path), std::string("abc"));
    }
}

TEST_F(TempDir, FixedNamesAreNeverFollowedOrReused) {
    // What CreateTempFile relies on: an existing name or a planted link makes the open fail.
    const std::string planted = platform::TempPath("planted");
    const std::string outside = base_ / "outside.txt";
    WriteFile(outside, "outside");
    ASSERT_EQ(symlink(outside.c_str(), planted.c_str()), 0);
    EXPECT_LT(open(planted.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600), 0);
    EXPECT_EQ(ReadFile(outside), std::string("outside"));
}

// A file under a name that came from outside: made directly in the folder with exactly its bytes,
// or not at all, leaving what is there and what lies outside as it was.
TEST_F(TempDir, NamedFileIsMadeOnlyUnderAPlainFreeName) {
    const std::string dir = platform::PrivateTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string made = platform::WriteNamedTempFile("z4-31.bin", "\x01\x02\x03", 3);
    EXPECT_EQ(made, dir + "z4-31.bin");
    EXPECT_EQ(ReadFile(made), std::string("\x01\x02\x03"));
    EXPECT_EQ(ModeOf(made), 0600u);
    EXPECT_EQ(platform::WriteNamedTempFile("empty", "", 0), dir + "empty");

    WriteFile(dir + "taken.bin", "taken");
    const std::string outside = base_ / "outside.bin";
    WriteFile(outside, "outside");
    ASSERT_EQ(symlink(outside.c_str(), (dir + "planted.bin").c_str()), 0);
    const std::string mark = dir + platform::kPrivateFolderMark;
    ASSERT_TRUE(Exists(mark));
    const std::vector<std::string> before = fwtest::FolderEntries(dir);
    const std::string refused[] = {
        "",  // no name
        ".",
        "..",  // the folder and its parent
        platform::kPrivateFolderMark,
        ".hidden.bin",  // the folder's own names are hidden ones
        "sub/x.bin",
        "../x.bin",
        "..\\x.bin",
        "x\\..\\..\\y",
        std::string("x\0y", 3),  // a path cut at the zero byte
        std::string(256, 'n'),   // longer than a name may be
        "taken.bin",             // never replaced
        "planted.bin",           // a link there is not followed
        "z4-31.bin",             // nor the file made above
    };
    for (const std::string& name : refused) {
        EXPECT_EQ(platform::WriteNamedTempFile(name, "new", 3), "") << name;
    }
    EXPECT_EQ(fwtest::FolderEntries(dir), before);
    EXPECT_EQ(ReadFile(dir + "taken.bin"), std::string("taken"));
    EXPECT_EQ(ReadFile(outside), std::string("outside"));
    EXPECT_EQ(ReadFile(made), std::string("\x01\x02\x03"));
    EXPECT_FALSE(Exists(base_ / "x.bin"));
    EXPECT_EQ(platform::WriteNamedTempFile(std::string(255, 'n'), "n", 1), dir + std::string(255, 'n'));
}

// Asked to, a named file replaces the file an earlier named file left under its name, in one step
// and only while that is still the same file: never a file put in its place, a file of another
// origin or a link, and nothing of a refused or failed replacement stays.
TEST_F(TempDir, NamedFileReplacesOnlyTheOneAnEarlierNamedFileLeft) {
    using platform::NamedFileReplace;
    const std::string dir = platform::PrivateTempDir();
    const std::string own = platform::WriteNamedTempFile("own.bin", "one", 3);
    ASSERT_EQ(own, dir + "own.bin");
    int error = -1;
    EXPECT_EQ(platform::WriteNamedTempFile("own.bin", "two!", 4, NamedFileReplace::OwnNamedFile, &error),
              own);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ReadFile(own), std::string("two!"));
    EXPECT_EQ(ModeOf(own), 0600u);
    EXPECT_EQ(platform::WriteNamedTempFile("own.bin", "three", 5, NamedFileReplace::OwnNamedFile), own);
    EXPECT_EQ(ReadFile(own), std::string("three"));

    // A failed write leaves the earlier content.
    {
        const std::vector<std::string> before = fwtest::FolderEntries(dir);
        const fwtest::FileSizeLimit limit(4);
        EXPECT_EQ(
            platform::WriteNamedTempFile("own.bin", "too long", 8, NamedFileReplace::OwnNamedFile, &error),
            "");
        EXPECT_EQ(error, EFBIG);
        EXPECT_EQ(fwtest::FolderEntries(dir), before);
    }
    EXPECT_EQ(ReadFile(own), std::string("three"));

    // Another file in its place (the earlier one kept alive, so that it is surely another file), a
    // file of another origin and a link are not its own.
    ASSERT_EQ(rename(own.c_str(), (base_ / "kept.bin").c_str()), 0);
    WriteFile(own, "other");
    WriteFile(dir + "taken.bin", "taken");
    const std::string outside = base_ / "outside.bin";
    WriteFile(outside, "outside");
    ASSERT_EQ(symlink(outside.c_str(), (dir + "planted.bin").c_str()), 0);
    const std::vector<std::string> before = fwtest::FolderEntries(dir);
    for (const char* name : {"own.bin", "taken.bin", "planted.bin"}) {
        EXPECT_EQ(platform::WriteNamedTempFile(name, "new", 3, NamedFileReplace::OwnNamedFile, &error), "")
            << name;
        EXPECT_EQ(error, EEXIST) << name;
    }
    EXPECT_EQ(fwtest::FolderEntries(dir), before);
    EXPECT_EQ(ReadFile(own), std::string("other"));
    EXPECT_EQ(ReadFile(dir + "taken.bin"), std::string("taken"));
    EXPECT_EQ(ReadFile(outside), std::string("outside"));
}

TEST_F(TempDir, RemovalDeletesEverythingButNeverFollowsLinks) {
    const std::string dir = platform::PrivateTempDir();
    const std::string outsideFolder = base_ / "keep";
    ASSERT_EQ(mkdir(outsideFolder.c_str(), 0700), 0);
    WriteFile(outsideFolder + "/precious.txt", "precious");

    ASSERT_EQ(mkdir((dir + "sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "sub/deeper").c_str(), 0700), 0);
    WriteFile(dir + "sub/deeper/file", "x");
    WriteFile(dir + "top", "y");
    ASSERT_EQ(symlink(outsideFolder.c_str(), (dir + "link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink((outsideFolder + "/precious.txt").c_str(), (dir + "sub/link-to-file").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "readonly").c_str(), 0700), 0);
    WriteFile(dir + "readonly/inside", "z");
    ASSERT_EQ(chmod((dir + "readonly").c_str(), 0500), 0);

    platform::RemovePrivateTempDir();
    EXPECT_FALSE(Exists(dir));
    EXPECT_EQ(ReadFile(outsideFolder + "/precious.txt"), std::string("precious"));

    // The next use makes a new folder.
    const std::string next = platform::PrivateTempDir();
    EXPECT_FALSE(next.empty());
    EXPECT_TRUE(Exists(next));
}

TEST_F(TempDir, RemovedAtExitByTheProcessThatMadeIt) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        const std::string dir = platform::PrivateTempDir();
        WriteFile(dir + "file", "x");
        if (write(fds[1], dir.data(), dir.size()) != static_cast<ssize_t>(dir.size()))
            _exit(2);
        close(fds[1]);
        exit(0);  // runs the exit handlers
    }
    close(fds[1]);
    const std::string dir = ReadToEnd(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(dir.empty());
    EXPECT_FALSE(Exists(dir)) << dir;
}

TEST_F(TempDir, ForkedChildExitingLeavesTheParentsFolder) {
    const std::string dir = platform::PrivateTempDir();
    WriteFile(dir + "file", "x");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A folder of its own drops the child's copy of the parent's mark.
        _exit(platform::PrivateTempDir() != dir ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(dir + "file"), std::string("x"));
    EXPECT_FALSE(Lockable(dir + platform::kPrivateFolderMark)) << "the parent's mark is held still";
}

// A process that is pid 1 of its namespace (a program in a container) and makes a namespace of its
// own for a child it forks has a child that is pid 1 too: the child's exit still leaves the
// parent's folder, which the parent goes on using.
TEST_F(TempDir, APid1ChildOfAPid1ParentLeavesTheParentsFolder) {
    constexpr int kNoNamespace = 77;
    const auto waitFor = [](pid_t child) {
        int status = 0;
        while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    };
    const int code = fwtest::ExitCodeWithin(60, [&] {
        if (!fwtest::NewPidNamespace())
            return kNoNamespace;
        const pid_t parent = fork();
        if (parent == 0) {
            const std::string dir = platform::PrivateTempDir();
            if (getpid() != 1 || dir.empty() || !fwtest::NewPidNamespace())
                _exit(kNoNamespace);
            WriteFile(dir + "file", "x");
            const pid_t child = fork();
            if (child == 0)
                exit(getpid() == 1 ? 0 : 4);  // runs the exit handlers
            const int childCode = waitFor(child);
            EXPECT_EQ(childCode, 0) << "the child was no pid 1";
            EXPECT_EQ(ReadFile(dir + "file"), std::string("x")) << "the child removed the parent's folder";
            EXPECT_FALSE(Lockable(dir + platform::kPrivateFolderMark)) << "the parent's mark is held still";
            _exit(0);
        }
        return waitFor(parent);
    });
    if (code == kNoNamespace)
        GTEST_SKIP() << "no process-id namespace of its own can be made here";
    EXPECT_EQ(code, 0);
}

// A death test's child ends with _exit, which runs no exit handlers: the memory bound it runs its
// work in removes the private folder the work made there, and the parent's folder stays.
TEST_F(TempDir, AChildEndingWithinItsMemoryBoundLeavesNoFolderOfItsOwn) {
    const std::string dir = platform::PrivateTempDir();
    ASSERT_FALSE(dir.empty());
    const auto work = [&] {
        const std::string own = platform::PrivateTempDir();
        return !own.empty() && own != dir;
    };
    EXPECT_EXIT(fwtest::ExitWithinMemory(work, 64), ::testing::ExitedWithCode(0), "");
    const std::string folder = dir.substr(0, dir.size() - 1);
    EXPECT_EQ(fwtest::FolderEntries(base_.Path()),
              std::vector<std::string>{folder.substr(folder.rfind('/') + 1)});
}

// A process id that no process has: a child's, after it has exited and been reaped.
pid_t DeadProcessId() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

TEST_F(TempDir, FolderNameCarriesTheOwnersProcessId) {
    const std::string dir = platform::PrivateTempDir();
    const std::string name = dir.substr(base_.Path().size() + 1, dir.size() - base_.Path().size() - 2);
    EXPECT_EQ(name.rfind("fusewright-" + std::to_string(getpid()) + "-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("fusewright--").size() + std::to_string(getpid()).size() + 6) << name;
    // The owner's mark is locked while the folder is the owner's; the folder itself is not, so
    // that file updates inside it, which lock the folder, never wait on the owner.
    EXPECT_FALSE(Lockable(dir + platform::kPrivateFolderMark));
    EXPECT_TRUE(Lockable(dir));
}

// A killed program's folder is swept once the program is gone; while it runs the folder stays.
TEST_F(TempDir, SweepRemovesTheFolderOfAKilledProcess) {
    int path[2];
    int hold[2];
    ASSERT_EQ(pipe(path), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(path[0]);
        close(hold[1]);
        const std::string dir = platform::PrivateTempDir();
        WriteFile(dir + "image.bin", std::string(4096, 'x'));
        if (write(path[1], dir.data(), dir.size()) != static_cast<ssize_t>(dir.size()))
            _exit(2);
        close(path[1]);
        char c;
        while (read(hold[0], &c, 1) < 0) {
        }
        _exit(0);
    }
    close(path[1]);
    close(hold[0]);
    const std::string dir = ReadToEnd(path[0]);
    ASSERT_FALSE(dir.empty());

    EXPECT_EQ(platform::SweepStalePrivateTempDirs(), 0);
    EXPECT_TRUE(Exists(dir + "image.bin"));

    kill(child, SIGKILL);
    close(hold[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(Exists(dir + "image.bin"));  // no exit handler ran
    EXPECT_EQ(platform::SweepStalePrivateTempDirs(), 1);
    EXPECT_FALSE(Exists(dir));
}

// What the sweep leaves: the folders of live owners, those being made, this process's own, other
// names, and files and links of the pattern.
TEST_F(TempDir, SweepKeepsLiveOwnersOtherNamesAndLinks) {
    const std::string own = platform::PrivateTempDir();
    const std::string dead = std::to_string(DeadProcessId());
    const std::string live = std::to_string(getpid());
    const std::string target = base_ / "target";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    WriteFile(target + "/precious", "p");

    const std::vector<std::string> kept = {
        "fusewright-" + live + "-Ab12Cd",    // a live owner of an earlier build (no mark)
        "fusewright-" + dead + "-Making",    // no mark yet: the owner is about to lock it
        "fusewright-" + dead + "-Marked",    // the mark is held, by a process we cannot see
        "fusewright-Ab12Cd",                 // no owner in the name
        "fusewright-" + dead + "-toolong1",  // not the pattern
        "fusewright-0-Ab12Cd",
        "other-" + dead + "-Ab12Cd",
    };
    for (const std::string& name : kept) {
        ASSERT_EQ(mkdir((base_ / name).c_str(), 0700), 0) << name;
        WriteFile(base_ / name + "/file", "x");
    }
    Age(base_ / kept[0], 2 * platform::kOwnerLockGraceSeconds);
    const std::string heldMark = base_ / kept[2] + "/" + platform::kPrivateFolderMark;
    WriteFile(heldMark, "");
    base::ScopedFd holder(open(heldMark.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(holder.Get(), LOCK_EX), 0);
    Age(base_ / kept[2], 2 * platform::kOwnerLockGraceSeconds);
    // Left by an owner whose id is alive here (another process has it now, or it lived in another
    // namespace): the free mark says it is abandoned.
    const std::string abandoned = base_ / ("fusewright-" + live + "-Left00");
    ASSERT_EQ(mkdir(abandoned.c_str(), 0700), 0);
    WriteFile(abandoned + "/" + platform::kPrivateFolderMark, "");
    // The user's own folder that only happens to have the name: not private, so not one of ours.
    const std::string lookalike = "fusewright-" + dead + "-backup";
    ASSERT_EQ(mkdir((base_ / lookalike).c_str(), 0700), 0);
    ASSERT_EQ(chmod((base_ / lookalike).c_str(), 0755), 0);
    WriteFile(base_ / lookalike + "/file", "x");
    const std::string link = base_ / ("fusewright-" + dead + "-Linked");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string file = base_ / ("fusewright-" + dead + "-AFile0");
    WriteFile(file, "f");
    const std::string stale = base_ / ("fusewright-" + dead + "-Stale0");
    ASSERT_EQ(mkdir(stale.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((stale + "/sub").c_str(), 0500), 0);
    Age(stale, 2 * platform::kOwnerLockGraceSeconds);  // of an earlier build: no mark, long left

    EXPECT_EQ(platform::SweepStalePrivateTempDirs(), 2);
    EXPECT_FALSE(Exists(stale));
    EXPECT_FALSE(Exists(abandoned));
    for (const std::string& name : kept)
        EXPECT_TRUE(Exists(base_ / name + "/file")) << name;
    EXPECT_TRUE(Exists(own));
    EXPECT_TRUE(Exists(link));
    EXPECT_EQ(ReadFile(target + "/precious"), std::string("p"));
    EXPECT_EQ(ReadFile(file), std::string("f"));
    EXPECT_TRUE(Exists(base_ / lookalike + "/file"));
}

// Two owners in two process-id namespaces, each with the same id there, share one folder for their
// private folders; one of them is killed. A sweep from a third namespace, where that id is no
// process, keeps the live owner's folder and removes the killed one's.
TEST(TempDirNamespaces, ASweepKeepsTheFolderOfALiveOwnerWithTheSameIdInAnotherNamespace) {
    std::string why;
    if (!fwtest::CanStartAlone(&why)) {
        GTEST_SKIP() << "no process-id namespace can be made here: " << why;
    }
    TestFolder scratch("tempdir-namespaces");
    const std::string shared = scratch / "shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    const auto folders = [&] {
        std::vector<std::string> names;
        for (const std::string& name : fwtest::FolderEntries(shared)) {
            if (Exists(shared + "/" + name + "/work.bin"))
                names.push_back(name);
        }
        return names;
    };

    const fwtest::ProcessResult killed =
        fwtest::RunProgram({FW_TEMPDIR_OWNER, "killed", shared}, scratch.Path(), fwtest::Sight::Alone);
    ASSERT_EQ(killed.exitCode, 0) << killed.err;
    const std::vector<std::string> left = folders();
    ASSERT_EQ(left.size(), 1u);
    const fwtest::RunningCopies live({FW_TEMPDIR_OWNER, "live", shared}, 1, scratch.Path(),
                                     fwtest::Sight::Alone);
    ASSERT_TRUE(live.Started());
    for (int i = 0; i < 1000 && folders().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> both = folders();
    ASSERT_EQ(both.size(), 2u);
    // The same id in both names.
    EXPECT_EQ(both[0].substr(0, both[0].rfind('-')), both[1].substr(0, both[1].rfind('-')));
    const std::string liveFolder = both[0] == left[0] ? both[1] : both[0];

    const fwtest::ProcessResult sweep =
        fwtest::RunProgram({FW_TEMPDIR_OWNER, "sweep", shared}, scratch.Path(), fwtest::Sight::Alone);
    ASSERT_EQ(sweep.exitCode, 0) << sweep.err;
    EXPECT_EQ(sweep.out, "1\n");
    EXPECT_EQ(folders(), std::vector<std::string>{liveFolder});
}

// On a file system that keeps a file removed while open under a hidden name until its last close
// (FUSE), the owner's open mark must not keep the folder: nothing is left, not even a hidden file,
// when the owner ends, when it removes its folder, or when a sweep removes a killed owner's.
TEST(TempDirOnFuse, NothingOfTheFolderIsLeft) {
    fwtest::FuseFolder fuse;
    if (fuse.Path().empty()) {
        GTEST_SKIP() << fuse.Why();
    }
    TestFolder scratch("tempdir-fuse");
    for (const std::string owner : {"exits", "removes", "killed"}) {
        // Each in a folder of its own, seen through the mount and below it.
        const std::string base = fuse / owner;
        const std::string below = fuse.Backing() + "/" + owner;
        ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
        const fwtest::ProcessResult made =
            fwtest::RunProgram({FW_TEMPDIR_OWNER, owner, base}, scratch.Path());
        ASSERT_EQ(made.exitCode, 0) << owner << ": " << made.err;
        if (owner == "killed") {
            ASSERT_EQ(fwtest::FolderEntries(below).size(), 1u);
            const fwtest::ProcessResult sweep =
                fwtest::RunProgram({FW_TEMPDIR_OWNER, "sweep", base}, scratch.Path());
            EXPECT_EQ(sweep.out, "1\n") << sweep.err;
        }
        EXPECT_EQ(fwtest::FolderEntries(below), std::vector<std::string>{}) << owner;
    }
}

// A test folder goes once what it held is closed, also on FUSE, where a file removed while open
// stays under a hidden name until its close; while a file is still open there, the removal ends
// with a failure naming what is left rather than chasing the file's new hidden names for ever.
TEST(TestFolderOnFuse, GoesOnceClosedAndFailsRatherThanHangsWhileAFileIsOpen) {
    fwtest::FuseFolder fuse;
    if (fuse.Path().empty()) {
        GTEST_SKIP() << fuse.Why();
    }
    ScopedEnv tmpdir("TMPDIR", fuse.Path().c_str());
    {
        TestFolder closed("closed");
        ASSERT_EQ(mkdir((closed / "sub").c_str(), 0700), 0);
        WriteFile(closed / "sub/log.txt", "x");
        base::ScopedFd log(open((closed / "sub/log.txt").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(unlink((closed / "sub/log.txt").c_str()), 0);  // hidden while open
        log.Reset();
    }
    EXPECT_EQ(fwtest::FolderEntries(fuse.Backing()), std::vector<std::string>{});

    // Two files held in a sub-folder, as a program's folder holds the libraries it has loaded.
    EXPECT_TRUE(fwtest::AnswersWithin(30, [] {
        auto held = std::make_unique<TestFolder>("held");
        const std::string path = held->Path();
        if (mkdir((*held / "program").c_str(), 0700) != 0)
            return false;
        std::vector<base::ScopedFd> files;
        for (const char* name : {"program/a.so", "program/b.so"}) {
            WriteFile(*held / name, "x");
            files.emplace_back(open((*held / name).c_str(), O_RDONLY | O_CLOEXEC));
        }
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            held.reset();
        }
        const std::string left = path + "/program/.fuse_hidden";
        const bool reported =
            failures.size() == 1 &&
            std::string(failures.GetTestPartResult(0).message()).find(left) != std::string::npos;
        files.clear();
        return reported && platform::RemoveFolderTree(path);
    }));
    EXPECT_EQ(fwtest::FolderEntries(fuse.Backing()), std::vector<std::string>{});
}

}  // namespace
