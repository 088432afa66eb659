// Process and thread identity, and the test overrides.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/Process.h"

namespace {

TEST(Process, RealIds) {
    EXPECT_EQ(platform::CurrentProcessId(), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(platform::CurrentThreadId(), static_cast<uint32_t>(gettid()));
    uint32_t other = 0;
    // The join comes before the checks, so other is written by then, and the threads never touch
    // it together.
    std::thread([&other] { other = platform::CurrentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, platform::CurrentThreadId());
}

TEST(Process, OverridesPinTheIdsUntilCleared) {
    platform::OverrideProcessIdForTesting(1234);
    platform::OverrideThreadIdForTesting(0xabc);
    EXPECT_EQ(platform::CurrentProcessId(), 1234u);
    EXPECT_EQ(platform::CurrentThreadId(), 0xabcu);
    uint32_t other = 0;
    std::thread([&other] { other = platform::CurrentThreadId(); }).join();
    // The override holds for the whole process: a thread started after it gets the same id, not
    // its own.
    EXPECT_EQ(other, 0xabcu);
    // Zero clears an override, so it cannot be pinned as an id; left set, both ids would leak into
    // later tests.
    platform::OverrideProcessIdForTesting(0);
    platform::OverrideThreadIdForTesting(0);
    EXPECT_EQ(platform::CurrentProcessId(), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(platform::CurrentThreadId(), static_cast<uint32_t>(gettid()));
}

}  // namespace
