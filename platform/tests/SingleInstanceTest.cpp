#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/SingleInstance.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

TEST(SingleInstanceTest, CountsProcessesByProgramNameWithoutRegardToCase) {
    // Two children running the same program file.
    const fwtest::RunningCopies children({"/bin/sleep", "30"}, 2);
    ASSERT_TRUE(children.Started());
    EXPECT_GE(platform::CountProcessesByName("SLEEP"), 2);
    EXPECT_GE(platform::CountProcessesByName(platform::ProgramFileName()), 1);
    EXPECT_EQ(platform::CountProcessesByName("no-such-program-here"), 0);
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
