// Local days, with the first seconds found kept.
#include "planning/local_days.h"

namespace kestrava_cli {

// Turns times into local days and days into their first seconds, keeping each first second under
// its day number for later calls.
calendar_day local_days::day_of(uint32_t time) const {
    calendar_day day;
    local_day(time, day);
    return day;
}

uint32_t local_days::first_second(const calendar_day &day) {
    const int64_t number = day.number();
    auto kept = first_.find(number);
    if (kept != first_.end()) return kept->second;
    uint32_t first = 0;
    // A failure gives a bound by the sign of the day number, and that is kept too.
    if (!day_first_second(day, first)) first = number < 0 ? 0 : 0xFFFFFFFFu;
    first_.emplace(number, first);
    return first;
}

} // namespace kestrava_cli
