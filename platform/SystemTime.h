// A broken-down local date and time in the system's field order.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

struct SystemTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;      // 1..12
    uint16_t wDayOfWeek = 0;  // 0 = Sunday
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// The fields of a broken-down C time, with the milliseconds it does not hold.
inline SystemTime SystemTimeFromTm(const struct tm& time, uint16_t milliseconds = 0) {
    SystemTime st;
    st.wYear = static_cast<uint16_t>(time.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(time.tm_mon + 1);
    st.wDayOfWeek = static_cast<uint16_t>(time.tm_wday);
    st.wDay = static_cast<uint16_t>(time.tm_mday);
    st.wHour = static_cast<uint16_t>(time.tm_hour);
    st.wMinute = static_cast<uint16_t>(time.tm_min);
    st.wSecond = static_cast<uint16_t>(time.tm_sec);
    st.wMilliseconds = milliseconds;
    return st;
}

}  // namespace platform
