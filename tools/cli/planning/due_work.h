// The work that is due: the enabled items whose due time falls by a
// moment, or whose counter has reached (or comes within a number of) its
// next reading, each with how it stands, in the order a team takes them:
// overdue first, then due today, then what comes due.
#pragma once

#include "planning/due_rules.h"
#include "planning/forecast.h"

#include <cstdint>
#include <vector>

namespace kestrava_cli {

struct due_work {
    const planned_item *item = nullptr; // the item, among those read
    bool by_time = false;    // its due time falls by the moment asked
    due_standing time;       // how the due time stands, when by_time
    bool by_counter = false; // its counter has reached, or comes within the count asked of, its next reading
    counter_standing counter;
    due_class standing = due_class::coming; // the more pressing of the two
};

struct due_work_query {
    uint32_t at = 0;           // the moment it stands at
    uint32_t until = 0;        // due times up to here are taken in
    int64_t within_count = 0;  // counters this close to their next reading are taken in
};

// The due work among items (enabled items, in their groups' order), by
// standing, then by due time (counters that have no due time in the range
// after those that have, the furthest over first), then the items' order.
std::vector<due_work> due_work_of(const std::vector<planned_item> &items, const due_work_query &query,
                                  local_days &days);

// The last second of the due work taken in at at with within_days: at plus
// the days, but never before the end of at's own day, so that what is due
// today is there whole.
uint32_t due_work_until(uint32_t at, int64_t within_days, local_days &days);

// How many of work stand overdue, due today, and coming.
struct due_counts {
    size_t overdue = 0, due_today = 0, coming = 0;
};
due_counts count_due_work(const std::vector<due_work> &work);
// "4 overdue, 2 due today, 11 due in the next 7 days"; with no days,
// "4 overdue, 2 due today" (and ", N coming" for counters near their
// reading).
std::string due_headline(const due_counts &counts, int64_t within_days);

} // namespace kestrava_cli
