#include <gtest/gtest.h>

#include "platform/base/CivilDate.h"

namespace {

struct Case {
    int64_t year;
    unsigned month, day;
    int64_t days;      // since 1970-01-01
    uint16_t weekday;  // 0 = Sunday
};

const Case kCases[] = {
    {1970, 1, 1, 0, 4},       {1969, 12, 31, -1, 3},
    {1600, 3, 1, -135080, 3}, {1900, 3, 1, -25508, 4},  // 1900 is no leap year
    {2000, 2, 29, 11016, 2},                            // 2000 is one
    {2000, 3, 1, 11017, 3},   {2024, 2, 29, 19782, 4},
    {2038, 1, 19, 24855, 2},                           // the last day of signed 32-bit seconds
    {2100, 2, 28, 47540, 0},  {2100, 3, 1, 47541, 1},  // 2100 is no leap year
    {1, 1, 1, -719162, 1},
};

TEST(CivilDate, KnownDatesBothWays) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(base::DaysFromCivil(c.year, c.month, c.day), c.days);
        EXPECT_EQ(base::DayOfWeek(c.days), c.weekday);
        int64_t y = 0;
        unsigned m = 0, d = 0;
        base::CivilFromDays(c.days, y, m, d);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
}

TEST(CivilDate, ConsecutiveDaysAcrossFourCenturiesRoundTrip) {
    int64_t previousYear = 1799;
    unsigned previousMonth = 12, previousDay = 31;
    for (int64_t days = base::DaysFromCivil(1800, 1, 1); days < base::DaysFromCivil(2201, 1, 1); ++days) {
        int64_t y = 0;
        unsigned m = 0, d = 0;
        base::CivilFromDays(days, y, m, d);
        ASSERT_EQ(base::DaysFromCivil(y, m, d), days);
        // The next day is the next date: a day on, or the first of the next month or year.
        const bool next = (y == previousYear && m == previousMonth && d == previousDay + 1) ||
                          (y == previousYear && m == previousMonth + 1 && d == 1) ||
                          (y == previousYear + 1 && m == 1 && d == 1 && previousMonth == 12);
        ASSERT_TRUE(next) << y << "-" << m << "-" << d;
        previousYear = y;
        previousMonth = m;
        previousDay = d;
    }
}

}  // namespace
