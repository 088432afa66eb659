/*
 * Supplies the process-wide clock and sleeper, backed by the system's time calls until a
 * replacement is installed. Two atomic pointers hold the replacements, and null in them means the
 * real object, which is built on first use. A replacement is not owned, so it has to stay alive
 * until it has been taken out again.
 */
#include "platform/Clock.h"

#include <sys/time.h>
#include <time.h>

#include <atomic>

#include "platform/base/NeverDestroyed.h"

namespace platform {
namespace {

class RealClock final : public Clock {
public:
    int64_t PerformanceCounter() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    }
    int64_t PerformanceFrequency() override { return 1000000000LL; }
    uint32_t TickCount() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Cut to 32 bits, so it wraps after about 49.7 days: at 4,294,968 s the count is 704.
        return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
    }
    SystemTime LocalTime() override {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        time_t t = tv.tv_sec;
        tm local{};
        localtime_r(&t, &local);
        return SystemTimeFromTm(local, static_cast<uint16_t>(tv.tv_usec / 1000));
    }
};

class RealSleeper final : public Sleeper {
public:
    void Sleep(uint32_t milliseconds) override {
        timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
        // A signal ends nanosleep early and leaves the remaining time in `ts`, so the loop sleeps
        // just the rest.
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
};

// Function-local statics so that the objects exist from first use to exit, whatever the order
// of static construction in the programs.
Clock& RealClockInstance() {
    static base::NeverDestroyed<RealClock> clock;
    return clock.Get();
}
Sleeper& RealSleeperInstance() {
    static base::NeverDestroyed<RealSleeper> sleeper;
    return sleeper.Get();
}

std::atomic<Clock*> g_clock{nullptr};
std::atomic<Sleeper*> g_sleeper{nullptr};

}  // namespace

Clock& GetClock() {
    Clock* c = g_clock.load();
    return c ? *c : RealClockInstance();
}

Sleeper& GetSleeper() {
    Sleeper* s = g_sleeper.load();
    return s ? *s : RealSleeperInstance();
}

Clock* SetClock(Clock* clock) {
    Clock* previous = g_clock.exchange(clock);
    // Never null, so a caller can hand the result back to SetClock to restore what was there.
    return previous ? previous : &RealClockInstance();
}

Sleeper* SetSleeper(Sleeper* sleeper) {
    Sleeper* previous = g_sleeper.exchange(sleeper);
    return previous ? previous : &RealSleeperInstance();
}

}  // namespace platform
