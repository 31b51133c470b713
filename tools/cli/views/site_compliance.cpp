// Reading the compliance of a range.
#include "views/site_compliance.h"

#include "planning/readings.h"
#include "site/site_rules.h"
#include "views/corrected_walk.h"
#include "views/entries.h"

#include <algorithm>

namespace kestrava_cli {

// Counts how the occurrences due in a range were met, by feeding each item's entries in time order
// to one tally. The constructor builds a sorted lookup from group and id to item index and works
// out how far back the walk must start. walk_before_range() and entry() both end in take(), which
// finds the item and, for counters, gets the reading from the comment. finish() closes the tally
// and sums the item counts by group and for the site. The tally is built from planning_ and days_,
// so those members must stay declared before it.
compliance_reader::compliance_reader(entry_reader &reader, const std::vector<group_view> &groups,
                                     const std::vector<planned_item> &items, uint32_t from, uint32_t to, uint32_t at,
                                     answer_check &check, counter_entry_sink *sink)
    : reader_(reader), groups_(groups), items_(items), from_(from), to_(to), check_(check), sink_(sink),
      planning_(site_planning_rules()), tally_(items, from, to, at, planning_, days_) {
    index_.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) index_.emplace_back(items[i].group, items[i].item.item.id, i);
    std::sort(index_.begin(), index_.end());
    // A lookback of 3 months with from in mid-May starts at the first second of February.
    lookback_ = month_first_second(month_after(month_of(from), -compliance_lookback_months(items, planning_)));
    // The sink's span counts as covered only when it lies wholly between lookback_ and to; one
    // starting a second earlier leaves covered false.
    if (sink) sink->covered = lookback_ <= sink->from && to >= sink->to;
}

void compliance_reader::walk_before_range() {
    // This also keeps from_ - 1 below from wrapping round when from_ is 0, since no lookback_ is
    // less than 0.
    if (lookback_ >= from_) return;
    // Voided entries and their voids answer nothing.
    corrected_walk walk(reader_, groups_, lookback_, from_ - 1, false);
    for (corrected_entry entry; walk.next(entry);) take(entry.ref);
}

void compliance_reader::entry(const corrected_entry &entry) {
    if (entry.state == correction::none) take(entry.ref);
}

std::optional<int64_t> compliance_reader::reading_of(const entry_ref &ref) {
    const entry_detail detail = reader_.detail(groups_, ref);
    if (!detail.read) {
        check_.add_row_problem(detail.problem);
        return std::nullopt;
    }
    return reading_in(detail.comment);
}

void compliance_reader::take(const entry_ref &ref) {
    // No index sorts before 0, so when a group and id occur twice the search lands on the lowest
    // item index.
    const auto found = std::lower_bound(index_.begin(), index_.end(), std::make_tuple(ref.group, ref.item, size_t(0)));
    if (found == index_.end() || std::get<0>(*found) != ref.group || std::get<1>(*found) != ref.item) return;
    const size_t item = std::get<2>(*found);
    if (!items_[item].rule.is_counter()) {
        tally_.entry(item, ref.time, std::nullopt);
        return;
    }
    if (sink_ && ref.time >= sink_->from && ref.time <= sink_->to)
        sink_->entries[{ref.group, ref.item}].push_back(ref.time);
    // A counter's entries are read for their readings: before the range
    // only its last one counts, read when the range's first comes (or not
    // at all when none does).
    if (ref.time < from_) {
        before_range_[item] = ref;
        return;
    }
    // The held entry goes in first, keeping the tally in time order, and is erased so that it is
    // counted once.
    if (auto last = before_range_.find(item); last != before_range_.end()) {
        tally_.entry(item, last->second.time, reading_of(last->second));
        before_range_.erase(last);
    }
    tally_.entry(item, ref.time, reading_of(ref));
}

site_compliance compliance_reader::finish() {
    tally_.finish();
    site_compliance result;
    result.groups.assign(groups_.size(), compliance_counts{});
    for (size_t i = 0; i < items_.size(); ++i) {
        result.groups[items_[i].group].add(tally_.counts()[i]);
        result.site.add(tally_.counts()[i]);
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
