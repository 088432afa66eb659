// The process-wide lock of the device-agent wrapper: whether the calling thread holds it, which
// the wrapper's "Locked" helpers assert, and the scope that enters it only when not held yet.
#include <gtest/gtest.h>

#include <thread>

#include "device/QVUsbDeviceAgentWrapperThreadLock.h"

namespace {

using Lock = C_QVUsbDeviceAgentWrapperThreadLock;

bool HeldOnAnotherThread() {
    bool bHeld = true;
    std::thread other([&] { bHeld = Lock::IsHeldByCallingThread(); });
    other.join();
    return bHeld;
}

TEST(WrapperThreadLock, ReportsTheHolderOnly) {
    EXPECT_FALSE(Lock::IsHeldByCallingThread());
    {
        Lock lock;
        EXPECT_TRUE(Lock::IsHeldByCallingThread());
        EXPECT_FALSE(HeldOnAnotherThread());
    }
    EXPECT_FALSE(Lock::IsHeldByCallingThread());
}

TEST(WrapperThreadLock, UnlessHeldScopeEntersOnlyWhenNotHeld) {
    {
        Lock outer;
        {
            Lock inner(Lock::kUnlessHeld);  // would deadlock if it entered again
            EXPECT_TRUE(Lock::IsHeldByCallingThread());
        }
        // The inner scope must not have left the section the outer one holds.
        EXPECT_TRUE(Lock::IsHeldByCallingThread());
    }
    EXPECT_FALSE(Lock::IsHeldByCallingThread());
    {
        Lock alone(Lock::kUnlessHeld);
        EXPECT_TRUE(Lock::IsHeldByCallingThread());
    }
    EXPECT_FALSE(Lock::IsHeldByCallingThread());
    // Left for real: another thread can enter it now.
    std::thread other([] { Lock lock; });
    other.join();
}

}  // namespace
