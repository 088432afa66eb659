/*
 * Checks that the process-wide clock gives plausible readings and that platform::Sleep hands its
 * waits, in order, to an injected sleeper.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Clock.h"

namespace {

struct RecordingSleeper : platform::Sleeper {
    std::vector<uint32_t> waits;
    void Sleep(uint32_t ms) override { waits.push_back(ms); }
};

TEST(Clock, RealCounterIsMonotonicNanoseconds) {
    auto& clock = platform::GetClock();
    EXPECT_EQ(clock.PerformanceFrequency(), 1000000000LL);
    int64_t a = clock.PerformanceCounter();
    int64_t b = clock.PerformanceCounter();
    EXPECT_LE(a, b);
    auto now = clock.LocalTime();
    EXPECT_GE(now.wYear, 2020);
    EXPECT_LT(now.wMilliseconds, 1000);
}

TEST(Clock, InjectedSleeperReceivesEveryWait) {
    RecordingSleeper rec;
    platform::SetSleeper(&rec);
    platform::Sleep(250);
    platform::Sleep(500);
    // rec is a local, so the pointer to it is withdrawn before the test returns.
    platform::SetSleeper(nullptr);
    EXPECT_EQ(rec.waits, (std::vector<uint32_t>{250, 500}));
}

}  // namespace
