/*
 * Keeps one broken-down date and time together with two display texts of it. The setters convert
 * file times, C library times and FAT date words to the field form and hand it to SetSystemTime,
 * which stores the fields and rebuilds both texts; SetTimeT and SetDosDateTime go through SetTm on
 * the way. GetTimeT leads back to a time_t.
 */
#include "foundation/common/CLTime.h"

#include "platform/Clock.h"
#include "platform/base/CivilDate.h"

using base::CivilFromDays;
using base::DayOfWeek;
using base::DaysFromCivil;

namespace {

// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeEpochDays = 134774;
constexpr uint64_t kTicksPerMillisecond = 10000;
constexpr uint64_t kMillisecondsPerDay = 86400000;

}  // namespace

C_CLTime::C_CLTime() {
    RebuildTexts();
}

C_CLTime::C_CLTime(const platform::SystemTime& time) : m_SystemTime(time) {
    RebuildTexts();
}

C_CLTime C_CLTime::GetCurrentLocalTime() {
    return C_CLTime(platform::GetClock().LocalTime());
}

void C_CLTime::SetSystemTime(const platform::SystemTime& time) {
    m_SystemTime = time;
    RebuildTexts();
}

void C_CLTime::SetFileTime(const foundation::FileTime& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    const uint64_t totalMs = ticks / kTicksPerMillisecond;
    const uint64_t msOfDay = totalMs % kMillisecondsPerDay;
    // Signed, because dates before 1970 give negative days: a file time of 0 gives -134774, which
    // is 1601-01-01.
    const int64_t days = static_cast<int64_t>(totalMs / kMillisecondsPerDay) - kFileTimeEpochDays;
    int64_t year;
    unsigned month, day;
    CivilFromDays(days, year, month, day);
    platform::SystemTime st;
    st.wYear = static_cast<uint16_t>(year);  // at most 60056 for the whole 64-bit range
    st.wMonth = static_cast<uint16_t>(month);
    st.wDayOfWeek = DayOfWeek(days);
    st.wDay = static_cast<uint16_t>(day);
    // For example 45296789 ms gives hour 12, minute 754 % 60 = 34, second 45296 % 60 = 56 and
    // millisecond 789.
    st.wHour = static_cast<uint16_t>(msOfDay / 3600000);
    st.wMinute = static_cast<uint16_t>(msOfDay / 60000 % 60);
    st.wSecond = static_cast<uint16_t>(msOfDay / 1000 % 60);
    st.wMilliseconds = static_cast<uint16_t>(msOfDay % 1000);
    SetSystemTime(st);
}

void C_CLTime::SetTm(const struct tm& time) {
    SetSystemTime(platform::SystemTimeFromTm(time));
}

void C_CLTime::SetTimeT(time_t time) {
    struct tm local {};
    if (localtime_r(&time, &local) == nullptr) {
        return;
    }
    SetTm(local);
}

void C_CLTime::SetDosDateTime(uint16_t date, uint16_t time, int isDst) {
    (void)isDst;
    struct tm t {};
    t.tm_sec = (time & 0x1F) * 2;
    t.tm_min = (time >> 5) & 0x3F;
    t.tm_hour = (time >> 11) & 0x1F;
    t.tm_mday = date & 0x1F;
    // Date 0x5A21 holds day 1, month 1 and year 45, so tm_mon is 0 and tm_year is 125: 2025-01-01.
    t.tm_mon = ((date >> 5) & 0x0F) - 1;
    t.tm_year = 1980 + ((date >> 9) & 0x7F) - 1900;
    const unsigned month = static_cast<unsigned>(t.tm_mon + 1);
    const unsigned day = static_cast<unsigned>(t.tm_mday);
    // Four bits can also hold month 0 and 13 to 15; for those tm_wday keeps the 0 of the cleared
    // struct.
    if (month >= 1 && month <= 12 && day >= 1) {
        t.tm_wday = DayOfWeek(DaysFromCivil(t.tm_year + 1900, month, day));
    }
    SetTm(t);
}

time_t C_CLTime::GetTimeT() const {
    struct tm t {};
    t.tm_year = static_cast<int>(m_SystemTime.wYear) - 1900;
    t.tm_mon = static_cast<int>(m_SystemTime.wMonth) - 1;
    t.tm_mday = m_SystemTime.wDay;
    t.tm_hour = m_SystemTime.wHour;
    t.tm_min = m_SystemTime.wMinute;
    t.tm_sec = m_SystemTime.wSecond;
    // A fixed 0 would shift times that fall in daylight saving.
    t.tm_isdst = -1;
    return mktime(&t);
}

void C_CLTime::RebuildTexts() {
    const int hour = m_SystemTime.wHour;
    const char* marker = hour < 12 ? "AM" : "PM";
    // Midnight is shown as AM 00 and noon as PM 12; hour 13 becomes PM 01.
    const int shownHour = hour < 13 ? hour : hour - 12;
    m_strDateTime.Format("%04d/%02d/%02d %s %02d:%02d:%02d", m_SystemTime.wYear, m_SystemTime.wMonth,
                         m_SystemTime.wDay, marker, shownHour, m_SystemTime.wMinute, m_SystemTime.wSecond);
    m_strDateTimeMs.Format("%04d/%02d/%02d %s %02d:%02d:%02d:%02d", m_SystemTime.wYear, m_SystemTime.wMonth,
                           m_SystemTime.wDay, marker, shownHour, m_SystemTime.wMinute, m_SystemTime.wSecond,
                           m_SystemTime.wMilliseconds);
}
