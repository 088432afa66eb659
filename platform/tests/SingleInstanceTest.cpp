#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/SingleInstance.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/Files.h"
#include "platform/testing/OtherUser.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

constexpr char kName[] = "___Test_Mutex___";
// Time enough for a child's try of the lock; the alarm only ends a child that hangs.
constexpr unsigned kChildSeconds = 30;

TEST(SingleInstanceTest, CountsProcessesByProgramNameWithoutRegardToCase) {
    // A program of a name that only this test's children carry: the count is exact whatever else
    // runs on the machine.
    const fwtest::UniquelyNamedSleeper sleeper;
    EXPECT_EQ(platform::CountProcessesByName(sleeper.Name()), 0);
    {
        const fwtest::RunningCopies children(sleeper.Argv(), 2);
        ASSERT_TRUE(children.Started());
        std::string upper = sleeper.Name();
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(platform::CountProcessesByName(upper), 2);
        EXPECT_EQ(platform::ProcessesByName(sleeper.Name()).size(), 2u);
    }
    EXPECT_EQ(platform::CountProcessesByName(sleeper.Name()), 0);
    // The calling process counts itself.
    EXPECT_GE(platform::CountProcessesByName(platform::ProgramFileName()), 1);
}

// A copy that has ended but is not yet collected by its parent runs nothing and must not keep the
// next copy from starting.
TEST(SingleInstanceTest, AZombieIsNoRunningCopy) {
    const std::string name = "fwzomb" + std::to_string(getpid());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_NAME, name.c_str());
        _exit(0);
    }
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // a zombie now
    EXPECT_EQ(platform::CountProcessesByName(name), 0);
    waitpid(child, nullptr, 0);
}

TEST(SingleInstanceTest, NamedMutexIsHeldByOneOwnerAtATime) {
    fwtest::TestFolder runtime;
    fwtest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    EXPECT_EQ(platform::NamedMutexFolder(), runtime.Path());

    platform::NamedMutex first, second;
    bool held = true;
    ASSERT_TRUE(first.Acquire("___Test_Mutex___", &held));
    EXPECT_FALSE(held);
    EXPECT_FALSE(second.Acquire("___Test_Mutex___", &held));
    EXPECT_TRUE(held);
    first.Release();
    EXPECT_TRUE(second.Acquire("___Test_Mutex___", &held));
    // A name that would leave the folder is refused.
    EXPECT_FALSE(first.Acquire("../escape", &held));
    EXPECT_FALSE(held);
}

// Without XDG_RUNTIME_DIR (a shell through su, ssh without a login session, cron) the lock file is
// the user's in the user's temporary folder, here a folder of the test's own.
class LockWithoutRuntimeFolder : public ::testing::Test {
protected:
    std::string LockFile() const {
        return temp_ / (std::string(kName) + "-" + std::to_string(geteuid()) + ".lock");
    }
    // Acquires the lock, checks that the lock file is made, and lets it go again, with the file.
    void AcquireAndRemove() const {
        platform::NamedMutex mutex;
        ASSERT_TRUE(mutex.Acquire(kName));
        ASSERT_EQ(unlink(LockFile().c_str()), 0) << std::strerror(errno);
    }

    fwtest::TestFolder temp_;
    const fwtest::ScopedEnv noRuntime_{"XDG_RUNTIME_DIR", nullptr};
    const fwtest::ScopedEnv tmpdir_{"TMPDIR", temp_.Path().c_str()};
};

// Another process is told the lock is held until its holder lets it go.
TEST_F(LockWithoutRuntimeFolder, ExcludesOtherProcesses) {
    EXPECT_EQ(platform::NamedMutexFolder(), temp_.Path());
    const auto acquiredInAnotherProcess = [] {
        return fwtest::ExitCodeWithin(kChildSeconds, [] {
            platform::NamedMutex mutex;
            bool held = false;
            const bool acquired = mutex.Acquire(kName, &held);
            return acquired ? 0 : held ? 1 : 2;
        });
    };

    platform::NamedMutex mutex;
    ASSERT_TRUE(mutex.Acquire(kName));
    EXPECT_TRUE(fwtest::ReadFile(LockFile()));
    EXPECT_EQ(acquiredInAnotherProcess(), 1);  // held
    mutex.Release();
    EXPECT_EQ(acquiredInAnotherProcess(), 0);
}

// The temporary folder may be one that every user shares (/tmp), where another user may have put
// anything in the lock file's place first: a link (not followed) or a fifo is not used, and the
// lock is not held.
TEST_F(LockWithoutRuntimeFolder, UsesOnlyARegularFile) {
    const std::string lockFile = LockFile();
    const std::string elsewhere = temp_ / "elsewhere";
    const struct {
        const char* what;
        std::function<int()> make;
    } cases[] = {
        {"a link", [&] { return symlink(elsewhere.c_str(), lockFile.c_str()); }},
        {"a fifo", [&] { return mkfifo(lockFile.c_str(), 0600); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AcquireAndRemove();  // with nothing in the way
        ASSERT_EQ(c.make(), 0) << std::strerror(errno);
        platform::NamedMutex mutex;
        bool held = true;
        EXPECT_FALSE(mutex.Acquire(kName, &held));
        EXPECT_FALSE(held);
        EXPECT_FALSE(fwtest::ReadFile(elsewhere));  // nothing made through the link
        ASSERT_EQ(unlink(lockFile.c_str()), 0);
    }
}

// Nor is a file of another user's at that name, which root may open as well as its own.
TEST_F(LockWithoutRuntimeFolder, UsesNoFileOfAnotherUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a file of another owner can be made only as root";
    }
    AcquireAndRemove();  // with nothing in the way
    fwtest::WriteFile(LockFile(), "");
    std::vector<uint32_t> taken;
    const uid_t other = fwtest::UnusedUserId(taken);
    ASSERT_EQ(chown(LockFile().c_str(), other, static_cast<gid_t>(-1)), 0) << std::strerror(errno);

    platform::NamedMutex mutex;
    bool held = true;
    EXPECT_FALSE(mutex.Acquire(kName, &held));
    EXPECT_FALSE(held);
    struct stat st {};
    ASSERT_EQ(stat(LockFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, other);
}

}  // namespace
