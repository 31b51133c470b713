// The compliance of a range, per group and for the site, read through the
// library: every enabled item's rule followed through its entries from
// some months before the range to its end (planning/compliance.h).
#pragma once

#include "host/partial_answer.h"
#include "host/site.h"
#include "planning/compliance.h"
#include "views/corrected_walk.h"
#include "views/entries.h"
#include "views/planned_items.h"

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace kestrava_cli {

struct site_compliance {
    std::vector<compliance_counts> groups; // by group index
    compliance_counts site;
};

// Counters' entries that the walk collects in passing, for a caller that
// would walk them again (the report's forecast): those in [from, to], and
// whether the walk covered that span whole.
struct counter_entry_sink {
    uint32_t from = 0, to = 0;
    counter_entries entries;
    bool covered = false;
};

// The compliance of a range, for a view that walks the range itself: the
// entries before the range are walked here (walk_before_range), and the
// view hands in each entry of its own walk of the range (entry), so that
// the range is walked once for the view and the compliance together.
// items are the enabled items of groups (read_planned_items); reader is
// shared with the view's other walks, so that a month passed over is named
// once. reader, groups, items, check and sink must outlive it.
class compliance_reader {
  public:
    compliance_reader(entry_reader &reader, const std::vector<group_view> &groups,
                      const std::vector<planned_item> &items, uint32_t from, uint32_t to, uint32_t at,
                      answer_check &check, counter_entry_sink *sink = nullptr);
    // Walks the entries from the months before the range that its rules
    // look back to, up to the range's first second; called once, before the
    // first entry().
    void walk_before_range();
    // An entry of the range, from the view's walk of it in time order (any
    // corrections shown), after walk_before_range. Voided entries and voids
    // answer nothing.
    void entry(const corrected_entry &entry);
    // Closes the count, once the range's walk has ended.
    site_compliance finish();

  private:
    void take(const entry_ref &ref);
    std::optional<int64_t> reading_of(const entry_ref &ref);

    entry_reader &reader_;
    const std::vector<group_view> &groups_;
    const std::vector<planned_item> &items_;
    uint32_t from_, to_;
    answer_check &check_;
    counter_entry_sink *sink_;
    site_planning planning_;
    local_days days_;
    compliance_tally tally_;
    uint32_t lookback_ = 0;
    // (group, id, the item's index), sorted: the first of a (group, id) is
    // the one its entries count for.
    std::vector<std::tuple<size_t, int32_t, size_t>> index_;
    // A counter's last entry before the range, read only when the range's
    // first comes.
    std::map<size_t, entry_ref> before_range_;
};

// The columns and row of one line of compliance: the group (empty for the
// whole site, which people read as "all groups"), the occurrences scheduled, on time, late, missed and open,
// and the share on time.
std::vector<column> compliance_columns();
// group is nullptr for the whole site.
row compliance_row(const std::string *group, const compliance_counts &counts);

} // namespace kestrava_cli
