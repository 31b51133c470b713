// Moving an item on when work is done.
#include "planning/work_done.h"

#include "values/errors.h"
#include "values/times.h"

namespace kestrava_cli {

// Works on a copy, so the type and the interval in values[0] carry over and the item's own
// schedule is untouched. The schedule must have its three values: interval, count, next reading.
schedule_view counter_after_service(const item_rule &rule, const schedule_view &schedule, int64_t reading) {
    schedule_view moved = schedule;
    moved.values[1] = reading;
    moved.values[2] = next_counter_reading(rule, reading);
    return moved;
}

// Writes nothing to the item: the result holds just the fields to change, and an unset one means
// the item keeps what it has.
item_update update_for_work(const site_planning &planning, const item_view &item, uint32_t done,
                            std::optional<int64_t> reading, local_days &days) {
    item_update update;
    update.time = done;
    const item_rule rule = rule_of(planning.rules, item.schedule);
    if (rule.is_counter()) {
        // Without a reading the interval starts again from the count the schedule holds now.
        update.schedule = counter_after_service(rule, item.schedule, reading ? *reading : rule.count);
    } else if (rule.is_timed()) {
        // The due now is passed along because the kinds that count from the previous due start
        // there and not at done.
        const std::optional<uint32_t> due = next_due_time(rule, done, item.due, days);
        if (!due)
            throw command_failure("by its rule (" + schedule_words(planning.rules, item.schedule) +
                                  ") the next due time of item " + std::to_string(item.id) +
                                  " lies past 2106-02-07, the end of the range of times");
        update.due = *due;
    }
    // A counted schedule under another rule still takes the reading as its
    // count.
    if (reading && !rule.is_counter() && item.schedule.values.size() == 3) {
        // Only the count changes here; the interval and the next reading stay as they are, since
        // this rule does not work by the counter.
        schedule_view counted = item.schedule;
        counted.values[1] = *reading;
        update.schedule = counted;
    }
    return update;
}

// Unlike update_for_work, this cannot take the item's due as the start of one step, because the
// entry taken away may already have moved it. It looks for the right day on that due's calendar
// instead, and it leaves a due out of range unset where update_for_work throws.
item_update update_from_latest(const site_planning &planning, const item_view &item, uint32_t latest,
                               std::optional<int64_t> reading, local_days &days) {
    item_update update;
    update.time = latest;
    const item_rule rule = rule_of(planning.rules, item.schedule);
    if (rule.is_counter()) {
        if (reading) update.schedule = counter_after_service(rule, item.schedule, *reading);
        return update;
    }
    if (!rule.is_timed()) return update;
    const bool fixed = rule.kind == rule_kind::days_from_due || rule.kind == rule_kind::months_from_due;
    // A due of 0 means there is none, so there is no calendar to keep, and a rule from the
    // previous due is reckoned from latest like the others.
    if (!fixed || item.due == 0) {
        const std::optional<uint32_t> due = next_due_time(rule, latest, 0, days);
        if (due) update.due = *due;
        return update;
    }
    // On the calendar of the due now: forward past the day of latest, then
    // back while the day before the step is still after it.
    const calendar_day latest_day = days.day_of(latest);
    const bool months = rule.kind == rule_kind::months_from_due;
    const int64_t n = rule.interval;
    // From here on whole days are compared, so the time of day of the old due is dropped and the
    // new one falls on the first second of its day.
    calendar_day due = days.day_of(item.due);
    const auto step = [&](const calendar_day &day, int64_t count) {
        return months ? months_after(day, static_cast<int>(count * n)) : days_after(day, count * n);
    };
    // At most one of the two loops has far to go. With an interval of 10 days, a due of 31 March
    // and latest on 5 March, this one does nothing; the next steps back to 21 and 11 March and
    // stops, as 1 March is not after the 5th.
    for (int steps = 0; !(latest_day < due) && steps < 12 * 200; ++steps) due = step(due, 1);
    for (int steps = 0; latest_day < step(due, -1) && steps < 12 * 200; ++steps) due = step(due, -1);
    const uint32_t first = days.first_second(due);
    if (first != 0xFFFFFFFFu) update.due = first;
    return update;
}

// The counter is tested first, so a counted item is described by its next reading even when its
// due is 0.
std::string next_due_words(const site_planning &planning, const item_view &item) {
    const item_rule rule = rule_of(planning.rules, item.schedule);
    const std::string words = "(" + schedule_words(planning.rules, item.schedule) + ")";
    if (rule.is_counter()) return "next due at " + grouped_number(rule.next_reading) + " on the counter " + words;
    if (item.due == 0) return "no due time " + words;
    return "next due " + format_time(item.due) + " " + words;
}

} // namespace kestrava_cli
