// One local date and time of the common library: the broken-down fields of the system time with two
// ready display texts, and conversions from and to the other time forms of the platform.
#pragma once

#include <cstdint>
#include <ctime>

#include "foundation/common/CLString.h"
#include "platform/SystemTime.h"

namespace foundation {

// A file time: 100-nanosecond intervals since 1601-01-01 00:00 UTC, split in two 32-bit halves.
struct FileTime {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};

}  // namespace foundation

// Read access to a date and time. Not owning: objects are never deleted through this interface.
class I_CLTime {
public:
    virtual uint32_t GetYear() const = 0;
    virtual uint32_t GetMonth() const = 0;      // 1..12
    virtual uint32_t GetDayOfWeek() const = 0;  // 0 = Sunday .. 6 = Saturday
    virtual uint32_t GetDay() const = 0;        // 1..31
    virtual uint32_t GetHour() const = 0;       // 0..23
    virtual uint32_t GetMinute() const = 0;
    virtual uint32_t GetSecond() const = 0;
    virtual uint32_t GetMilliseconds() const = 0;
    // "YYYY/MM/DD AM hh:mm:ss" on a 12-hour clock, and the same with ":ms" behind it.
    virtual const char* GetDateTimeString() const = 0;
    virtual const char* GetDateTimeStringMs() const = 0;

protected:
    ~I_CLTime() = default;
};

// Both texts are rebuilt whenever the fields change, so they always match the fields.
class C_CLTime : public I_CLTime {
public:
    // Every field 0.
    C_CLTime();
    explicit C_CLTime(const platform::SystemTime& time);
    virtual ~C_CLTime() = default;

    // The current local time of the system to the millisecond (from the process-wide clock).
    static C_CLTime GetCurrentLocalTime();

    uint32_t GetYear() const override { return m_SystemTime.wYear; }
    uint32_t GetMonth() const override { return m_SystemTime.wMonth; }
    uint32_t GetDayOfWeek() const override { return m_SystemTime.wDayOfWeek; }
    uint32_t GetDay() const override { return m_SystemTime.wDay; }
    uint32_t GetHour() const override { return m_SystemTime.wHour; }
    uint32_t GetMinute() const override { return m_SystemTime.wMinute; }
    uint32_t GetSecond() const override { return m_SystemTime.wSecond; }
    uint32_t GetMilliseconds() const override { return m_SystemTime.wMilliseconds; }
    const char* GetDateTimeString() const override { return m_strDateTime.GetString(); }
    const char* GetDateTimeStringMs() const override { return m_strDateTimeMs.GetString(); }

    void SetSystemTime(const platform::SystemTime& time);
    // Converted as it stands, without any time-zone conversion; the day of the week follows the date.
    void SetFileTime(const foundation::FileTime& time);
    // Year tm_year + 1900, month tm_mon + 1, day of week tm_wday, day tm_mday, the clock fields as
    // they are, millisecond 0.
    void SetTm(const struct tm& time);
    // Through the C library's local-time conversion. A time it cannot convert leaves the fields as
    // they were.
    void SetTimeT(time_t time);
    // FAT packing: time bits 0..4 seconds / 2, 5..10 minute, 11..15 hour; date bits 0..4 day, 5..8
    // month, 9..15 year - 1980. Millisecond 0; the day of the week is worked out from the date (0 for
    // a month outside 1..12 or day 0). isDst has no effect.
    void SetDosDateTime(uint16_t date, uint16_t time, int isDst);
    // The fields as a local calendar time through mktime, daylight saving decided by the library;
    // milliseconds are dropped. -1 when the library cannot represent it.
    time_t GetTimeT() const;

private:
    void RebuildTexts();

    platform::SystemTime m_SystemTime;
    C_CLString m_strDateTime;
    C_CLString m_strDateTimeMs;
};
