#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "platform/base/HookSlot.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/HeldCopy.h"

namespace {

struct TestSlotTag;

base::HookSlot<int()>& TheSlot() {
    return base::ForkSafeSlot<TestSlotTag, int()>();
}

// A slot kept across forks gives a child forked while another thread copies its hook out of it
// the hook too, rather than a lock held for ever.
TEST(HookSlot, AChildForkedWhileAThreadTakesTheHookTakesItToo) {
    const int code = fwtest::ExitCodeWithin(60, [] {
        TheSlot().Set(fwtest::HeldCopy());
        fwtest::ArmHeldCopy();
        std::thread taker([] { EXPECT_EQ(TheSlot().Get()(), 0); });
        EXPECT_TRUE(fwtest::WaitForHeldCopy());
        const int child = fwtest::ExitCodeWithin(20, [] { return TheSlot().Get() ? 0 : 1; });
        EXPECT_EQ(child, 0) << "the forked child " << (child == 128 + SIGALRM ? "hung" : "found no hook");
        taker.join();
        TheSlot().Set({});
        EXPECT_FALSE(TheSlot().Get());
        return 0;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
