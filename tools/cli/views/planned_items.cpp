// Reading the items planning works on.
#include "views/planned_items.h"

#include "planning/readings.h"
#include "views/corrected_walk.h"
#include "views/entries.h"

#include <algorithm>
#include <set>

namespace kestrava_cli {

std::vector<planned_item> read_planned_items(session &s, const std::vector<group_view> &groups,
                                             const schedule_rules &rules, answer_check &check) {
    std::vector<planned_item> items;
    for (size_t g = 0; g < groups.size(); ++g)
        for (site_item &found : read_group_items(s, groups[g], check)) {
            if (found.item.disabled) continue;
            planned_item p;
            p.group = g;
            p.rule = rule_of(rules, found.item.schedule);
            p.item = std::move(found);
            items.push_back(std::move(p));
        }
    // The views hold the items to their end, beside what they read later:
    // without the room the vector grew into, which is about half as much
    // again.
    items.shrink_to_fit();
    return items;
}

std::map<std::pair<size_t, int32_t>, reading_history> read_counter_readings(
    entry_reader &reader, const std::vector<group_view> &groups, const std::vector<planned_item> &items, uint32_t from,
    uint32_t to, answer_check &check) {
    std::set<std::pair<size_t, int32_t>> counters;
    std::vector<size_t> walked_of(groups.size(), groups.size());
    std::vector<group_view> walked;
    std::vector<size_t> group_of;
    for (const planned_item &p : items) {
        if (!p.rule.is_counter()) continue;
        if (walked_of[p.group] == groups.size()) {
            walked_of[p.group] = walked.size();
            walked.push_back(groups[p.group]);
            group_of.push_back(p.group);
        }
        counters.insert({walked_of[p.group], p.item.item.id});
    }
    if (walked.empty() || from > to) return {};
    counter_entries entries;
    corrected_walk walk(reader, walked, from, to, false);
    for (corrected_entry entry; walk.next(entry);) {
        const entry_ref &ref = entry.ref;
        if (!counters.count({ref.group, ref.item})) continue;
        entries[{group_of[ref.group], ref.item}].push_back(ref.time);
    }
    return readings_of_entries(reader, groups, entries, check);
}

std::map<std::pair<size_t, int32_t>, reading_history> readings_of_entries(entry_reader &reader,
                                                                         const std::vector<group_view> &groups,
                                                                         const counter_entries &entries,
                                                                         answer_check &check) {
    std::map<std::pair<size_t, int32_t>, reading_history> readings;
    const auto reading_of = [&](const std::pair<size_t, int32_t> &key, uint32_t time) -> std::optional<int64_t> {
        entry_ref ref;
        ref.group = key.first;
        ref.item = key.second;
        ref.time = time;
        const entry_detail detail = reader.detail(groups, ref);
        if (!detail.read) {
            check.add_row_problem(detail.problem);
            return std::nullopt;
        }
        return reading_in(detail.comment);
    };
    // Each counter's first and last entry are read in time order, so that
    // the reads go month by month; a counter whose entry at either end
    // recorded no reading has its next ones read, one at a time, inward.
    struct end_read {
        std::pair<size_t, int32_t> key;
        size_t index;    // into the counter's entries
        bool from_front; // the first reading is looked for, else the last
    };
    std::vector<end_read> reads;
    for (const auto &[key, refs] : entries) {
        reads.push_back({key, 0, true});
        if (refs.size() > 1) reads.push_back({key, refs.size() - 1, false});
    }
    std::map<std::pair<size_t, int32_t>, std::pair<std::optional<std::pair<uint32_t, int64_t>>,
                                                   std::optional<std::pair<uint32_t, int64_t>>>>
        ends; // first and last reading found
    while (!reads.empty()) {
        std::sort(reads.begin(), reads.end(), [&](const end_read &x, const end_read &y) {
            return entries.at(x.key)[x.index] < entries.at(y.key)[y.index];
        });
        std::vector<end_read> again;
        for (const end_read &r : reads) {
            const std::vector<uint32_t> &refs = entries.at(r.key);
            auto &found = ends[r.key];
            if (const std::optional<int64_t> reading = reading_of(r.key, refs[r.index])) {
                (r.from_front ? found.first : found.second) = std::make_pair(refs[r.index], *reading);
                continue;
            }
            // Inward, but never past the other end's entry.
            const size_t next = r.from_front ? r.index + 1 : r.index - 1;
            const size_t other_end = r.from_front ? refs.size() - 1 : 0;
            if (r.from_front ? next < other_end : next > other_end && r.index > 0) again.push_back({r.key, next, r.from_front});
        }
        reads = std::move(again);
    }
    for (const auto &[key, found] : ends) {
        reading_history &history = readings[key];
        if (found.first) history.push_back(*found.first);
        if (found.second && (!found.first || found.second->first > found.first->first)) history.push_back(*found.second);
    }
    return readings;
}

} // namespace kestrava_cli
