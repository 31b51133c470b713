// Times that are plainly wrong, stopped before they are written: an
// entry's time more than a day after now (a mistyped year) or, unless the
// user says it is meant, more than a year before now; a due time before
// 1990 or after 2100. Each refusal reads the time back in words, so that
// the mistake shows.
#pragma once

#include <cstdint>
#include <string>

namespace kestrava_cli {

// The bounds of the checks.
constexpr uint32_t ENTRY_FUTURE_LIMIT = 86400;      // an entry may lie at most a day after now
constexpr uint32_t ENTRY_PAST_LIMIT = 366u * 86400; // and, without --backdate, a year before it
constexpr int DUE_FIRST_YEAR = 1990, DUE_LAST_YEAR = 2100;

// "Saturday 4 March 2062, 10:00:00 in Europe/Paris" for a time, in the
// zone this process works in (the site's).
std::string time_in_words(uint32_t time);

// Throws usage_error when an entry at time lies more than a day after now,
// or more than a year before it unless backdate (what names the value:
// "the time").
void check_entry_time(uint32_t time, uint32_t now, bool backdate, const std::string &what);

// Throws usage_error for a due time (not 0, which sets none) before 1990 or
// after 2100 unless force.
void check_due_time(uint32_t due, bool force, const std::string &what);

} // namespace kestrava_cli
