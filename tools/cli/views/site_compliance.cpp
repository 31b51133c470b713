// Reading the compliance of a range.
#include "views/site_compliance.h"

#include "planning/readings.h"
#include "site/site_rules.h"
#include "views/corrected_walk.h"
#include "views/entries.h"

#include <map>

namespace kestrava_cli {

site_compliance read_site_compliance(entry_reader &reader, const std::vector<group_view> &groups,
                                     const std::vector<planned_item> &items, uint32_t from, uint32_t to, uint32_t at,
                                     answer_check &check, counter_entry_sink *sink) {
    const site_planning planning = site_planning_rules();
    std::map<std::pair<size_t, int32_t>, size_t> index; // (group, id) to the item's index
    for (size_t i = 0; i < items.size(); ++i) index.emplace(std::make_pair(items[i].group, items[i].item.item.id), i);
    local_days days;
    compliance_tally tally(items, from, to, at, planning, days);
    const uint32_t lookback =
        month_first_second(month_after(month_of(from), -compliance_lookback_months(items, planning)));
    if (sink) sink->covered = lookback <= sink->from && to >= sink->to;
    // Voided entries and their voids answer nothing.
    corrected_walk walk(reader, groups, lookback, to, false);
    // A counter's entries are read for their readings: before the range
    // only its last one counts, read when the range's first comes (or not
    // at all when none does).
    std::map<size_t, entry_ref> before_range;
    const auto reading_of = [&](const entry_ref &ref) -> std::optional<int64_t> {
        const entry_detail detail = reader.detail(groups, ref);
        if (!detail.read) {
            check.add_row_problem(detail.problem);
            return std::nullopt;
        }
        return reading_in(detail.comment);
    };
    for (corrected_entry entry; walk.next(entry);) {
        const entry_ref &ref = entry.ref;
        auto found = index.find({ref.group, ref.item});
        if (found == index.end()) continue;
        const size_t item = found->second;
        if (!items[item].rule.is_counter()) {
            tally.entry(item, ref.time, std::nullopt);
            continue;
        }
        if (sink && ref.time >= sink->from && ref.time <= sink->to) sink->entries[{ref.group, ref.item}].push_back(ref);
        if (ref.time < from) {
            before_range[item] = ref;
            continue;
        }
        if (auto last = before_range.find(item); last != before_range.end()) {
            tally.entry(item, last->second.time, reading_of(last->second));
            before_range.erase(last);
        }
        tally.entry(item, ref.time, reading_of(ref));
    }
    tally.finish();
    site_compliance result;
    result.groups.assign(groups.size(), compliance_counts{});
    for (size_t i = 0; i < items.size(); ++i) {
        result.groups[items[i].group].add(tally.counts()[i]);
        result.site.add(tally.counts()[i]);
    }
    return result;
}

std::vector<column> compliance_columns() {
    return {column("group", "GROUP").when_empty("all groups"),
            column("scheduled", "SCHEDULED", cell_type::count),
            column("on_time", "ON TIME", cell_type::count),
            column("late", "LATE", cell_type::count),
            column("missed", "MISSED", cell_type::count),
            column("open", "OPEN", cell_type::count),
            column("on_time_share", "ON TIME %", cell_type::share).width(6)};
}

row compliance_row(const std::string *group, const compliance_counts &counts) {
    return {group ? cell::text(*group) : cell::empty(),
            cell::count(counts.scheduled()),
            cell::count(counts.on_time),
            cell::count(counts.late),
            cell::count(counts.missed),
            cell::count(counts.open),
            cell::share(counts.on_time, counts.scheduled())};
}

} // namespace kestrava_cli
