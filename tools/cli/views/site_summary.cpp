// Counting a range's entries.
#include "views/site_summary.h"

#include "views/corrected_walk.h"

#include <algorithm>
#include <map>

namespace kestrava_cli {

// Gathers a range's entry counts, technicians and missed items in one walk. months_between() fixes
// the month columns, and read_site_summary() adds each entry to its group and month, notes the
// latest per item and passes the entry on to the caller. Items that came due can be checked only
// after the walk, because the check compares their due times with the latest entries found.
std::vector<calendar_month> months_between(uint32_t from, uint32_t to) {
    std::vector<calendar_month> months;
    if (from > to) return months;
    for (calendar_month month = month_of(from);; month = month_after(month, 1)) {
        months.push_back(month);
        // Testing after the push keeps the month that holds to: 15 March to 2 May gives March,
        // April and May.
        if (month_last_second(month) >= to) break;
    }
    return months;
}

site_summary read_site_summary(session &s, entry_reader &reader, std::vector<group_view> groups, uint32_t from,
                               uint32_t to, summary_parts parts, answer_check &check,
                               const std::function<void(const corrected_entry &)> &also) {
    site_summary summary;
    summary.from = from;
    summary.to = to;
    summary.months = months_between(from, to);
    summary.groups = std::move(groups);
    summary.counts.assign(summary.groups.size(), std::vector<size_t>(summary.months.size(), 0));
    const int first_month = summary.months.empty() ? 0 : summary.months.front().number();
    std::map<std::string, size_t> by_tech;
    corrected_walk walk(reader, summary.groups, from, to, parts.voided);
    for (corrected_entry entry; walk.next(entry);) {
        const entry_ref &ref = entry.ref;
        ++summary.total;
        const int column = month_of(ref.time).number() - first_month;
        if (column >= 0 && static_cast<size_t>(column) < summary.months.size()) ++summary.counts[ref.group][column];
        // Missed items are judged from these times too, so they are kept even when parts.latest is
        // off.
        if (parts.latest || parts.missed) note_latest(summary.latest, ref);
        if (parts.technicians) {
            const entry_detail detail = entry.detail ? *entry.detail : reader.detail(summary.groups, ref);
            if (!detail.read) check.add_row_problem(detail.problem);
            // An unreadable entry still counts, under "?", so the technicians add up to the total.
            ++by_tech[detail.read ? detail.tech : "?"];
        }
        if (also) also(entry);
    }
    for (const auto &counted : by_tech) summary.technicians.push_back({counted.first, counted.second});
    // Equal counts keep the map's order by name.
    std::stable_sort(summary.technicians.begin(), summary.technicians.end(),
                     [](const technician_count &a, const technician_count &b) { return a.entries > b.entries; });

    if (!parts.missed) return summary;
    // An item came due without an entry when none is as late as its due
    // time (an entry before it belongs to the round before).
    for (due_item &item : read_due_items(s, summary.groups, from, to, check)) {
        auto logged = summary.latest.find({item.group, item.item.item.id});
        // With a due time of 1000, a latest entry at 900 leaves the item missed, while one at 1000
        // clears it.
        if (logged == summary.latest.end() || logged->second.time < item.item.item.due)
            summary.missed.push_back(std::move(item));
    }
    return summary;
}

} // namespace kestrava_cli
