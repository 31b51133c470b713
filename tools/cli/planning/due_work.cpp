// Finding the due work.
#include "planning/due_work.h"

#include <algorithm>

namespace kestrava_cli {

// Gathers the items that are due by time, by counter or by both, gives each the more pressing of
// its standings, and sorts them by urgency. due_work_until gives a bound that a query can carry as
// until, and count_due_work and due_headline sum the list up in words. Each entry points into
// items, so that vector must outlive the list and stay unmoved.
std::vector<due_work> due_work_of(const std::vector<planned_item> &items, const due_work_query &query,
                                  local_days &days) {
    // Counted first, so that the list takes only the room it needs.
    const auto taken_in = [&](const planned_item &p) {
        const item_view &item = p.item.item;
        return (item.due != 0 && item.due <= query.until) ||
               (p.rule.is_counter() && p.rule.count + query.within_count >= p.rule.next_reading);
    };
    std::vector<due_work> work;
    // The test above and the one in the loop must stay alike, or the room reserved no longer fits
    // the list.
    work.reserve(static_cast<size_t>(std::count_if(items.begin(), items.end(), taken_in)));
    for (const planned_item &p : items) {
        const item_view &item = p.item.item;
        due_work w;
        w.item = &p;
        // A whole-day due holds until the day's end: it is taken in when
        // its day begins by until.
        w.by_time = item.due != 0 && item.due <= query.until;
        if (w.by_time) w.time = standing_of(item.due, query.at, days);
        if (p.rule.is_counter() && p.rule.count + query.within_count >= p.rule.next_reading) {
            w.by_counter = true;
            w.counter = counter_standing_of(p.rule);
        }
        if (!w.by_time && !w.by_counter) continue;
        if (w.by_time) w.standing = w.time.standing;
        // A smaller due_class value is more pressing: an item due tomorrow whose counter is over
        // stands overdue.
        if (w.by_counter && (!w.by_time || w.counter.standing < w.standing)) w.standing = w.counter.standing;
        work.push_back(std::move(w));
    }
    // Sorted in place; ties keep the items' order, as they were taken in.
    std::sort(work.begin(), work.end(), [](const due_work &a, const due_work &b) {
        if (a.standing != b.standing) return a.standing < b.standing;
        if (a.by_time != b.by_time) return a.by_time;
        if (a.by_time && a.item->item.item.due != b.item->item.item.due)
            return a.item->item.item.due < b.item->item.item.due;
        if (!a.by_time && a.counter.over != b.counter.over) return a.counter.over > b.counter.over;
        // Both point into one vector, so the lower address is the earlier item; std::sort alone
        // would not keep ties in order.
        return a.item < b.item;
    });
    return work;
}

uint32_t due_work_until(uint32_t at, int64_t within_days, local_days &days) {
    // At 15:00 with 0 days, the sum alone would leave out work due at 18:00; the last second of
    // the day takes it in.
    const int64_t today_end = int64_t(days.end_of(days.day_of(at))) - 1;
    return static_cast<uint32_t>(
        std::max<int64_t>(std::min<int64_t>(int64_t(at) + within_days * 86400, 0xFFFFFFFFLL), today_end));
}

due_counts count_due_work(const std::vector<due_work> &work) {
    due_counts counts;
    for (const due_work &w : work) {
        if (w.standing == due_class::overdue) ++counts.overdue;
        else if (w.standing == due_class::due_today) ++counts.due_today;
        else ++counts.coming;
    }
    return counts;
}

std::string due_headline(const due_counts &counts, int64_t within_days) {
    std::string text = std::to_string(counts.overdue) + " overdue, " + std::to_string(counts.due_today) + " due today";
    if (within_days > 0)
        return text + ", " + std::to_string(counts.coming) + " due in the next " + std::to_string(within_days) +
               (within_days == 1 ? " day" : " days");
    // Without days asked for, the coming part appears only when something is coming.
    return counts.coming ? text + ", " + std::to_string(counts.coming) + " coming" : text;
}

} // namespace kestrava_cli
