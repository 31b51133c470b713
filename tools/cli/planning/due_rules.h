// How a rule moves an item's due time when work is done, and how a due
// time stands at a moment. A due time at the first second of a local day
// (a date given alone) holds for that whole day: the item is due today
// during it and overdue from the next day. Any other due time is a moment,
// overdue once it has passed. The day rules give whole days, the hours
// rule a moment.
#pragma once

#include "planning/local_days.h"
#include "planning/schedule_rules.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrava_cli {

// The next due time of an item whose rule is timed, for work done at done,
// when its due time was previous_due (0: none):
//   days after done:    the local day of done plus N days;
//   months after done:  the local day of done plus N calendar months;
//   hours after done:   done plus N hours, to the second;
//   days from due:      the previous due day plus N days, and N more while
//                       that day is not after the day of done (the rounds
//                       passed over are missed); without a previous due, as
//                       days after done;
//   months from due:    the same with calendar months, each step from the
//                       day the step before gave.
// Nothing when the rule is not timed or the time lies past 2106.
std::optional<uint32_t> next_due_time(const item_rule &rule, uint32_t done, uint32_t previous_due, local_days &days);

// The occurrence after one due at due, assumed done then: the step a
// forecast takes from one round to the next.
std::optional<uint32_t> following_due_time(const item_rule &rule, uint32_t due, local_days &days);

// The counter's next reading after service at reading: reading plus the
// interval, kept within the 32-bit value.
int64_t next_counter_reading(const item_rule &rule, int64_t reading);

enum class due_class { overdue, due_today, coming };

// How a due time stands at a moment.
struct due_standing {
    due_class standing = due_class::coming;
    bool whole_day = false; // a date alone: the whole day
    uint32_t deadline = 0;  // the first second at which it is overdue
    std::string status;     // "overdue 3 days", "due today", "due in 5 days", "overdue 2h 10m", "due in 3h 0m"
};
due_standing standing_of(uint32_t due, uint32_t at, local_days &days);

// How a counter stands: due once its count reaches the next reading.
struct counter_standing {
    due_class standing = due_class::coming;
    int64_t over = 0;   // the count less the next reading: 0 or more once due
    std::string status; // "over by 20 on the counter", "due now on the counter", "due in 380 on the counter"
};
counter_standing counter_standing_of(const item_rule &rule);

// "overdue", "due today", "due": the words sheets and JSON carry.
const char *due_class_name(due_class standing);

} // namespace kestrava_cli
