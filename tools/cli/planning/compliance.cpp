// Counting occurrences done on time, late and missed.
#include "planning/compliance.h"

#include <algorithm>
#include <cstdio>

namespace kestrava_cli {

std::optional<double> compliance_counts::share() const {
    if (scheduled() == 0) return std::nullopt;
    return 100.0 * double(on_time) / double(scheduled());
}

void compliance_counts::add(const compliance_counts &o) {
    on_time += o.on_time;
    late += o.late;
    missed += o.missed;
    open += o.open;
}

std::string share_text(const compliance_counts &counts) {
    const std::optional<double> share = counts.share();
    if (!share) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", *share);
    return text;
}

int compliance_lookback_months(const std::vector<planned_item> &items, const site_planning &planning) {
    constexpr int MOST = 13;
    constexpr int64_t MONTH = 2629746; // the mean Gregorian month, in seconds
    int64_t longest = 0;
    for (const planned_item &p : items) {
        if (!p.rule.is_timed()) continue;
        const int64_t unit = p.rule.kind == rule_kind::hours_after_done ? 3600
                             : p.rule.kind == rule_kind::months_after_done || p.rule.kind == rule_kind::months_from_due
                                 ? MONTH
                                 : 86400;
        longest = std::max(longest, std::min<int64_t>(p.rule.interval, MOST * MONTH) * unit + grace_of(planning, p.rule));
        if (longest >= MOST * MONTH) return MOST;
    }
    // Counters are followed as far as the timed rules, and a month at least.
    return static_cast<int>(std::min<int64_t>(MOST, longest / MONTH + 2));
}

compliance_tally::compliance_tally(const std::vector<planned_item> &items, uint32_t from, uint32_t to, uint32_t at,
                                   const site_planning &planning, local_days &days)
    : items_(items), from_(from), to_(to), stand_(at < to ? at : to), planning_(planning), days_(days),
      states_(items.size()), counts_(items.size()) {}

int64_t compliance_tally::late_from(size_t item, uint32_t due) {
    const uint32_t deadline = days_.starts_day(due) ? days_.end_of(days_.day_of(due)) : due;
    return int64_t(deadline) + grace_of(planning_, items_[item].rule);
}

namespace {
// True for the rules whose rounds fall due on their calendar whether work
// is done or not.
bool fixed_schedule(const item_rule &rule) {
    return rule.kind == rule_kind::days_from_due || rule.kind == rule_kind::months_from_due;
}
} // namespace

void compliance_tally::entry(size_t item, uint32_t time, std::optional<int64_t> reading) {
    const planned_item &p = items_[item];
    const item_rule &rule = p.rule;
    state &st = states_[item];
    compliance_counts &counts = counts_[item];
    const bool in_time = time >= from_ && time <= to_;
    if (rule.is_counter()) {
        if (!reading) return;
        if (st.started && in_time) {
            if (*reading <= st.next_reading + grace_of(planning_, rule)) ++counts.on_time;
            else ++counts.late;
        }
        st.started = true;
        st.next_reading = next_counter_reading(rule, *reading);
        return;
    }
    if (!rule.is_timed()) {
        // A due set by hand is answered by the first entry at or after it
        // (one before it belongs to the round before).
        const uint32_t due = p.item.item.due;
        if (st.started || due == 0 || !in_range(due) || time < due) return;
        st.started = true;
        if (int64_t(time) < late_from(item, due)) ++counts.on_time;
        else ++counts.late;
        return;
    }
    if (!st.started) {
        // The first entry seen starts the count: it is taken as done on its
        // due day.
        st.started = true;
        const std::optional<uint32_t> next = next_due_time(rule, time, time, days_);
        st.due = next ? *next : 0;
        return;
    }
    if (st.due == 0) return;
    if (in_range(st.due)) {
        if (int64_t(time) < late_from(item, st.due)) ++counts.on_time;
        else ++counts.late;
    }
    const std::optional<uint32_t> next = next_due_time(rule, time, st.due, days_);
    // The rounds of a fixed schedule that the work passed over were missed.
    if (fixed_schedule(rule) && next)
        for (std::optional<uint32_t> passed = following_due_time(rule, st.due, days_);
             passed && *passed < *next && *passed > st.due; passed = following_due_time(rule, *passed, days_))
            if (in_range(*passed)) ++counts.missed;
    st.due = next ? *next : 0;
}

void compliance_tally::finish() {
    for (size_t i = 0; i < items_.size(); ++i) {
        const planned_item &p = items_[i];
        const item_view &item = p.item.item;
        state &st = states_[i];
        compliance_counts &counts = counts_[i];
        if (p.rule.is_counter()) {
            // The counter as it stands now, when the range reaches now: due,
            // and past its grace, with no service recorded.
            if (stand_ < to_) {
                const int64_t grace = grace_of(planning_, p.rule);
                if (p.rule.count > p.rule.next_reading + grace) ++counts.missed;
                else if (p.rule.count >= p.rule.next_reading) ++counts.open;
            }
            continue;
        }
        if (!p.rule.is_timed()) {
            if (st.started || item.due == 0 || !in_range(item.due)) continue;
            if (late_from(i, item.due) <= int64_t(stand_)) ++counts.missed;
            else ++counts.open;
            continue;
        }
        // After the item's last entry in the range its due as stored is the
        // occurrence outstanding, unless the item was done after the range.
        uint32_t due = st.due;
        if (item.due != 0 && item.time <= to_) due = item.due;
        for (int rounds = 0; due != 0 && due <= to_ && rounds < 100000; ++rounds) {
            if (due >= from_) {
                if (late_from(i, due) > int64_t(stand_)) {
                    ++counts.open;
                    break;
                }
                ++counts.missed;
            }
            // Only a fixed schedule falls due again without work done.
            if (!fixed_schedule(p.rule)) break;
            const std::optional<uint32_t> next = following_due_time(p.rule, due, days_);
            if (!next || *next <= due) break;
            due = *next;
        }
    }
}

} // namespace kestrava_cli
