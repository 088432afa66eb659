#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/SingleInstance.h"
#include "platform/Spawn.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

TEST(SingleInstanceTest, CountsProcessesByProgramNameWithoutRegardToCase) {
    // Two children running the same program file.
    std::vector<int> children;
    for (const char* program : {"/bin/sleep", "/bin/sleep"}) {
        platform::SpawnOptions options;
        options.wait = false;
        options.discardOutput = true;
        const platform::SpawnResult child = platform::Spawn({program, "30"}, options);
        ASSERT_TRUE(child.started) << child.error;
        children.push_back(child.pid);
    }
    EXPECT_GE(platform::CountProcessesByName("SLEEP"), 2);
    EXPECT_GE(platform::CountProcessesByName(platform::ProgramFileName()), 1);
    EXPECT_EQ(platform::CountProcessesByName("no-such-program-here"), 0);
    for (int pid : children) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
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
