// Local days as schedules count them: the day of a time and the first
// second of a day in the site's zone, the latter kept once found, since a
// view over thousands of items asks for the same few hundred days again
// and again.
#pragma once

#include "values/times.h"

#include <cstdint>
#include <unordered_map>

namespace kestrava_cli {

class local_days {
  public:
    // The local day of time (1970-01-01 when the date library cannot
    // convert it).
    calendar_day day_of(uint32_t time) const;
    // The first second of day; 0 before the range of times, 0xFFFFFFFF past
    // it.
    uint32_t first_second(const calendar_day &day);
    // The first second of the day after day's: the moment a whole-day due
    // on day becomes overdue.
    uint32_t end_of(const calendar_day &day) { return first_second(days_after(day, 1)); }
    // True when time is the first second of its local day: a due time given
    // as a date alone, which holds for that whole day.
    bool starts_day(uint32_t time) { return first_second(day_of(time)) == time; }

  private:
    std::unordered_map<int64_t, uint32_t> first_;
};

} // namespace kestrava_cli
