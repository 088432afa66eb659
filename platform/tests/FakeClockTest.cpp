// The test clock and sleeper that later tests rely on.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/testing/FakeClock.h"

namespace {

using platform::FakeClock;
using platform::RecordingSleeper;

TEST(FakeClock, StartsAtAKnownPointAndMovesOnlyWhenTold) {
    FakeClock clock;
    EXPECT_EQ(clock.PerformanceCounter(), 0);
    EXPECT_EQ(clock.PerformanceFrequency(), 1000000000LL);
    EXPECT_EQ(clock.TickCount(), 0u);
    auto t = clock.LocalTime();
    EXPECT_EQ(t.wYear, 2024);
    EXPECT_EQ(t.wMonth, 1);
    EXPECT_EQ(t.wDay, 1);
    EXPECT_EQ(t.wDayOfWeek, 1);  // a Monday
    clock.Advance(1500);
    // Advance takes milliseconds and the counter runs in nanoseconds: 1500 x 1,000,000 is
    // 1,500,000,000. The same step shows in the local time as 1 second and 500 milliseconds.
    EXPECT_EQ(clock.PerformanceCounter(), 1500000000LL);
    EXPECT_EQ(clock.TickCount(), 1500u);
    EXPECT_EQ(clock.LocalTime().wSecond, 1);
    EXPECT_EQ(clock.LocalTime().wMilliseconds, 500);
}

TEST(FakeClock, CounterIsExactForOddFrequencies) {
    FakeClock clock;
    // One millisecond is 3579.545 counts at this rate. Dropping the fraction at each step would
    // give 3,579,000 after 1000 steps, 545 short, so the clock has to carry it from one Advance to
    // the next.
    clock.SetFrequency(3579545);  // a classic performance-counter rate
    for (int i = 0; i < 1000; ++i)
        clock.Advance(1);
    EXPECT_EQ(clock.PerformanceCounter(), 3579545);
}

TEST(FakeClock, TickCountWraps) {
    FakeClock clock;
    // 0xFFFFFF00 + 0x200 is 0x100000100, of which the 32-bit tick count keeps 0x100.
    clock.SetTickCount(0xFFFFFF00u);
    clock.Advance(0x200);
    EXPECT_EQ(clock.TickCount(), 0x100u);
}

TEST(FakeClock, LocalTimeCrossesDaysMonthsAndYears) {
    FakeClock clock;
    // The last millisecond of a year: a single step has to carry through every field up to the
    // year.
    clock.SetLocalTime(2023, 12, 31, 23, 59, 59, 999);
    EXPECT_EQ(clock.LocalTime().wDayOfWeek, 0);  // a Sunday
    clock.Advance(1);
    auto t = clock.LocalTime();
    EXPECT_EQ(t.wYear, 2024);
    EXPECT_EQ(t.wMonth, 1);
    EXPECT_EQ(t.wDay, 1);
    EXPECT_EQ(t.wHour, 0);
    EXPECT_EQ(t.wMilliseconds, 0);
    EXPECT_EQ(t.wDayOfWeek, 1);

    clock.SetLocalTime(2024, 2, 28, 12);
    // One whole day, 86,400,000 ms, which still fits 32 bits.
    clock.Advance(24u * 3600u * 1000u);
    EXPECT_EQ(clock.LocalTime().wMonth, 2);
    EXPECT_EQ(clock.LocalTime().wDay, 29);  // a leap year
    clock.Advance(24u * 3600u * 1000u);
    EXPECT_EQ(clock.LocalTime().wMonth, 3);
    EXPECT_EQ(clock.LocalTime().wDay, 1);
    EXPECT_EQ(clock.LocalTime().wDayOfWeek, 5);  // a Friday
}

TEST(RecordingSleeper, RecordsWaitsAndAdvancesTheAttachedClock) {
    FakeClock clock;
    RecordingSleeper sleeper(&clock);
    // The scoped objects are declared after the clock and the sleeper, so they are destroyed first
    // and the globals stop referring to these locals while they still exist.
    platform::ScopedClock useClock(clock);
    platform::ScopedSleeper useSleeper(sleeper);
    const uint32_t before = platform::TickCount();
    platform::Sleep(250);
    // A wait of 0 is recorded like the others, though it adds nothing to the total or to the
    // clock.
    platform::Sleep(0);
    platform::Sleep(500);
    EXPECT_EQ(sleeper.Waits(), (std::vector<uint32_t>{250, 0, 500}));
    EXPECT_EQ(sleeper.Count(), 3u);
    EXPECT_EQ(sleeper.TotalMilliseconds(), 750u);
    EXPECT_EQ(platform::TickCount() - before, 750u);
    sleeper.Clear();
    EXPECT_TRUE(sleeper.Waits().empty());
}

TEST(RecordingSleeper, HookRunsDuringTheWait) {
    RecordingSleeper sleeper;
    int seen = 0;
    sleeper.SetOnSleep([&seen](uint32_t ms) { seen += static_cast<int>(ms); });
    sleeper.Sleep(10);
    sleeper.Sleep(20);
    EXPECT_EQ(seen, 30);
}

// Four threads each sleep 1 ms a thousand times, so an update lost in the sleeper's record or in
// the clock would leave a figure below 4000.
TEST(RecordingSleeper, SafeFromSeveralThreads) {
    FakeClock clock;
    RecordingSleeper sleeper(&clock);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&sleeper] {
            for (int i = 0; i < 1000; ++i)
                sleeper.Sleep(1);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(sleeper.Count(), 4000u);
    EXPECT_EQ(clock.TickCount(), 4000u);
}

TEST(ScopedClock, PutsTheRealClockBack) {
    platform::Clock* real = &platform::GetClock();
    {
        FakeClock clock;
        platform::ScopedClock use(clock);
        EXPECT_EQ(&platform::GetClock(), &clock);
    }
    EXPECT_EQ(&platform::GetClock(), real);
}

}  // namespace
