// Reading many groups' entries with few month switches.
#include "entries.h"

#include "data_directory.h"
#include "site.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace kestrava_cli {

namespace {

// The parts of [from, to] that lie outside the skipped months, in order.
std::vector<std::pair<uint32_t, uint32_t>> ranges_around(uint32_t from, uint32_t to, const std::set<int> &skipped) {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    if (skipped.empty()) return {{from, to}};
    uint32_t start = from;
    bool open = true; // a range begun at start is open
    for (calendar_month month = month_of(from);; month = month_after(month, 1)) {
        const uint32_t first = std::max(from, month_first_second(month));
        const uint32_t last = std::min(to, month_last_second(month));
        if (skipped.count(month.number())) {
            if (open && first > start) ranges.emplace_back(start, first - 1);
            open = false;
        } else if (!open) {
            start = first;
            open = true;
        }
        if (last >= to || month_last_second(month) == 0xFFFFFFFFu) break;
    }
    if (open) ranges.emplace_back(start, to);
    return ranges;
}

// The numbers of the months in [from, to] whose table is named by one of
// reports.
void note_skipped_months(const std::vector<report> &reports, uint32_t from, uint32_t to, std::set<int> &skipped) {
    for (const report &r : reports)
        for (calendar_month month = month_of(from);; month = month_after(month, 1)) {
            if (r.text == month_table_path(month_first_second(month))) skipped.insert(month.number());
            if (month_last_second(month) >= to) break;
        }
}

// Why the comment and technician of an entry could not be read back by its
// key, which the library looks for in the month of the entry's time here.
// The range query found the entry in some month's table, so a key that is
// not found there is filed under another month.
std::string unread_detail(session &s, int result, size_t reports_before, uint32_t time) {
    std::string cause = s.reported_cause(reports_before);
    if (cause.empty() && result == KESTRAVA_RESULT_NOT_FOUND)
        cause = "it is not in " + month_table_path(time) +
                ", the table of its month in this time zone, but filed under another month (entries are filed "
                "under the month of their writer's local time: was it written with another TZ?)";
    if (cause.empty()) cause = result_name(result);
    return "the comment and technician of the entry at " + format_time(time) + " could not be read: " + cause;
}

// Narrows [from, to] to the months that can hold entries: those of the
// month tables present and one either side, where an entry written under
// another TZ may fall. Leaves the range as it is when no table file is
// found (the tables may be kept elsewhere).
void narrow_to_month_tables(uint32_t &from, uint32_t &to) {
    int first = 0, last = 0;
    if (!month_table_span(first, last)) return;
    const calendar_month year_zero{0, 1}; // month number 0
    const calendar_month before = month_after(year_zero, first - 1), after = month_after(year_zero, last + 1);
    from = std::max(from, month_first_second(before));
    to = std::min(to, month_last_second(after));
}

} // namespace

std::vector<entry_ref> entry_reader::refs(const std::vector<group_view> &groups, uint32_t from, uint32_t to) {
    std::vector<entry_ref> found;
    narrow_to_month_tables(from, to);
    if (from > to) return found;
    // Ask for many at once: each time the array fills, the query is asked
    // again over every month.
    constexpr size_t FIRST_SIZE = 1 << 14;
    for (size_t g = 0; g < groups.size(); ++g) {
        select_group(session_, groups[g]);
        for (const auto &range : ranges_around(from, to, skipped_months_)) {
            const size_t reports_before = session_.echo().reports().size();
            for (const kestrava_log_ref &ref : list_log_refs(session_, range.first, range.second, 0, FIRST_SIZE))
                found.push_back({g, ref.timestamp, ref.item});
            note_skipped_months(session_.echo().reports_since(reports_before), range.first, range.second,
                                skipped_months_);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const entry_ref &a, const entry_ref &b) {
        if (a.time != b.time) return a.time < b.time;
        if (a.group != b.group) return a.group < b.group;
        return a.item < b.item;
    });
    return found;
}

std::vector<entry_detail> entry_reader::details(const std::vector<group_view> &groups,
                                                const std::vector<entry_ref> &refs) {
    std::vector<entry_detail> details(refs.size());
    std::vector<int> months(refs.size());
    for (size_t i = 0; i < refs.size(); ++i) months[i] = month_of(refs[i].time).number();
    std::vector<size_t> order(refs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return months[a] < months[b]; });

    // The problem of the read that found a month's table unusable, by month.
    std::map<int, std::string> failed_months;
    const kestrava_api &api = session_.api();
    for (size_t i : order) {
        entry_detail &detail = details[i];
        const entry_ref &ref = refs[i];
        auto failed = failed_months.find(months[i]);
        if (failed != failed_months.end()) {
            detail.problem = failed->second;
            continue;
        }
        const size_t reports_before = session_.echo().reports().size();
        const int result = api.log_readby_timestamp(session_.handle(), groups[ref.group].unique, ref.time, ref.item);
        if (result == KESTRAVA_RESULT_OK) {
            const log_view entry = read_log(session_);
            detail.read = true;
            detail.comment = entry.comment;
            detail.tech = entry.tech;
            continue;
        }
        detail.problem = unread_detail(session_, result, reports_before, ref.time);
        if (session_.echo().reports().size() > reports_before) failed_months.emplace(months[i], detail.problem);
    }
    return details;
}

} // namespace kestrava_cli
