// The one save of a user's file: a kill, a full disk or a refusal at any step leaves the earlier
// file as it was and nothing beside it; modes, links, long names and stale temporaries (which are
// the only files a save removes).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/OwnerLock.h"
#include "platform/SafeSave.h"
#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/Files.h"
#include "platform/testing/FuseFolder.h"
#include "platform/testing/HeldCopy.h"
#include "platform/testing/OtherUser.h"
#include "platform/testing/PidNamespace.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/SaveFaults.h"
#include "platform/testing/TestFolder.h"
#include "platform/testing/ThreadWaits.h"

namespace {

using fwtest::FolderEntries;
using fwtest::ModeOf;
using fwtest::ReadFile;
using fwtest::SaveTemporaries;
using fwtest::WriteFile;
using platform::SaveFailure;
using platform::SaveStep;

const std::vector<std::string> kJustTarget{"target.bin"};

class SafeSaveTest : public ::testing::Test {
protected:
    ~SafeSaveTest() override { platform::SetSaveStepHook({}); }
    std::string Target() const { return folder_ / "target.bin"; }
    fwtest::TestFolder folder_;
};

// A temporary's name beside target, as a save by saver gives it: linked from its locked
// unnamed file, or made with its name.
std::string Linked(const std::string& target, pid_t saver, unsigned n = 0) {
    return "." + target + ".fwsave-" + std::to_string(saver) + "-" + std::to_string(n);
}
std::string Named(const std::string& target, pid_t saver, unsigned n = 0) {
    return "." + target + ".fwsave-named-" + std::to_string(saver) + "-" + std::to_string(n);
}

void Age(const std::string& path, time_t seconds) {
    const time_t then = time(nullptr) - seconds;
    const timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// An id that no process has now.
pid_t GoneProcessId() {
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    EXPECT_GT(gone, 0);
    EXPECT_EQ(waitpid(gone, nullptr, 0), gone);
    return gone;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

const auto kNoUnnamedFiles = [](SaveStep step) { return step == SaveStep::Create ? EOPNOTSUPP : 0; };

// A content larger than one stdio buffer, so that a stream writes it in several pieces.
std::string Large() {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

struct KillCase {
    const char* name;
    SaveStep step;
    int occurrence;
};

class KilledSave : public SafeSaveTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledSave, LeavesTheEarlierFileAndNothingThatOutlivesTheNextSave) {
    WriteFile(Target(), "earlier");
    ASSERT_TRUE(fwtest::KillDuringSave(
        GetParam().step,
        [&] {
            platform::SafeSave save(Target());
            fputs(Large().c_str(), save.Stream());
            save.Commit();
        },
        GetParam().occurrence));
    EXPECT_EQ(ReadFile(Target()), std::string("earlier"));
    fwtest::SweepLeftovers(folder_.Path());
    EXPECT_EQ(FolderEntries(folder_.Path()), kJustTarget);

    ASSERT_TRUE(platform::SaveFile(Target(), std::string("later")));
    EXPECT_EQ(ReadFile(Target()), std::string("later"));
    EXPECT_EQ(FolderEntries(folder_.Path()), kJustTarget);
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledSave,
                         ::testing::Values(KillCase{"FirstWrite", SaveStep::Write, 1},
                                           KillCase{"HalfWritten", SaveStep::Write, 2},
                                           KillCase{"BeforeSync", SaveStep::Sync, 1},
                                           KillCase{"BeforeRename", SaveStep::Rename, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// On a file system without unnamed files the temporary has its name from the start and its lock a
// moment later, so nothing tells a killed saver's file from a live one's of another process-id
// namespace that has not locked it yet: it stays through the grace time, then goes with a save.
TEST_F(SafeSaveTest, NamedTemporaryOfAKilledRunGoesOnceItsGraceTimeIsOver) {
    WriteFile(Target(), "earlier");
    ASSERT_TRUE(fwtest::KillDuringSave(
        SaveStep::Sync, [&] { platform::SaveFile(Target(), std::string("later")); }, 1, kNoUnnamedFiles));
    EXPECT_EQ(ReadFile(Target()), std::string("earlier"));
    const std::vector<std::string> left = SaveTemporaries(folder_.Path());
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(FolderEntries(folder_.Path()).size(), 2u);

    platform::SetSaveStepHook(kNoUnnamedFiles);
    ASSERT_TRUE(platform::SaveFile(Target(), std::string("later")));
    EXPECT_EQ(ReadFile(Target()), std::string("later"));
    ASSERT_EQ(SaveTemporaries(folder_.Path()), left) << "a fresh named temporary went";

    Age(folder_ / left[0], platform::kOwnerLockGraceSeconds + 60);
    ASSERT_TRUE(platform::SaveFile(Target(), std::string("last")));
    EXPECT_EQ(ReadFile(Target()), std::string("last"));
    EXPECT_EQ(FolderEntries(folder_.Path()), kJustTarget);
}

TEST_F(SafeSaveTest, FullFileSystemLeavesTheEarlierFileAndReportsIt) {
    fwtest::FullFolder full;
    const std::string target = full / "list.csv";
    WriteFile(target, "earlier");
    full.Fill();
    SaveFailure failure = SaveFailure::None;
    int error = 0;
    EXPECT_FALSE(platform::SaveFile(target, Large(), {}, &failure, &error));
    EXPECT_EQ(failure, SaveFailure::NoRoom);
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(ReadFile(target), std::string("earlier"));
    EXPECT_EQ(full.Entries(), std::vector<std::string>{"list.csv"});
    EXPECT_NE(platform::SaveFailureText(target, failure, error).find("no room"), std::string::npos);
}

TEST_F(SafeSaveTest, FolderThatRefusesNewFiles) {
    WriteFile(Target(), "earlier");
    platform::SetSaveStepHook([](SaveStep step) { return step == SaveStep::Create ? EACCES : 0; });
    SaveFailure failure = SaveFailure::None;
    EXPECT_FALSE(platform::SaveFile(Target(), std::string("later"), {}, &failure));
    EXPECT_EQ(failure, SaveFailure::FolderLocked);
    EXPECT_EQ(ReadFile(Target()), std::string("earlier"));

    // Where the tool must write in place, it does, and nothing is made beside the file.
    platform::SaveOptions inPlace;
    inPlace.inPlaceWhenFolderLocked = true;
    EXPECT_TRUE(platform::SaveFile(Target(), std::string("later, and longer"), inPlace));
    EXPECT_EQ(ReadFile(Target()), std::string("later, and longer"));
    EXPECT_TRUE(platform::SaveFile(Target(), std::string("short"), inPlace));
    EXPECT_EQ(ReadFile(Target()), std::string("short"));
    EXPECT_EQ(FolderEntries(folder_.Path()), kJustTarget);
}

TEST_F(SafeSaveTest, InPlaceOnAFullFileSystemChangesNothing) {
    fwtest::FullFolder full;
    const std::string target = full / "app.ini";
    WriteFile(target, "[s]\nk=1\n");
    full.Fill();
    full.RefuseNewFiles();
    platform::SaveOptions inPlace;
    inPlace.inPlaceWhenFolderLocked = true;
    SaveFailure failure = SaveFailure::None;
    EXPECT_FALSE(platform::SaveFile(target, Large(), inPlace, &failure));
    EXPECT_EQ(failure, SaveFailure::NoRoom);
    EXPECT_EQ(ReadFile(target), std::string("[s]\nk=1\n"));
    EXPECT_EQ(full.Entries(), std::vector<std::string>{"app.ini"});
}

TEST_F(SafeSaveTest, ModesAndLinks) {
    // A new file: 0666 less the umask.
    const mode_t mask = umask(022);
    ASSERT_TRUE(platform::SaveFile(Target(), std::string("new")));
    umask(mask);
    EXPECT_EQ(ModeOf(Target()), 0644u);
    // A replaced file keeps its bits.
    ASSERT_EQ(chmod(Target().c_str(), 0640), 0);
    ASSERT_TRUE(platform::SaveFile(Target(), std::string("again")));
    EXPECT_EQ(ModeOf(Target()), 0640u);

    // A program may be run by whoever may read it; its other bits stay.
    platform::SaveOptions program;
    program.program = true;
    ASSERT_TRUE(platform::SaveFile(Target(), std::string("#!"), program));
    EXPECT_EQ(ModeOf(Target()), 0750u);
    ASSERT_EQ(chmod(Target().c_str(), 0640), 0);

    // A chain of links (one relative, one absolute) stays; the file at its end is replaced.
    ASSERT_EQ(symlink("target.bin", (folder_ / "middle").c_str()), 0);
    ASSERT_EQ(symlink((folder_ / "middle").c_str(), (folder_ / "link").c_str()), 0);
    ASSERT_TRUE(platform::SaveFile(folder_ / "link", std::string("through")));
    EXPECT_EQ(ReadFile(Target()), std::string("through"));
    EXPECT_EQ(ModeOf(Target()), 0640u);
    struct stat st {};
    ASSERT_EQ(lstat((folder_ / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A dangling link makes the file it names.
    ASSERT_EQ(symlink("made.bin", (folder_ / "dangling").c_str()), 0);
    ASSERT_TRUE(platform::SaveFile(folder_ / "dangling", std::string("made")));
    EXPECT_EQ(ReadFile(folder_ / "made.bin"), std::string("made"));
    EXPECT_EQ(FolderEntries(folder_.Path()),
              (std::vector<std::string>{"dangling", "link", "made.bin", "middle", "target.bin"}));
}

// In a folder everyone may write that keeps others' files (as /tmp), another user's link is not
// followed, as the kernel follows none when a file is opened there: a save must not replace a file
// of the saver's elsewhere. Links of the saver's own or of the folder's owner still lead on.
TEST_F(SafeSaveTest, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a link of another user takes root to make";
    const uid_t stranger = 65534;
    const std::string shared = folder_ / "shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    WriteFile(Target(), "mine");
    const std::string planted = shared + "/list.csv";
    ASSERT_EQ(symlink(Target().c_str(), planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), stranger, stranger), 0);

    SaveFailure failure = SaveFailure::None;
    int error = 0;
    EXPECT_FALSE(platform::SaveFile(planted, std::string("list"), {}, &failure, &error));
    EXPECT_EQ(failure, SaveFailure::BadPath);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(ReadFile(Target()), std::string("mine"));
    EXPECT_EQ(FolderEntries(shared), std::vector<std::string>{"list.csv"});

    // The same link in a folder of the saver's own, or owned by the saver in the shared one, leads on.
    ASSERT_EQ(lchown(planted.c_str(), 0, 0), 0);
    EXPECT_TRUE(platform::SaveFile(planted, std::string("list")));
    EXPECT_EQ(ReadFile(Target()), std::string("list"));
    ASSERT_EQ(lchown(planted.c_str(), stranger, stranger), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    EXPECT_TRUE(platform::SaveFile(planted, std::string("again")));
    EXPECT_EQ(ReadFile(Target()), std::string("again"));
}

// A user's file of a group the user shares (a team's 0660 file) keeps that group when the user
// saves it, so the group does not lose its access; set-id bits stay too. A group the saver is not
// in cannot be given: the file gets the saver's own group and the save still succeeds.
TEST_F(SafeSaveTest, AReplacedFileKeepsTheGroupTheSaverMayGiveIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a second user and group take root to make";
    std::vector<uint32_t> taken;
    const uid_t user = fwtest::UnusedUserId(taken);
    const gid_t own = fwtest::UnusedGroupId(taken);
    const gid_t shared = fwtest::UnusedGroupId(taken);
    const gid_t stranger = fwtest::UnusedGroupId(taken);
    ASSERT_EQ(chown(folder_.Path().c_str(), user, own), 0);
    const struct {
        const char* what;
        mode_t mode;
        gid_t group;
        gid_t kept;
    } cases[] = {
        {"a group the saver is in", 0660, shared, shared},
        {"set-group-id, a group the saver is in", 02770, shared, shared},
        {"a group the saver is not in", 0666, stranger, own},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Target(), "earlier");
        ASSERT_EQ(chown(Target().c_str(), user, c.group), 0);
        ASSERT_EQ(chmod(Target().c_str(), c.mode), 0);
        const int saved = fwtest::ExitCodeAsUser(user, own, {shared}, [&] {
            if (access(folder_.Path().c_str(), W_OK | X_OK) != 0)
                return fwtest::kCannotBecomeUser;
            return platform::SaveFile(Target(), std::string("saved")) ? 0 : 1;
        });
        if (saved == fwtest::kCannotBecomeUser)
            GTEST_SKIP() << "cannot run as another user with its own groups here";
        ASSERT_EQ(saved, 0) << "the save failed";
        struct stat st {};
        ASSERT_EQ(stat(Target().c_str(), &st), 0);
        EXPECT_EQ(ReadFile(Target()), std::string("saved"));
        EXPECT_EQ(st.st_uid, user);
        EXPECT_EQ(st.st_gid, c.kept);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

TEST_F(SafeSaveTest, RefusedTargets) {
    SaveFailure failure = SaveFailure::None;
    EXPECT_FALSE(platform::SaveFile("", std::string("x"), {}, &failure));
    EXPECT_EQ(failure, SaveFailure::BadPath);
    EXPECT_FALSE(platform::SaveFile(folder_.Path(), std::string("x"), {}, &failure));
    EXPECT_EQ(failure, SaveFailure::BadPath);
    ASSERT_EQ(symlink("loop", (folder_ / "loop").c_str()), 0);
    EXPECT_FALSE(platform::SaveFile(folder_ / "loop", std::string("x"), {}, &failure));
    EXPECT_EQ(failure, SaveFailure::BadPath);
    // A save that is dropped before its commit leaves nothing.
    {
        platform::SafeSave save(Target());
        ASSERT_TRUE(save.Write("dropped", 7));
    }
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"loop"});
}

// Saves in the folder with temporaries of every form, age and id left beside the target: those
// nobody holds go, the others stay.
void ExpectStaleTemporariesGoWhenNobodyHoldsThem(const std::string& folder) {
    const pid_t gone = GoneProcessId();
    const pid_t live = getpid();
    const struct {
        const char* what;
        std::string name;
        bool old;   // unchanged for twice the grace time
        bool held;  // its lock is held, by a saver we may not see (another pid namespace)
        bool kept;
        bool twice;  // the file has a second name
    } cases[] = {
        // A linked file was locked before it had its name: free, it is abandoned, whatever its id
        // (an id alive here may be a saver's of another namespace, where many are pid 1).
        {"linked, of a gone id", Linked("a.ini", gone), false, false, false, false},
        {"linked, of a live id", Linked("b.ini", live), false, false, false, false},
        {"linked, of pid 1", Linked("c.ini", 1), false, false, false, false},
        {"linked and held", Linked("d.ini", gone), true, true, true, false},
        // A named file is locked a moment after it is made: fresh, it has the grace time whatever
        // its id (one gone here may be a live saver's of another namespace).
        {"named, fresh, of a gone id", Named("e.ini", gone), false, false, true, false},
        {"named, long left, of a gone id", Named("k.ini", gone), true, false, false, false},
        {"named, fresh, of a live id", Named("f.ini", live), false, false, true, false},
        {"named, fresh, of pid 1", Named("g.ini", 1), false, false, true, false},
        {"named, long left, of pid 1", Named("h.ini", 1), true, false, false, false},
        {"named, long left, of a live id", Named("i.ini", live, 7), true, false, false, false},
        {"named, long left and held", Named("j.ini", gone), true, true, true, false},
        // The file has another name too: it is the user's.
        {"linked, with a second name", Linked("l.ini", gone), false, false, true, true},
    };
    std::vector<base::ScopedFd> holders;
    for (const auto& c : cases) {
        WriteFile(folder + "/" + c.name, "t");
        if (c.held) {
            holders.emplace_back(::open((folder + "/" + c.name).c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(flock(holders.back().Get(), LOCK_EX), 0);
        }
        if (c.old)
            Age(folder + "/" + c.name, 2 * platform::kOwnerLockGraceSeconds);
        if (c.twice) {
            ASSERT_EQ(link((folder + "/" + c.name).c_str(), (folder + "/kept-" + c.name).c_str()), 0)
                << c.what;
        }
    }

    ASSERT_TRUE(platform::SaveFile(folder + "/target.bin", std::string("x")));
    for (const auto& c : cases)
        EXPECT_EQ(Exists(folder + "/" + c.name), c.kept) << c.what;
}

TEST_F(SafeSaveTest, StaleTemporariesGoWhenNobodyHoldsThem) {
    ExpectStaleTemporariesGoWhenNobodyHoldsThem(folder_.Path());
}

// Some container runtimes' filters refuse statx (with ENOSYS or EPERM): the sweep then asks what
// the file system reports, and still tells the temporaries that go from those that stay.
TEST_F(SafeSaveTest, StaleTemporariesGoAlsoWhereStatxIsRefused) {
    for (const int error : {ENOSYS, EPERM}) {
        const std::string folder = folder_ / ("refused-" + std::to_string(error));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const int code = fwtest::ExitCodeWhereStatxIsRefused(error, [&] {
            ExpectStaleTemporariesGoWhenNobodyHoldsThem(folder);
            return 0;
        });
        if (code == fwtest::kNoStatxFilter)
            GTEST_SKIP() << "no seccomp filter can be installed here";
        EXPECT_EQ(code, 0) << std::strerror(error);
    }
}

// The count a process's temporaries' names start at is drawn at its first save. A second thread
// that saves while the first draws it waits for it, rather than take a count not yet drawn (which
// every process would share). In a forked child, which draws its own at its first save.
TEST_F(SafeSaveTest, AThreadSavingWhileTheCountIsDrawnWaitsForIt) {
    const int code = fwtest::ExitCodeWithin(60, [&] {
        std::mutex mutex;
        std::condition_variable changed;
        bool drawing = false, secondEnded = false;
        std::vector<std::string> named;  // the temporaries' names, as each reached its rename
        platform::SetSaveStepHook([&](SaveStep step) {
            std::unique_lock<std::mutex> lock(mutex);
            if (step == SaveStep::Draw && !drawing) {
                drawing = true;
                changed.notify_all();
                // Held a while: long enough for the second save to end, were it not to wait.
                changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return secondEnded; });
            } else if (step == SaveStep::Rename) {
                for (const std::string& name : SaveTemporaries(folder_.Path()))
                    if (std::find(named.begin(), named.end(), name) == named.end())
                        named.push_back(name);
            }
            return 0;
        });
        std::thread first([&] { EXPECT_TRUE(platform::SaveFile(folder_ / "a.ini", std::string("a"))); });
        {
            std::unique_lock<std::mutex> lock(mutex);
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return drawing; }));
        }
        std::thread second([&] {
            EXPECT_TRUE(platform::SaveFile(folder_ / "b.ini", std::string("b")));
            std::lock_guard<std::mutex> lock(mutex);
            secondEnded = true;
            changed.notify_all();
        });
        first.join();
        second.join();
        platform::SetSaveStepHook({});
        const auto countOf = [&](const std::string& target) -> int64_t {
            for (const std::string& name : named)
                if (name.starts_with("." + target + "."))
                    return std::stoll(name.substr(name.rfind('-') + 1));
            ADD_FAILURE() << "no temporary of " << target << " was seen";
            return -1;
        };
        const int64_t a = countOf("a.ini"), b = countOf("b.ini");
        EXPECT_EQ(static_cast<uint32_t>(a + 1), static_cast<uint32_t>(b))
            << "the second save named its temporary with a count not drawn: " << a << ", " << b;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

// A fork while another thread takes the save's hook gives a child whose saves go through: the
// lock the hook is taken under is not left held in the child by a thread it does not have.
TEST_F(SafeSaveTest, AChildForkedWhileAThreadTakesTheHookSaves) {
    const int code = fwtest::ExitCodeWithin(60, [&] {
        platform::SetSaveStepHook(fwtest::HeldCopy());
        fwtest::ArmHeldCopy();
        std::thread saver([&] { EXPECT_TRUE(platform::SaveFile(folder_ / "a.ini", std::string("a"))); });
        EXPECT_TRUE(fwtest::WaitForHeldCopy());
        const int child = fwtest::ExitCodeWithin(
            20, [&] { return platform::SaveFile(folder_ / "b.ini", std::string("b")) ? 0 : 1; });
        EXPECT_EQ(child, 0) << "the forked child's save " << (child == 128 + SIGALRM ? "hung" : "failed");
        saver.join();
        platform::SetSaveStepHook({});
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(folder_ / "b.ini"), "b");
}

// A fork waits for a draw of the count under way, whose hook runs under the count's guard and may
// set the save's hook meanwhile: the fork's handlers take the guard before the hook's lock, as a
// save takes them, so the draw gets the hook's lock and the fork goes on once the draw is done.
TEST_F(SafeSaveTest, AForkWaitsForADrawThatSetsTheHook) {
    if (!fwtest::SeesWhereThreadsWait())
        GTEST_SKIP() << "this process cannot see where its threads wait (/proc/self/task/<id>/syscall)";
    const int code = fwtest::ExitCodeWithin(30, [&] {
        // The hook is a plain function, so that setting one allocates nothing while the fork is
        // made: the hook draws once the forker waits, and sets the save's hook then.
        static std::atomic<int> stage;  // 1: drawing, 2: forking
        static pid_t forker;
        static std::atomic<bool> forkerWaited;
        stage = 0;
        forker = gettid();
        forkerWaited = false;
        platform::SetSaveStepHook(+[](SaveStep step) {
            if (step == SaveStep::Draw) {
                stage = 1;
                stage.notify_all();
                stage.wait(1);
                forkerWaited = fwtest::WaitUntilThreadWaits(forker, 10);
                platform::SetSaveStepHook({});
            }
            return 0;
        });
        std::thread saver([&] { EXPECT_TRUE(platform::SaveFile(folder_ / "a.ini", std::string("a"))); });
        stage.wait(0);
        stage = 2;
        stage.notify_all();
        const pid_t child = fork();
        if (child == 0)
            _exit(0);
        saver.join();
        int status = -1;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(forkerWaited) << "the fork did not wait for the draw";
        return 0;
    });
    EXPECT_EQ(code, 0) << (code == 128 + SIGALRM ? "the draw and the fork waited for each other" : "");
}

// A temporary takes the mode of the file it replaces, and the owner's lock asks no right to read:
// the temporary a killed save of a write-only file left goes with the next save. One its owner may
// neither read nor write cannot be probed and stays. Where the test runs as root, whose rights open
// any file, the saves run as a user of no account.
TEST_F(SafeSaveTest, AKilledSaveOfAWriteOnlyFileLeavesNothingForTheNextSave) {
    std::vector<uint32_t> taken;
    const bool root = geteuid() == 0;
    const uid_t user = root ? fwtest::UnusedUserId(taken) : geteuid();
    const gid_t group = root ? fwtest::UnusedGroupId(taken) : getegid();
    const auto asSaver = [&](const std::function<bool()>& step) {
        return root     ? fwtest::ExitCodeAsUser(user, group, {}, [&] { return step() ? 0 : 1; })
               : step() ? 0
                        : 1;
    };
    const auto make = [&](const std::string& path, mode_t mode) {
        WriteFile(path, "earlier");
        ASSERT_EQ(chown(path.c_str(), user, group), 0);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    };
    ASSERT_EQ(chown(folder_.Path().c_str(), user, group), 0);
    if (root && fwtest::ExitCodeAsUser(user, group, {}, [&] {
                    return access(folder_.Path().c_str(), W_OK | X_OK) == 0 ? 0 : fwtest::kCannotBecomeUser;
                }) != 0)
        GTEST_SKIP() << "a user of no account cannot take or reach the test's folder here (under "
                     << folder_.Path() << ")";
    make(Target(), 0200);
    // A temporary of a replaced group-writable file, which its owner may neither read nor write.
    const std::string unreadable = Linked("shared.ini", GoneProcessId());
    make(folder_ / unreadable, 0020);

    ASSERT_EQ(asSaver([&] {
                  return fwtest::KillDuringSave(SaveStep::Rename,
                                                [&] { platform::SaveFile(Target(), std::string("later")); });
              }),
              0);
    const std::vector<std::string> left = SaveTemporaries(folder_.Path());
    ASSERT_EQ(left.size(), 2u);
    const std::string killed = left[0] == unreadable ? left[1] : left[0];
    EXPECT_EQ(ModeOf(folder_ / killed), 0200u);
    // Where the folder makes no unnamed files the leftover is named, and goes once its grace time
    // is over.
    if (!fwtest::MakesUnnamedFiles(folder_.Path()))
        Age(folder_ / killed, platform::kOwnerLockGraceSeconds + 60);

    ASSERT_EQ(asSaver([&] { return platform::SaveFile(Target(), std::string("again")); }), 0);
    EXPECT_EQ(FolderEntries(folder_.Path()), (std::vector<std::string>{unreadable, "target.bin"}));
    EXPECT_EQ(ModeOf(Target()), 0200u);
    ASSERT_EQ(chmod(Target().c_str(), 0600), 0);
    EXPECT_EQ(ReadFile(Target()), std::string("again"));
}

// Savers may carry one id (each pid 1 of a namespace of its own) and save one target at once, so
// the name a save gives its temporary may be taken. It takes the next name, also where one way of
// linking its file is refused: linking the descriptor itself, as kernels before 6.10 refuse it to
// a caller without CAP_DAC_READ_SEARCH, or linking its /proc entry, as where no /proc is mounted.
TEST_F(SafeSaveTest, ASaveWhoseTemporarysNameIsTakenTakesTheNext) {
    if (!fwtest::MakesUnnamedFiles(folder_.Path()))
        GTEST_SKIP() << "the file system of " << folder_.Path()
                     << " makes no unnamed files, so no temporary is linked there";
    constexpr int kNoFilter = 77;
    constexpr int kNoDescriptorLink = 78;
    const char* const failures[] = {
        "",
        "the first save failed",
        "the name could not be taken",
        "the save failed",
        "another name was taken",
    };
    std::string skipped;
    for (const fwtest::LinkRefusal refusal :
         {fwtest::LinkRefusal::Descriptor, fwtest::LinkRefusal::ProcEntry}) {
        const bool descriptor = refusal == fwtest::LinkRefusal::Descriptor;
        SCOPED_TRACE(descriptor ? "no link of the descriptor itself" : "no link through /proc");
        const int code = fwtest::ExitCodeWithin(120, [&] {
            if (!fwtest::RefuseLinks(refusal))
                return kNoFilter;
            // Without its /proc entry a file is linked through its descriptor alone, which a kernel
            // before 6.10 refuses to a caller without CAP_DAC_READ_SEARCH: no save links then.
            if (!descriptor) {
                const base::ScopedFd probe(
                    ::open(folder_.Path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
                const std::string name = folder_ / "descriptor-link";
                if (!probe.Valid() || linkat(probe.Get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) != 0)
                    return kNoDescriptorLink;
                unlink(name.c_str());
            }
            // The names beside the target at the rename: the temporary's, and the one taken.
            std::vector<std::string> seen;
            platform::SetSaveStepHook([&](SaveStep step) {
                if (step == SaveStep::Rename)
                    seen = SaveTemporaries(folder_.Path());
                return 0;
            });
            if (!platform::SaveFile(Target(), std::string("first")) || seen.size() != 1)
                return 1;
            // This process's next save counts on from the first.
            const uint32_t count = static_cast<uint32_t>(std::stoul(seen[0].substr(seen[0].rfind('-') + 1)));
            const auto name = [](uint32_t n) {
                return platform::SaveTemporaryName("target.bin", false, static_cast<uint32_t>(getpid()), n);
            };
            // A live saver's file of the next name: it holds the lock, so the sweep keeps it.
            base::ScopedFd taken(
                ::open((folder_ / name(count + 1)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (!taken.Valid() || flock(taken.Get(), LOCK_EX) != 0)
                return 2;
            if (!platform::SaveFile(Target(), std::string("second")))
                return 3;
            std::vector<std::string> expected{name(count + 1), name(count + 2)};
            std::sort(expected.begin(), expected.end());
            return seen == expected ? 0 : 4;
        });
        if (code == kNoFilter)
            GTEST_SKIP() << "no seccomp filter can be installed here";
        if (code == kNoDescriptorLink) {
            skipped =
                "a file cannot be linked through its descriptor here (a kernel before 6.10, for a "
                "caller without CAP_DAC_READ_SEARCH), so without /proc no save can link one";
            continue;
        }
        ASSERT_EQ(code, 0) << (code > 0 && code < static_cast<int>(std::size(failures))
                                   ? failures[code]
                                   : "the child ended otherwise");
        EXPECT_EQ(ReadFile(Target()), std::string("second"));
        ASSERT_EQ(SaveTemporaries(folder_.Path()).size(), 1u);
        ASSERT_EQ(unlink((folder_ / SaveTemporaries(folder_.Path())[0]).c_str()), 0);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the row without /proc: " << skipped;
}

// A save removes nothing but its own temporaries. The user's files whose names look like those of
// temporaries, of any age, the private folder's mark files, and what has a temporary's name but
// is no file a save of this user made (a link, a folder, a file with another link, another user's
// file) all stay.
TEST_F(SafeSaveTest, ASaveRemovesNoFileItDidNotMake) {
    const time_t old = 20 * 60;
    const pid_t gone = GoneProcessId();
    const std::string linkedTo = folder_ / "linked-to.txt";
    WriteFile(linkedTo, "the user's");
    const std::string elsewhere = folder_ / "elsewhere.txt";
    enum Kind { kFile, kLink, kFolder, kHardLink, kStrangers };
    bool strangersMade = true;  // another user's file takes root to make
    const struct {
        std::string name;
        Kind kind;
        time_t age;
    } cases[] = {
        {"report.~1.2023", kFile, old},
        {"thesis.~4.2", kFile, old},
        {"notes.~99999.1", kFile, 0},
        {"notes.~" + std::to_string(gone) + ".1", kFile, 0},
        {".owner", kFile, old},
        {".owner-new", kFile, old},
        {"report.fwsave-" + std::to_string(gone) + "-1", kFile, old},  // not hidden
        {".fwsave-" + std::to_string(gone) + "-1", kFile, old},        // no target's name
        {".report.fwsave--1", kFile, old},
        {".report.fwsave-12x-1", kFile, old},
        {".report.fwsave-1-", kFile, old},
        {".report.fwsave-0-1", kFile, old},
        {".report.fwsave-99999999999-1", kFile, old},
        // Numbers a save never writes: with leading zeros.
        {".report.fwsave-007-1", kFile, old},
        {".report.fwsave-1-0000000000000000000002", kFile, old},
        {".report.fwsave-named-01-2", kFile, old},
        // More of a target's name than a save keeps in a temporary's (219 bytes, which leave room
        // for the longest tail).
        {"." + std::string(230, 'r') + ".fwsave-1-2", kFile, old},
        {".report.fwsave-named-1", kFile, old},
        {".report.fwsave-1-2.bak", kFile, old},
        {Linked("link.ini", gone), kLink, old},
        {Linked("folder.ini", gone), kFolder, old},
        {Linked("hard.ini", gone), kHardLink, old},
        {Named("stranger.ini", gone), kStrangers, old},
    };
    for (const auto& c : cases) {
        const std::string path = folder_ / c.name;
        switch (c.kind) {
            case kFile:
            case kStrangers:
                WriteFile(path, "the user's");
                break;
            case kLink:
                ASSERT_EQ(symlink(linkedTo.c_str(), path.c_str()), 0);
                break;
            case kFolder:
                ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
                break;
            case kHardLink:
                WriteFile(path, "the user's");
                ASSERT_EQ(link(path.c_str(), elsewhere.c_str()), 0);
                break;
        }
        if (c.kind == kStrangers && (geteuid() != 0 || chown(path.c_str(), 65534, 65534) != 0)) {
            ASSERT_EQ(unlink(path.c_str()), 0);
            strangersMade = false;
        }
        if (c.age > 0 && Exists(path))
            Age(path, c.age);
    }
    const std::vector<std::string> before = FolderEntries(folder_.Path());

    // Both roads of a save, in a folder that holds marks as the private folder does.
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "with unnamed files" : "without unnamed files");
        platform::SetSaveStepHook(unnamed ? platform::SaveStepHook()
                                          : platform::SaveStepHook(kNoUnnamedFiles));
        ASSERT_TRUE(platform::SaveFile(folder_ / "settings.ini", std::string(unnamed ? "1" : "2")));
        std::vector<std::string> expected = before;
        expected.insert(std::upper_bound(expected.begin(), expected.end(), "settings.ini"), "settings.ini");
        EXPECT_EQ(FolderEntries(folder_.Path()), expected);
        for (const auto& c : cases) {
            if (c.kind == kFile || c.kind == kHardLink) {
                EXPECT_EQ(ReadFile(folder_ / c.name), std::string("the user's")) << c.name;
            }
        }
        EXPECT_EQ(ReadFile(linkedTo), std::string("the user's"));
        EXPECT_EQ(ReadFile(elsewhere), std::string("the user's"));
        ASSERT_EQ(unlink((folder_ / "settings.ini").c_str()), 0);
    }
    // Every other row was checked; a run shows the one that was not.
    if (!strangersMade)
        GTEST_SKIP() << "every row was checked but another user's file, which takes root to make";
}

// A target whose name is as long as a folder takes saves on both roads, as a shorter one does: the
// temporary's name is cut to fit, and still goes with the next save when its saver is killed (a
// named one once its grace time is over).
TEST_F(SafeSaveTest, ATargetWithTheLongestNameSaves) {
    const bool unnamedHere = fwtest::MakesUnnamedFiles(folder_.Path());
    std::string accented;
    while (accented.size() + 2 <= NAME_MAX)
        accented += "\xc3\xa9";
    accented.append(NAME_MAX - accented.size(), 'x');
    for (const std::string& name : {std::string(NAME_MAX, 'n'), accented}) {
        for (const bool unnamed : {true, false}) {
            SCOPED_TRACE(std::string(unnamed ? "with" : "without") + " unnamed files, " + name);
            const platform::SaveStepHook road = unnamed ? platform::SaveStepHook() : kNoUnnamedFiles;
            const std::string target = folder_ / name;
            platform::SetSaveStepHook(road);
            ASSERT_TRUE(platform::SaveFile(target, std::string("earlier")));
            EXPECT_EQ(ReadFile(target), std::string("earlier"));
            EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{name});

            ASSERT_TRUE(fwtest::KillDuringSave(
                SaveStep::Rename, [&] { platform::SaveFile(target, std::string("later")); }, 1, road));
            const std::vector<std::string> left = SaveTemporaries(folder_.Path());
            ASSERT_EQ(left.size(), 1u);
            if (!unnamed || !unnamedHere)
                Age(folder_ / left[0], platform::kOwnerLockGraceSeconds + 60);
            ASSERT_TRUE(platform::SaveFile(target, std::string("later")));
            EXPECT_EQ(ReadFile(target), std::string("later"));
            EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{name});
            platform::SetSaveStepHook({});
            ASSERT_EQ(unlink(target.c_str()), 0);
        }
    }
}

// A file system that keeps a file's attributes for a while (FUSE) may report a link made a moment
// ago as missing. The sweep asks the file system afresh: a file of a temporary's name that was just
// given another name stays, whatever its form and age.
TEST(SafeSaveFuse, ATemporarysNameWithAFreshLinkStays) {
    const fwtest::FuseFolder fuse;
    if (fuse.Path().empty())
        GTEST_SKIP() << fuse.Why();
    if (const std::string why = fwtest::WhyNoFreshStatus(fuse.Path()); !why.empty())
        GTEST_SKIP() << why;
    const pid_t gone = GoneProcessId();
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        const std::string target = "t" + std::to_string(i) + ".ini";
        names.push_back(i % 2 == 0 ? Linked(target, gone) : Named(target, gone));
        WriteFile(fuse / names.back(), "the user's");
        Age(fuse / names.back(), 2 * platform::kOwnerLockGraceSeconds);
        ASSERT_EQ(link((fuse / names.back()).c_str(), (fuse / ("kept-" + target)).c_str()), 0);
    }
    ASSERT_TRUE(platform::SaveFile(fuse / "settings.ini", std::string("saved")));
    for (const std::string& name : names)
        EXPECT_EQ(ReadFile(fuse / name), std::string("the user's")) << name;
}

// The sweep asks afresh again once it has opened a temporary: a name given to the file after the
// sweep looked at it keeps it too.
TEST(SafeSaveFuse, ATemporaryLinkedAfterTheSweepOpenedItStays) {
    const fwtest::FuseFolder fuse;
    if (fuse.Path().empty())
        GTEST_SKIP() << fuse.Why();
    if (const std::string why = fwtest::WhyNoFreshStatus(fuse.Path()); !why.empty())
        GTEST_SKIP() << why;
    const pid_t gone = GoneProcessId();
    for (const bool named : {false, true}) {
        const std::string name = named ? Named("t.ini", gone) : Linked("t.ini", gone);
        WriteFile(fuse / name, "the user's");
        Age(fuse / name, 2 * platform::kOwnerLockGraceSeconds);
        const std::string kept = fuse / (named ? "kept-named" : "kept-linked");
        platform::SetSaveStepHook([&](SaveStep step) {
            if (step == SaveStep::Sweep) {
                EXPECT_EQ(link((fuse / name).c_str(), kept.c_str()), 0) << name;
            }
            return 0;
        });
        const bool saved = platform::SaveFile(fuse / "t.ini", std::string("saved"));
        platform::SetSaveStepHook({});
        ASSERT_TRUE(saved);
        EXPECT_EQ(ReadFile(fuse / name), std::string("the user's")) << name;
        ASSERT_EQ(unlink((fuse / name).c_str()), 0);
    }
}

// Whether name is a linked temporary of a save of target by pid 1 of a namespace.
bool IsLinkedOfFirstProcess(const std::string& name, const std::string& target) {
    const std::string prefix = "." + target + ".fwsave-1-";
    return name.starts_with(prefix) && platform::IsSaveTemporaryName(name);
}

// Savers in process-id namespaces of their own share the folder with this process, each pid 1
// there (an id that lives in every namespace). The temporary of one killed between the link and the
// rename goes with the next save here, at once, as nobody holds it; a live saver's stays.
TEST(SafeSaveNamespaces, AKilledSaversTemporaryGoesAtOnceALiveOnesStays) {
    std::string why;
    if (!fwtest::CanStartAlone(&why))
        GTEST_SKIP() << "no process-id namespace can be made here: " << why;
    fwtest::TestFolder scratch("save-namespaces");
    if (!fwtest::MakesUnnamedFiles(scratch.Path()))
        GTEST_SKIP() << "the file system of " << scratch.Path()
                     << " makes no unnamed files, so no temporary is linked there";
    const std::string shared = scratch / "shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);

    // The live one first: every save sweeps the folder before it makes its temporary.
    const fwtest::RunningCopies live({FW_SAVE_OWNER, "live", shared}, 1, scratch.Path(),
                                     fwtest::Sight::Alone);
    ASSERT_TRUE(live.Started());
    for (int i = 0; i < 1000 && SaveTemporaries(shared).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::string> held = SaveTemporaries(shared);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(IsLinkedOfFirstProcess(held[0], "live.ini")) << held[0];
    const fwtest::ProcessResult killed =
        fwtest::RunProgram({FW_SAVE_OWNER, "killed", shared}, scratch.Path(), fwtest::Sight::Alone);
    if (killed.exitCode == 77)
        GTEST_SKIP() << "the saver cannot have a process-id namespace of its own here";
    ASSERT_EQ(killed.exitCode, 0) << killed.err;
    const std::vector<std::string> left = FolderEntries(shared);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(IsLinkedOfFirstProcess(left[0], "killed.ini")) << left[0];
    EXPECT_EQ(left[1], held[0]);

    ASSERT_TRUE(platform::SaveFile(shared + "/settings.ini", std::string("saved")));
    EXPECT_EQ(FolderEntries(shared), (std::vector<std::string>{held[0], "settings.ini"}));
}

// A saver that is pid 1 of a process-id namespace of its own, as a program in a container is: a
// forked child makes the namespace, and its first child saves the target. The save stops once its
// temporary has its name beside the target, until Finish lets it rename.
class StoppedSaver {
public:
    static constexpr int kNoNamespace = 77;

    StoppedSaver(const std::string& target, const std::string& content) {
        int ready[2], go[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0)
            return;
        base::ScopedFd readyRead(ready[0]), readyWrite(ready[1]), goRead(go[0]), goWrite(go[1]);
        std::fflush(nullptr);
        child_ = fork();
        if (child_ == 0) {
            readyRead.Reset();
            goWrite.Reset();
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (!fwtest::NewPidNamespace())
                _exit(kNoNamespace);
            const pid_t saver = fork();
            if (saver == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                platform::SetSaveStepHook([&](SaveStep step) {
                    char go = 0;
                    if (step == SaveStep::Rename && base::WriteFull(readyWrite.Get(), "r", 1))
                        (void)base::ReadFull(goRead.Get(), &go, 1);
                    return 0;
                });
                _exit(platform::SaveFile(target, content) ? 0 : 1);
            }
            int status = 0;
            while (saver > 0 && waitpid(saver, &status, 0) < 0 && errno == EINTR) {
            }
            _exit(saver > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 2);
        }
        readyWrite.Reset();
        goRead.Reset();
        go_ = std::move(goWrite);
        pollfd waiting{readyRead.Get(), POLLIN, 0};
        char reached = 0;
        reached_ = poll(&waiting, 1, 60000) == 1 && read(readyRead.Get(), &reached, 1) == 1;
    }
    ~StoppedSaver() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            reached_ = false;
            Finish();
        }
    }
    StoppedSaver(const StoppedSaver&) = delete;
    StoppedSaver& operator=(const StoppedSaver&) = delete;

    // Whether the save reached its rename (not where no namespace can be made here, see Finish).
    bool Reached() const { return reached_; }

    // Lets the save go on and end: 0 when it succeeded, 1 when it failed, kNoNamespace where no
    // namespace could be made, anything else when the saver ended otherwise.
    int Finish() {
        if (child_ <= 0)
            return -1;
        // A byte, not the pipe's end: a saver forked later holds a copy of this end too. Only to a
        // saver that waits for it: a write to a pipe nobody reads ends the test.
        if (reached_)
            (void)base::WriteFull(go_.Get(), "g", 1);
        go_.Reset();
        int status = 0;
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t child_ = -1;
    base::ScopedFd go_;
    bool reached_ = false;
};

// A sweep opens a saver's temporary and may find it abandoned only after that saver renamed it and
// ended; it removes it by its name. Another saver of the same id (pid 1 of a namespace of its own,
// as the first) that made its temporary in between must not have been given that name, or its
// save would lose its file. Both are forked by a process that is pid 1 of its namespace and saved
// before, as a program in a container that forks its savers: each saver then is pid 1 too.
void ExpectNoLaterSaverOfTheSameIdLosesItsTemporary(const std::string& folder) {
    const std::string target = folder + "/t.ini";
    ASSERT_TRUE(platform::SaveFile(target, std::string("the forker's own")));
    StoppedSaver first(target, "first");
    if (!first.Reached()) {
        const int code = first.Finish();
        if (code == StoppedSaver::kNoNamespace)
            _exit(StoppedSaver::kNoNamespace);
        FAIL() << "the first save did not reach its rename: " << code;
    }

    // A sweep stops once it opened the first saver's temporary.
    int opened[2], resume[2];
    ASSERT_EQ(pipe2(opened, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(resume, O_CLOEXEC), 0);
    base::ScopedFd openedRead(opened[0]), openedWrite(opened[1]), resumeRead(resume[0]),
        resumeWrite(resume[1]);
    platform::SetSaveStepHook([&](SaveStep step) {
        char go = 0;
        if (step == SaveStep::Sweep && base::WriteFull(openedWrite.Get(), "o", 1))
            (void)base::ReadFull(resumeRead.Get(), &go, 1);
        return 0;
    });
    std::thread sweep([&] { platform::RemoveStaleSaveTemporaries(folder); });
    const auto letTheSweepEnd = [&] {
        (void)base::WriteFull(resumeWrite.Get(), "g", 1);
        resumeWrite.Reset();
        if (sweep.joinable())
            sweep.join();
        platform::SetSaveStepHook({});
    };
    char seen = 0;
    pollfd waiting{openedRead.Get(), POLLIN, 0};
    if (poll(&waiting, 1, 60000) != 1 || read(openedRead.Get(), &seen, 1) != 1) {
        letTheSweepEnd();
        FAIL() << "the sweep opened no temporary";
    }

    // The first saver renames its file and ends; the second links its own meanwhile.
    EXPECT_EQ(first.Finish(), 0) << "the first save failed";
    StoppedSaver second(target, "second");
    const bool reached = second.Reached();
    letTheSweepEnd();
    ASSERT_TRUE(reached) << "the second save did not reach its rename";
    EXPECT_EQ(second.Finish(), 0) << "the second save lost its temporary";
    EXPECT_EQ(ReadFile(target), std::string("second"));
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"t.ini"});
}

TEST(SafeSaveNamespaces, ASweepRemovesNoTemporaryOfALaterSaverOfTheSameId) {
    fwtest::TestFolder folder("save-race");
    if (!fwtest::MakesUnnamedFiles(folder.Path()))
        GTEST_SKIP() << "the file system of " << folder.Path()
                     << " makes no unnamed files, so no temporary is linked there";
    const int code = fwtest::ExitCodeWithin(120, [&] {
        if (!fwtest::NewPidNamespace())
            return int{StoppedSaver::kNoNamespace};
        const pid_t forker = fork();
        if (forker == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getpid() != 1)
                _exit(StoppedSaver::kNoNamespace);
            ExpectNoLaterSaverOfTheSameIdLosesItsTemporary(folder.Path());
            _exit(0);
        }
        int status = 0;
        while (forker > 0 && waitpid(forker, &status, 0) < 0 && errno == EINTR) {
        }
        return forker > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    });
    if (code == StoppedSaver::kNoNamespace)
        GTEST_SKIP() << "no process-id namespace can be made here";
    EXPECT_EQ(code, 0);
}

}  // namespace
