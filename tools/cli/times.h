// Times as the host reads and shows them. A time is the date library's
// 32-bit count of seconds since 1970-01-01 00:00:00 UTC; people type and
// read it in local time (TZ honoured), with its UTC offset where the local
// time alone does not say which moment it is.
#pragma once

#include "json.h"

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

// The calendar year and month (1-12) of a time in local time, or false.
bool time_year_month(uint32_t time, int &year, int &month);

} // namespace kestrava_cli
