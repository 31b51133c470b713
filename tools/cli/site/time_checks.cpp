// The checks of times that are plainly wrong.
#include "site/time_checks.h"

#include "horalib.h"
#include "values/errors.h"
#include "values/times.h"

#include <cstdio>
#include <cstdlib>

namespace kestrava_cli {

namespace {

// Puts a time into words and the gap between two times into a rough count, and builds the refusals
// of the two checks from them. A check returns silently when the time passes and throws
// usage_error when it does not, so it has to run before the write it protects. The words name the
// zone held in TZ, so the site's zone must be set first.
const char *const WEEKDAYS[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char *const MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};

// "36 years", "3 days", "5 hours": how far apart two times are, roughly.
std::string distance(uint32_t from, uint32_t to) {
    // The times are unsigned, so the smaller is taken from the larger; the other way round would
    // wrap to a huge gap.
    const uint32_t seconds = to > from ? to - from : from - to;
    const auto count = [](uint32_t n, const char *unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
    };
    // A unit is used from two of it upwards: 47 hours stays "47 hours", 48 become "2 days". The
    // 21600 seconds add a quarter day to the year's length, so exactly 730 days gives "1 year".
    if (seconds >= 2u * 365 * 86400) return count(seconds / (365u * 86400 + 21600), "year");
    if (seconds >= 2u * 86400) return count(seconds / 86400, "day");
    if (seconds >= 2u * 3600) return count(seconds / 3600, "hour");
    return count(seconds / 60, "minute");
}

} // namespace

std::string time_in_words(uint32_t time) {
    int32_t calendar[HORALIB_FIELDS] = {};
    if (to_calendar(time, 1, calendar) != 0) return format_time(time);
    char text[96];
    std::snprintf(text, sizeof text, "%s %d %s %d, %02d:%02d:%02d", WEEKDAYS[calendar[HORALIB_WEEKDAY] % 7],
                  calendar[HORALIB_DAY], MONTHS[calendar[HORALIB_MONTH] % 12], calendar[HORALIB_YEAR],
                  calendar[HORALIB_HOUR], calendar[HORALIB_MINUTE], calendar[HORALIB_SECOND]);
    const char *zone = std::getenv("TZ");
    return std::string(text) + (zone && *zone ? std::string(" in ") + zone : "");
}

void check_entry_time(uint32_t time, uint32_t now, bool backdate, const std::string &what) {
    // Comparing first keeps the unsigned subtraction from wrapping. Exactly 86400 seconds ahead
    // still passes.
    if (time > now && time - now > ENTRY_FUTURE_LIMIT)
        throw usage_error(what + " is " + time_in_words(time) + ", " + distance(now, time) +
                          " from now: an entry records work done, at most a day ahead of the clock. Check the "
                          "year and the date");
    // backdate lifts this bound only; the future limit above holds regardless.
    if (!backdate && time < now && now - time > ENTRY_PAST_LIMIT)
        throw usage_error(what + " is " + time_in_words(time) + ", " + distance(time, now) +
                          " ago: an entry more than a year old needs --backdate, so that a mistyped year is not "
                          "taken for history");
}

void check_due_time(uint32_t due, bool force, const std::string &what) {
    if (due == 0 || force) return;
    int year = 0, month = 0;
    if (!time_year_month(due, year, month)) return;
    // Both bounds are inclusive: 1990 and 2100 pass, 1989 and 2101 are refused.
    if (year < DUE_FIRST_YEAR || year > DUE_LAST_YEAR)
        throw usage_error(what + " is " + time_in_words(due) + ", outside " + std::to_string(DUE_FIRST_YEAR) + "-" +
                          std::to_string(DUE_LAST_YEAR) + ": check the year, or give --force if it is meant");
}

} // namespace kestrava_cli
