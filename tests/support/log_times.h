// Times for log tests: seconds since 1970 UTC, which the date library turns
// into calendar months in local time; tests that use them run with TZ=UTC.
#pragma once

#include <cstdint>
#include <ctime>

// The time of year-month-day hour:minute:second UTC.
inline uint32_t utc_time(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return static_cast<uint32_t>(timegm(&fields));
}
