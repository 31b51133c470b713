// Times as the host reads and shows them. A time is the date library's
// 32-bit count of seconds since 1970-01-01 00:00:00 UTC; people type and
// read it in local time (TZ honoured), with its UTC offset where the local
// time alone does not say which moment it is.
#pragma once

#include "values/json.h"

#include <cstdint>
#include <string>

namespace kestrava_cli {

// Which second a date typed without a clock time stands for: the first of
// that local day (for a start, or a single moment) or its last (for the end
// of a range, so that --to 2026-07-31 takes in the whole of the 31st).
enum class day_part { first_second, last_second };

// Reads "YYYY-MM-DD" (the day's first or last second, by part),
// "YYYY-MM-DD HH:MM", "YYYY-MM-DD HH:MM:SS" (a 'T' may stand for the space)
// in local time, any of the clock times followed by a UTC offset ("Z",
// "+02:00", "-0500"), "@SECONDS" as the raw value, or "now". Throws
// usage_error for anything else, for a date or clock time that does not
// exist (2025-02-30, a time skipped by a clock change), for a local time
// that occurs twice (the repeated hour when summer time ends) typed without
// its offset, and for a time outside the 32-bit range; what names the
// value.
uint32_t parse_time(const std::string &text, const std::string &what, day_part part = day_part::first_second);

// Shows a time as "YYYY-MM-DD HH:MM:SS" in local time, converted by the
// date library, with " +HH:MM" after it when that local time occurs twice;
// "@SECONDS" when the date library cannot convert the time.
std::string format_time(uint32_t time);

// The time in ISO 8601 with its UTC offset: "2026-07-01T12:00:00+02:00".
std::string iso_time(uint32_t time);

// A time as every JSON document gives it: {"seconds": N, "local":
// "YYYY-MM-DD HH:MM:SS", "iso": "YYYY-MM-DDTHH:MM:SS+HH:MM"}.
json time_json(uint32_t time);

// "2026-07-01T10:00:00Z": the time in UTC as ISO 8601, as the message log
// and the log's corrections write it, whatever the zone.
std::string utc_stamp(uint32_t time);
// Reads what utc_stamp writes (only that: no other offset, no date that
// does not exist); false for anything else.
bool read_utc_stamp(const std::string &text, uint32_t &time);

// The calendar year and month (1-12) of a time in local time, or false.
bool time_year_month(uint32_t time, int &year, int &month);

// A reading of the local clock.
struct clock_reading {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0; // month 1-12
};
// The local clock at time, as the date library reads it, or false.
bool local_clock_reading(uint32_t time, clock_reading &reading);

// A calendar month of local time, the unit in which the library files
// entries.
struct calendar_month {
    int year = 0;
    int month = 0; // 1-12
    // Months counted from year 0: consecutive months have consecutive
    // numbers, for ordering and arithmetic.
    int number() const { return year * 12 + month - 1; }
    bool operator==(const calendar_month &o) const { return year == o.year && month == o.month; }
};

// The month of time in local time (the date library's); 1970-01 when the
// date library cannot convert time.
calendar_month month_of(uint32_t time);
// The month count months after month (before it for a negative count).
calendar_month month_after(calendar_month month, int count);
// The first and the last second of month in local time, kept within the
// 32-bit range of times.
uint32_t month_first_second(calendar_month month);
uint32_t month_last_second(calendar_month month);
// "2026-01".
std::string month_label(calendar_month month);

// A calendar day of local time, the unit in which schedules count days and
// months, and in which a due time given as a date alone holds.
struct calendar_day {
    int year = 1970;
    int month = 1; // 1-12
    int day = 1;   // 1-31
    // Days since 1970-01-01: consecutive days have consecutive numbers.
    int64_t number() const;
    // 0 for Monday to 6 for Sunday.
    int weekday() const;
    bool operator==(const calendar_day &o) const { return year == o.year && month == o.month && day == o.day; }
    bool operator!=(const calendar_day &o) const { return !(*this == o); }
    bool operator<(const calendar_day &o) const { return number() < o.number(); }
};

// The day of a day number (days since 1970-01-01).
calendar_day day_of_number(int64_t number);
// The days in a month of the Gregorian calendar: 28 to 31.
int days_in_month(int year, int month);
// The day count days after day (before it for a negative count).
calendar_day days_after(const calendar_day &day, int64_t count);
// The day count calendar months after day: the same day of the month, or
// the month's last day where that month is shorter (2026-01-31 plus one
// month is 2026-02-28; 2028-01-31 plus one is 2028-02-29).
calendar_day months_after(const calendar_day &day, int count);

// The local day of time, as the date library reads it; false when it
// cannot convert time.
bool local_day(uint32_t time, calendar_day &day);
// The first second of day in local time (where the clock skips midnight,
// the first second that the day shows); false when it lies outside the
// 32-bit range of times.
bool day_first_second(const calendar_day &day, uint32_t &first);
// "2026-03-01".
std::string day_label(const calendar_day &day);

// A length of time as an operator reads it: "3d 4h", "5h 20m", "12m",
// "0m"; seconds is not negative.
std::string describe_duration(uint32_t seconds);

} // namespace kestrava_cli
