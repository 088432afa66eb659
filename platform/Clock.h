// One injectable clock and sleeper for the whole suite. Every wait and every time reading goes
// through here, so tests replace both and never sleep for real.
#pragma once

#include <cstdint>

#include "platform/SystemTime.h"

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic counter (CLOCK_MONOTONIC in nanoseconds on the real clock) and its frequency.
    virtual int64_t PerformanceCounter() = 0;
    virtual int64_t PerformanceFrequency() = 0;
    // Milliseconds since an arbitrary start, wrapping at 32 bits like the tick count.
    virtual uint32_t TickCount() = 0;
    // The current local date and time to the millisecond.
    virtual SystemTime LocalTime() = 0;
};

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void Sleep(uint32_t milliseconds) = 0;
};

// The process-wide clock and sleeper; the real ones until a test installs its own.
Clock& GetClock();
Sleeper& GetSleeper();
// Installs a replacement (not owned); null restores the real one. Returns the previous one.
Clock* SetClock(Clock* clock);
Sleeper* SetSleeper(Sleeper* sleeper);

// Shorthands for the process-wide objects.
inline void Sleep(uint32_t milliseconds) { GetSleeper().Sleep(milliseconds); }
inline uint32_t TickCount() { return GetClock().TickCount(); }

}  // namespace platform
