// Test support: a clock that moves only when told and a sleeper that records every wait instead
// of waiting. Install them with ScopedClock / ScopedSleeper (or SetClock / SetSleeper):
//
//     platform::FakeClock clock;
//     platform::RecordingSleeper sleeper(&clock);   // every Sleep advances the clock
//     platform::ScopedClock useClock(clock);
//     platform::ScopedSleeper useSleeper(sleeper);
//     ... code under test calls platform::Sleep(250) and platform::TickCount() ...
//     EXPECT_EQ(sleeper.Waits(), (std::vector<uint32_t>{250}));
//
// Both are safe to use from several threads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/SystemTime.h"
#include "platform/base/CivilDate.h"

namespace platform {

class FakeClock final : public Clock {
public:
    // Starts at counter 0, frequency 1 GHz (like the real clock), tick count 0, and the local time
    // Monday 2024-01-01 00:00:00.000.
    FakeClock() { localTime_ = MakeTime(2024, 1, 1, 0, 0, 0, 0); }

    int64_t PerformanceCounter() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return counter_;
    }
    int64_t PerformanceFrequency() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return frequency_;
    }
    uint32_t TickCount() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return tickCount_;
    }
    SystemTime LocalTime() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return localTime_;
    }

    void SetCounter(int64_t counter) {
        std::lock_guard<std::mutex> lock(mutex_);
        counter_ = counter;
        counterRemainder_ = 0;
    }
    void SetFrequency(int64_t frequency) {
        std::lock_guard<std::mutex> lock(mutex_);
        frequency_ = frequency;
        counterRemainder_ = 0;
    }
    void SetTickCount(uint32_t tickCount) {
        std::lock_guard<std::mutex> lock(mutex_);
        tickCount_ = tickCount;
    }
    // The day of the week is worked out from the date; the other fields are taken as given.
    void SetLocalTime(const SystemTime& time) {
        std::lock_guard<std::mutex> lock(mutex_);
        localTime_ = time;
        localTime_.wDayOfWeek = base::DayOfWeek(base::DaysFromCivil(time.wYear, time.wMonth, time.wDay));
    }
    void SetLocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int milliseconds = 0) {
        SetLocalTime(MakeTime(year, month, day, hour, minute, second, milliseconds));
    }

    // Moves every reading forward: the counter by milliseconds * frequency / 1000 (exactly, the
    // remainder is carried to the next advance), the tick count with 32-bit wrap, the local time
    // across days, months and years.
    void Advance(uint32_t milliseconds) {
        std::lock_guard<std::mutex> lock(mutex_);
        const int64_t scaled = static_cast<int64_t>(milliseconds) * frequency_ + counterRemainder_;
        counter_ += scaled / 1000;
        counterRemainder_ = scaled % 1000;
        tickCount_ += milliseconds;  // unsigned: wraps like the real tick count
        int64_t days = base::DaysFromCivil(localTime_.wYear, localTime_.wMonth, localTime_.wDay);
        int64_t ms = ((localTime_.wHour * 60 + localTime_.wMinute) * 60 + localTime_.wSecond) * 1000LL +
                     localTime_.wMilliseconds + milliseconds;
        days += ms / 86400000;
        ms %= 86400000;
        int64_t y;
        unsigned m, d;
        base::CivilFromDays(days, y, m, d);
        localTime_ = MakeTime(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d),
                              static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                              static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    }

private:
    static SystemTime MakeTime(int year, int month, int day, int hour, int minute, int second, int ms) {
        SystemTime t;
        t.wYear = static_cast<uint16_t>(year);
        t.wMonth = static_cast<uint16_t>(month);
        t.wDay = static_cast<uint16_t>(day);
        t.wHour = static_cast<uint16_t>(hour);
        t.wMinute = static_cast<uint16_t>(minute);
        t.wSecond = static_cast<uint16_t>(second);
        t.wMilliseconds = static_cast<uint16_t>(ms);
        t.wDayOfWeek = base::DayOfWeek(
            base::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
        return t;
    }

    std::mutex mutex_;
    int64_t counter_ = 0;
    int64_t frequency_ = 1000000000LL;
    int64_t counterRemainder_ = 0;
    uint32_t tickCount_ = 0;
    SystemTime localTime_;
};

// Records every wait and returns at once; advances the attached FakeClock by each wait, then calls
// the optional hook (for a test that must change something while the code under test waits).
class RecordingSleeper final : public Sleeper {
public:
    explicit RecordingSleeper(FakeClock* clock = nullptr) : clock_(clock) {}

    void Sleep(uint32_t milliseconds) override {
        FakeClock* clock;
        std::function<void(uint32_t)> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            waits_.push_back(milliseconds);
            clock = clock_;
            hook = onSleep_;
        }
        if (clock)
            clock->Advance(milliseconds);
        if (hook)
            hook(milliseconds);
    }

    void Attach(FakeClock* clock) {
        std::lock_guard<std::mutex> lock(mutex_);
        clock_ = clock;
    }
    void SetOnSleep(std::function<void(uint32_t)> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        onSleep_ = std::move(hook);
    }

    std::vector<uint32_t> Waits() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return waits_;
    }
    size_t Count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return waits_.size();
    }
    uint64_t TotalMilliseconds() const {
        std::lock_guard<std::mutex> lock(mutex_);
        uint64_t total = 0;
        for (uint32_t w : waits_)
            total += w;
        return total;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        waits_.clear();
    }

private:
    mutable std::mutex mutex_;
    FakeClock* clock_;
    std::function<void(uint32_t)> onSleep_;
    std::vector<uint32_t> waits_;
};

// Installs a clock or sleeper for one scope and puts the previous one back.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : previous_(SetClock(&clock)) {}
    ~ScopedClock() { SetClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

class ScopedSleeper {
public:
    explicit ScopedSleeper(Sleeper& sleeper) : previous_(SetSleeper(&sleeper)) {}
    ~ScopedSleeper() { SetSleeper(previous_); }
    ScopedSleeper(const ScopedSleeper&) = delete;
    ScopedSleeper& operator=(const ScopedSleeper&) = delete;

private:
    Sleeper* previous_;
};

}  // namespace platform
