// What recording work on an item changes in it, by its rule: its time
// becomes the work's, and its due moves as its rule says (a counter: its
// count becomes the reading at service and its next reading that plus the
// interval). The same reckoning serves log add and every command that must
// set an item's due again from the work it has.
#pragma once

#include "host/records.h"
#include "planning/due_rules.h"
#include "planning/site_planning.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrava_cli {

struct item_update {
    std::optional<uint32_t> time, due;
    std::optional<schedule_view> schedule; // a counter's new count and next reading
    bool any() const { return time || due || schedule; }
};

// The changes to item for work done at done, with the counter's reading
// at service when one was taken (without one, a counter's count now). The
// item's time becomes done; a timed rule moves its due from its due now; a
// rule that does not apply leaves the due as it is. Throws
// command_failure when the next due would lie past 2106.
item_update update_for_work(const site_planning &planning, const item_view &item, uint32_t done,
                            std::optional<int64_t> reading, local_days &days);

// The changes to item when its latest entry is the one at latest (with the
// counter's reading, when it recorded one), after a correction took away
// the entry that had moved it on: its time becomes latest, and its due is
// where the rule puts it after that entry. A rule from the previous due
// keeps its calendar: the first of its days, on the calendar of the item's
// due now, after the day of latest. A counter without a reading, or a rule
// that does not apply, keeps its due.
item_update update_from_latest(const site_planning &planning, const item_view &item, uint32_t latest,
                               std::optional<int64_t> reading, local_days &days);

// The schedule of a counter whose count is reading, next due after it by
// the interval.
schedule_view counter_after_service(const item_rule &rule, const schedule_view &schedule, int64_t reading);

// What the item's schedule and due say now, for the line that follows a
// change: "next due 2026-04-09 (every 30 days after done)", "next due at
// 1,620 on the counter (every 500 on the counter, next at 1,620, now
// 1,120)", "no due time (type 0, due set by hand)".
std::string next_due_words(const site_planning &planning, const item_view &item);

} // namespace kestrava_cli
