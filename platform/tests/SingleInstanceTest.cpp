#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/SingleInstance.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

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

}  // namespace
