/*
 * Checks the time class, which keeps calendar fields together with two ready-made texts. Each test
 * fills an object from one kind of source, such as separate fields, the clock, file time, struct
 * tm, time_t or packed DOS values, and compares the getters through ExpectFields. Several start
 * from an object that already holds other values, so that leftovers show. Conversions that depend
 * on the zone run under ScopedTimeZone, which changes the environment of the whole process and
 * must therefore stay in scope until the last conversion is done.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "foundation/common/CLTime.h"
#include "platform/testing/FakeClock.h"

namespace {

using foundation::FileTime;
using platform::SystemTime;

// Central European time with summer time, spelled out so no zone database is needed.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// Sets TZ for one scope and puts the previous value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = getenv("TZ")) {
            // Copies the old value, because the pointer from getenv may no longer be valid after
            // setenv.
            previous_ = old;
        }
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; changing the variable alone need not affect later
        // conversions.
        tzset();
    }
    ~ScopedTimeZone() {
        // A zone that was set to an empty text and one that was not set at all are different
        // states, so only a stored value is written back.
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // A copy would restore the old zone a second time, possibly in the middle of another scope.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// The day of the week stands between month and day, as in SystemTime; mixing up the two numbers
// compiles without a complaint.
SystemTime MakeTime(uint16_t year, uint16_t month, uint16_t dayOfWeek, uint16_t day, uint16_t hour,
                    uint16_t minute, uint16_t second, uint16_t ms) {
    return SystemTime{year, month, dayOfWeek, day, hour, minute, second, ms};
}

void ExpectFields(const I_CLTime& t, const SystemTime& want) {
    EXPECT_EQ(t.GetYear(), want.wYear);
    EXPECT_EQ(t.GetMonth(), want.wMonth);
    EXPECT_EQ(t.GetDayOfWeek(), want.wDayOfWeek);
    EXPECT_EQ(t.GetDay(), want.wDay);
    EXPECT_EQ(t.GetHour(), want.wHour);
    EXPECT_EQ(t.GetMinute(), want.wMinute);
    EXPECT_EQ(t.GetSecond(), want.wSecond);
    EXPECT_EQ(t.GetMilliseconds(), want.wMilliseconds);
}

TEST(CLTimeTest, DefaultIsAllZero) {
    const C_CLTime t;
    ExpectFields(t, SystemTime{});
    EXPECT_STREQ(t.GetDateTimeString(), "0000/00/00 AM 00:00:00");
    EXPECT_STREQ(t.GetDateTimeStringMs(), "0000/00/00 AM 00:00:00:00");
}

TEST(CLTimeTest, TextsUseTwelveHourClock) {
    // The hour is taken modulo 12 with one exception: 0 stays "00" with AM, 12 stays "12" with PM,
    // and 13 becomes "01". Milliseconds get at least two digits, so 7 gives "07", 50 gives "50"
    // and 999 gives "999".
    const struct {
        SystemTime time;
        const char* text;
        const char* textMs;
    } cases[] = {
        {MakeTime(2024, 2, 6, 3, 0, 5, 9, 7), "2024/02/03 AM 00:05:09", "2024/02/03 AM 00:05:09:07"},
        {MakeTime(2024, 2, 6, 3, 11, 59, 59, 999), "2024/02/03 AM 11:59:59", "2024/02/03 AM 11:59:59:999"},
        {MakeTime(2024, 2, 6, 3, 12, 0, 0, 0), "2024/02/03 PM 12:00:00", "2024/02/03 PM 12:00:00:00"},
        {MakeTime(1999, 12, 5, 31, 13, 1, 2, 123), "1999/12/31 PM 01:01:02", "1999/12/31 PM 01:01:02:123"},
        {MakeTime(1999, 12, 5, 31, 23, 59, 59, 50), "1999/12/31 PM 11:59:59", "1999/12/31 PM 11:59:59:50"},
    };
    // Each time is set on an object that already holds the previous one, so stale texts show.
    C_CLTime reused;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const C_CLTime built(c.time);
        ExpectFields(built, c.time);
        EXPECT_STREQ(built.GetDateTimeString(), c.text);
        EXPECT_STREQ(built.GetDateTimeStringMs(), c.textMs);
        reused.SetSystemTime(c.time);
        ExpectFields(reused, c.time);
        EXPECT_STREQ(reused.GetDateTimeString(), c.text);
        EXPECT_STREQ(reused.GetDateTimeStringMs(), c.textMs);
    }
}

TEST(CLTimeTest, CurrentLocalTimeComesFromTheClock) {
    platform::FakeClock clock;
    // No day of the week is passed here, yet 6 (Saturday) is expected below, so it has to be
    // worked out from the date.
    clock.SetLocalTime(2024, 2, 3, 21, 4, 5, 678);
    platform::ScopedClock useClock(clock);
    const C_CLTime now = C_CLTime::GetCurrentLocalTime();
    ExpectFields(now, MakeTime(2024, 2, 6, 3, 21, 4, 5, 678));
    EXPECT_STREQ(now.GetDateTimeStringMs(), "2024/02/03 PM 09:04:05:678");
}

TEST(CLTimeTest, SetFileTimeConvertsWithoutTimeZone) {
    // A zone far from UTC: any local conversion would move the hour.
    ScopedTimeZone zone(kCentralEurope);
    // File time counts units of 100 nanoseconds from the start of 1601 in UTC, split into two
    // 32-bit halves. One millisecond is 10,000 units, so 9,999 more must not change the result.
    const struct {
        uint32_t high, low;
        SystemTime want;
    } cases[] = {
        {0, 0, MakeTime(1601, 1, 1, 1, 0, 0, 0, 0)},
        {0x019DB1DE, 0xD53E8000, MakeTime(1970, 1, 4, 1, 0, 0, 0, 0)},
        // 2024-02-03 00:05:09.007 and 9,999 ticks more: parts of a millisecond are dropped.
        {0x01DA5634, 0xA65A39F0 + 9999, MakeTime(2024, 2, 6, 3, 0, 5, 9, 7)},
        {0x7FFFFFFF, 0xFFFFFFFF, MakeTime(30828, 9, 4, 14, 2, 48, 5, 477)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want.wYear);
        C_CLTime t;
        // The low half comes first in FileTime, while the table lists the high half first.
        t.SetFileTime(FileTime{c.low, c.high});
        ExpectFields(t, c.want);
    }
    C_CLTime t;
    t.SetFileTime(FileTime{0xA65A39F0, 0x01DA5634});
    EXPECT_STREQ(t.GetDateTimeStringMs(), "2024/02/03 AM 00:05:09:07");
}

TEST(CLTimeTest, SetTmMapsFieldsAndClearsMilliseconds) {
    // Starts with 999 milliseconds, because struct tm has no such field and the old value must not
    // survive.
    C_CLTime t(MakeTime(2000, 1, 6, 1, 1, 1, 1, 999));
    struct tm in {};
    // struct tm counts years from 1900 and months from 0, so 124 and 1 mean February 2024.
    in.tm_year = 124;
    in.tm_mon = 1;
    in.tm_mday = 3;
    in.tm_wday = 6;
    in.tm_hour = 13;
    in.tm_min = 5;
    in.tm_sec = 9;
    t.SetTm(in);
    ExpectFields(t, MakeTime(2024, 2, 6, 3, 13, 5, 9, 0));
    EXPECT_STREQ(t.GetDateTimeStringMs(), "2024/02/03 PM 01:05:09:00");
}

TEST(CLTimeTest, TimeTRoundTripsThroughLocalTime) {
    // Both Central European times are 12:00 UTC. They give 13:00 in January and 14:00 in July, so
    // the way back must also find out by itself whether summer time applies.
    const struct {
        const char* zone;
        time_t time;
        SystemTime local;
    } cases[] = {
        {"UTC", 1706918709, MakeTime(2024, 2, 6, 3, 0, 5, 9, 0)},
        {kCentralEurope, 1705320000, MakeTime(2024, 1, 1, 15, 13, 0, 0, 0)},  // winter: UTC+1
        {kCentralEurope, 1719835200, MakeTime(2024, 7, 1, 1, 14, 0, 0, 0)},   // summer: UTC+2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // Has to be in place before SetTimeT and stay until GetTimeT, since both directions use
        // the zone.
        ScopedTimeZone zone(c.zone);
        C_CLTime t;
        t.SetTimeT(c.time);
        ExpectFields(t, c.local);
        EXPECT_EQ(t.GetTimeT(), c.time);
        // Milliseconds do not reach the calendar time.
        SystemTime withMs = c.local;
        withMs.wMilliseconds = 999;
        EXPECT_EQ(C_CLTime(withMs).GetTimeT(), c.time);
    }
}

TEST(CLTimeTest, SetTimeTKeepsFieldsWhenTheLibraryCannotConvert) {
    ScopedTimeZone zone("UTC");
    const SystemTime before = MakeTime(2024, 2, 6, 3, 0, 5, 9, 7);
    C_CLTime t(before);
    // With a 64-bit time_t this lies in a year that does not fit struct tm, so the C library's
    // conversion fails. The fields and both texts must then stay as they were.
    t.SetTimeT(std::numeric_limits<time_t>::max());
    ExpectFields(t, before);
    EXPECT_STREQ(t.GetDateTimeStringMs(), "2024/02/03 AM 00:05:09:07");
}

TEST(CLTimeTest, SetDosDateTimeUnpacksFatFields) {
    // The date packs the year since 1980 in 7 bits, the month in 4 and the day in 5; the time
    // packs hours in 5 bits, minutes in 6 and two-second steps in 5. 0x5843 is 44, 2, 3, hence
    // 2024/02/03. 0x00A4 is 0, 5, 4, hence 00:05:08. Odd seconds cannot be expressed.
    const struct {
        uint16_t date, time;
        SystemTime want;
    } cases[] = {
        {0x5843, 0x00A4, MakeTime(2024, 2, 6, 3, 0, 5, 8, 0)},
        {0x0021, 0xBF7D, MakeTime(1980, 1, 2, 1, 23, 59, 58, 0)},
        {0xFF9F, 0x0000, MakeTime(2107, 12, 6, 31, 0, 0, 0, 0)},
        // No month: the fields as packed, the day of the week 0.
        {0x0001, 0x0000, MakeTime(1980, 0, 0, 1, 0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        // The summer time flag must not shift the fields, so both values expect the same result.
        for (int isDst : {0, 1}) {
            // The old 999 milliseconds must be cleared, as the packed form carries none.
            C_CLTime t(MakeTime(2000, 1, 6, 1, 1, 1, 1, 999));
            t.SetDosDateTime(c.date, c.time, isDst);
            ExpectFields(t, c.want);
        }
    }
    C_CLTime t;
    t.SetDosDateTime(0x5843, 0x00A4, 0);
    EXPECT_STREQ(t.GetDateTimeString(), "2024/02/03 AM 00:05:08");
}

}  // namespace
