// Reading the items planning works on.
#include "views/planned_items.h"

#include "planning/readings.h"
#include "views/corrected_walk.h"
#include "views/entries.h"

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
        entry_ref ref = entry.ref;
        if (!counters.count({ref.group, ref.item})) continue;
        ref.group = group_of[ref.group];
        entries[{ref.group, ref.item}].push_back(ref);
    }
    return readings_of_entries(reader, groups, entries, check);
}

std::map<std::pair<size_t, int32_t>, reading_history> readings_of_entries(entry_reader &reader,
                                                                         const std::vector<group_view> &groups,
                                                                         const counter_entries &entries,
                                                                         answer_check &check) {
    std::map<std::pair<size_t, int32_t>, reading_history> readings;
    const auto reading_of = [&](const entry_ref &ref) -> std::optional<int64_t> {
        const entry_detail detail = reader.detail(groups, ref);
        if (!detail.read) {
            check.add_row_problem(detail.problem);
            return std::nullopt;
        }
        return reading_in(detail.comment);
    };
    for (const auto &[key, refs] : entries) {
        reading_history &history = readings[key];
        size_t first = 0;
        for (; first < refs.size(); ++first)
            if (const std::optional<int64_t> reading = reading_of(refs[first])) {
                history.push_back({refs[first].time, *reading});
                break;
            }
        for (size_t last = refs.size(); last-- > first + 1;)
            if (const std::optional<int64_t> reading = reading_of(refs[last])) {
                history.push_back({refs[last].time, *reading});
                break;
            }
    }
    return readings;
}

} // namespace kestrava_cli
