// The one save of a user's file: a kill, a full disk or a refusal at any step leaves the earlier
// file as it was and nothing beside it; modes, links and stale temporaries.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "platform/OwnerLock.h"
#include "platform/SafeSave.h"
#include "platform/base/ScopedFd.h"
#include "platform/testing/Files.h"
#include "platform/testing/SaveFaults.h"
#include "platform/testing/TestFolder.h"

namespace {

using fwtest::FolderEntries;
using fwtest::ModeOf;
using fwtest::ReadFile;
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
    platform::RemoveStaleSaveTemporaries(folder_.Path());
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

TEST_F(SafeSaveTest, NamedTemporaryOfAKilledRunGoesWithTheNextSave) {
    // On a file system without unnamed files the temporary has its name from the start.
    WriteFile(Target(), "earlier");
    const auto noUnnamedFiles = [](SaveStep step) { return step == SaveStep::Create ? EOPNOTSUPP : 0; };
    ASSERT_TRUE(fwtest::KillDuringSave(
        SaveStep::Sync, [&] { platform::SaveFile(Target(), std::string("later")); }, 1, noUnnamedFiles));
    EXPECT_EQ(ReadFile(Target()), std::string("earlier"));
    ASSERT_EQ(FolderEntries(folder_.Path()).size(), 2u);
    EXPECT_EQ(FolderEntries(folder_.Path())[1].rfind("target.bin.~", 0), 0u);

    platform::SetSaveStepHook(noUnnamedFiles);
    ASSERT_TRUE(platform::SaveFile(Target(), std::string("later")));
    EXPECT_EQ(ReadFile(Target()), std::string("later"));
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

// An id that no account (or no group) of this machine has, different from those in taken; a
// process may run as one without an account.
template <typename Lookup>
uint32_t FreeId(Lookup lookup, std::vector<uint32_t>& taken) {
    for (uint32_t id = 200000 + static_cast<uint32_t>(getpid()) % 100000;; ++id) {
        if (lookup(id) == nullptr && std::find(taken.begin(), taken.end(), id) == taken.end()) {
            taken.push_back(id);
            return id;
        }
    }
}

// A user's file of a group the user shares (a team's 0660 file) keeps that group when the user
// saves it, so the group does not lose its access; set-id bits stay too. A group the saver is not
// in cannot be given: the file gets the saver's own group and the save still succeeds.
TEST_F(SafeSaveTest, AReplacedFileKeepsTheGroupTheSaverMayGiveIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a second user and group take root to make";
    std::vector<uint32_t> taken;
    const uid_t user = FreeId([](uint32_t id) { return getpwuid(id); }, taken);
    const gid_t own = FreeId([](uint32_t id) { return getgrgid(id); }, taken);
    const gid_t shared = FreeId([](uint32_t id) { return getgrgid(id); }, taken);
    const gid_t stranger = FreeId([](uint32_t id) { return getgrgid(id); }, taken);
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
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgroups(1, &shared) != 0 || setgid(own) != 0 || setuid(user) != 0 ||
                access(folder_.Path().c_str(), W_OK | X_OK) != 0)
                _exit(77);
            _exit(platform::SaveFile(Target(), std::string("saved")) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "cannot run as another user with its own groups here";
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the save failed";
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

TEST_F(SafeSaveTest, StaleTemporariesGoWhenNobodyHoldsThem) {
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = "a.ini.~" + std::to_string(gone) + ".0";
    const std::string held = "b.ini.~" + std::to_string(gone) + ".1";
    const std::string live = "c.ini.~" + std::to_string(getpid()) + ".0";
    const std::string init = "d.ini.~1.0";
    const std::string leftByInit = "g.ini.~1.1";
    const std::string leftByLive = "h.ini.~" + std::to_string(getpid()) + ".1";
    for (const std::string& name :
         {dead, held, live, init, leftByInit, leftByLive, std::string("e.ini.~x.0"), std::string("f.~12")})
        WriteFile(folder_ / name, "t");
    // A saver we cannot see (another pid namespace) still holds its lock.
    base::ScopedFd holder(::open((folder_ / held).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(holder.Get(), LOCK_EX), 0);
    // Unlocked files of ids that live here, long unchanged: left by savers of other namespaces (a
    // program started in a namespace of its own is pid 1 there) or by an earlier process of an id
    // in use again.
    for (const std::string& name : {held, leftByInit, leftByLive}) {
        const time_t then = time(nullptr) - 2 * platform::kOwnerLockGraceSeconds;
        const timespec times[2] = {{then, 0}, {then, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (folder_ / name).c_str(), times, 0), 0);
    }

    ASSERT_TRUE(platform::SaveFile(Target(), std::string("x")));
    // Fresh unlocked files of live ids may belong to a saver that is about to lock them.
    EXPECT_EQ(FolderEntries(folder_.Path()),
              (std::vector<std::string>{held, live, init, "e.ini.~x.0", "f.~12", "target.bin"}));
}

}  // namespace
