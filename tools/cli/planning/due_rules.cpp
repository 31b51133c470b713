// Moving due times by the rules, and how they stand.
#include "planning/due_rules.h"

#include <algorithm>

namespace kestrava_cli {

namespace {

// Computes the next due time of an item from its rule and tells how a due time or a counter
// stands. next_due_time turns the time of the work into a local day, steps it by days or months
// and turns the result back into that day's first second; the hours rule alone works in seconds.
// standing_of compares day numbers when the due time starts a local day and seconds otherwise. An
// empty result means that no rule moves the due time or that it would pass the 32-bit range.
constexpr int64_t LAST_TIME = 0xFFFFFFFFLL;

// The first second of day, unless it lies past the range of times.
std::optional<uint32_t> day_start(const calendar_day &day, local_days &days) {
    const uint32_t first = days.first_second(day);
    if (first == LAST_TIME) return std::nullopt;
    return first;
}

// The day count steps after day, for the rules after done: days or
// months. Counts are bounded past the range of times.
calendar_day step(rule_kind kind, const calendar_day &day, int64_t count) {
    // The bound comes before the cast, so a large interval cannot overflow the int; 2,400 months
    // are 200 years, beyond the 136 that 32-bit seconds span.
    if (kind == rule_kind::months_after_done) return months_after(day, static_cast<int>(std::min<int64_t>(count, 12 * 200)));
    return days_after(day, std::min<int64_t>(count, 366 * 200));
}

} // namespace

std::optional<uint32_t> next_due_time(const item_rule &rule, uint32_t done, uint32_t previous_due, local_days &days) {
    if (!rule.is_timed()) return std::nullopt;
    const int64_t n = rule.interval;
    const calendar_day done_day = days.day_of(done);
    switch (rule.kind) {
    case rule_kind::hours_after_done: {
        // Summed in 64 bits, so that a time past the range is seen here and does not wrap round to
        // an early one.
        const int64_t due = int64_t(done) + n * 3600;
        if (due > LAST_TIME) return std::nullopt;
        return static_cast<uint32_t>(due);
    }
    case rule_kind::days_after_done:
    case rule_kind::months_after_done: return day_start(step(rule.kind, done_day, n), days);
    case rule_kind::days_from_due: {
        if (previous_due == 0) return day_start(days_after(done_day, n), days);
        const calendar_day base = days.day_of(previous_due);
        // The first of base + k n (k at least 1) after the day of done.
        const int64_t behind = done_day.number() - base.number();
        // With base day 100, N 3 and done on day 106, behind is 6 and k is 3, which gives day 109:
        // day 106 itself is not after the day of done. Work done before the base day still moves
        // one interval on.
        const int64_t k = behind < 0 ? 1 : behind / n + 1;
        return day_start(days_after(base, std::min<int64_t>(k * n, 366 * 200)), days);
    }
    case rule_kind::months_from_due: {
        if (previous_due == 0) return day_start(step(rule_kind::months_after_done, done_day, n), days);
        calendar_day due = days.day_of(previous_due);
        // Step by step, each from the day the one before gave; a bounded
        // number of steps, since 136 years hold fewer than 1,700 months.
        for (int steps = 0; steps < 12 * 200; ++steps) {
            // Steps add up: by one month, 31 January gives the last day of February, and the next
            // step keeps that day number in March.
            due = step(rule_kind::months_after_done, due, n);
            if (done_day < due) return day_start(due, days);
        }
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<uint32_t> following_due_time(const item_rule &rule, uint32_t due, local_days &days) {
    return next_due_time(rule, due, due, days);
}

int64_t next_counter_reading(const item_rule &rule, int64_t reading) {
    return std::min<int64_t>(reading + rule.interval, 0xFFFFFFFFLL);
}

due_standing standing_of(uint32_t due, uint32_t at, local_days &days) {
    due_standing s;
    const calendar_day due_day = days.day_of(due), at_day = days.day_of(at);
    s.whole_day = days.starts_day(due);
    // Counted in local days, so a day of 23 or 25 hours is still one day.
    const int64_t days_late = at_day.number() - due_day.number();
    if (s.whole_day) {
        s.deadline = days.end_of(due_day);
        if (days_late > 0) {
            s.standing = due_class::overdue;
            s.status = "overdue " + std::to_string(days_late) + (days_late == 1 ? " day" : " days");
        } else if (days_late == 0) {
            s.standing = due_class::due_today;
            s.status = "due today";
        } else {
            s.standing = due_class::coming;
            s.status = days_late == -1 ? "due tomorrow" : "due in " + std::to_string(-days_late) + " days";
        }
        return s;
    }
    s.deadline = due;
    if (at > due) {
        s.standing = due_class::overdue;
        s.status = "overdue " + describe_duration(at - due);
    } else if (at == due) {
        s.standing = due_class::due_today;
        s.status = "due now";
    } else {
        // At 22:00 a moment due at 01:00 is coming, not due today, although it is three hours
        // away.
        s.standing = days_late == 0 ? due_class::due_today : due_class::coming;
        s.status = (days_late == 0 ? "due today, in " : "due in ") + describe_duration(due - at);
    }
    return s;
}

counter_standing counter_standing_of(const item_rule &rule) {
    counter_standing s;
    s.over = rule.count - rule.next_reading;
    if (s.over > 0) {
        s.standing = due_class::overdue;
        s.status = "over by " + grouped_number(s.over) + " on the counter";
    } else if (s.over == 0) {
        s.standing = due_class::overdue;
        s.status = "due now on the counter";
    } else {
        // The standing stays at its default, coming.
        s.status = "due in " + grouped_number(-s.over) + " on the counter";
    }
    return s;
}

const char *due_class_name(due_class standing) {
    switch (standing) {
    case due_class::overdue: return "overdue";
    case due_class::due_today: return "due today";
    default: return "due";
    }
}

} // namespace kestrava_cli
