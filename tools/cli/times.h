// Times as the host reads and shows them. A time is the date library's
// 32-bit count of seconds since 1970-01-01 00:00:00 UTC; people type and
// read it in local time (TZ honoured).
#pragma once

#include <cstdint>
#include <string>

namespace kestrava_cli {

// Reads "YYYY-MM-DD" (midnight), "YYYY-MM-DD HH:MM", "YYYY-MM-DD HH:MM:SS"
// (a 'T' may stand for the space) in local time, "@SECONDS" as the raw
// value, or "now". Throws usage_error for anything else, for a date or
// clock time that does not exist (2025-02-30, a time skipped by a clock
// change) and for a time outside the 32-bit range; what names the value.
uint32_t parse_time(const std::string &text, const std::string &what);

// Shows a time as "YYYY-MM-DD HH:MM:SS" in local time, converted by the
// date library; "@SECONDS" when it cannot convert the time.
std::string format_time(uint32_t time);

// The calendar year and month (1-12) of a time in local time, or false.
bool time_year_month(uint32_t time, int &year, int &month);

} // namespace kestrava_cli
