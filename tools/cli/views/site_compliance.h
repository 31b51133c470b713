// The compliance of a range, per group and for the site, read through the
// library: every enabled item's rule followed through its entries from
// some months before the range to its end (planning/compliance.h).
#pragma once

#include "host/partial_answer.h"
#include "host/site.h"
#include "planning/compliance.h"
#include "views/entries.h"
#include "views/planned_items.h"

#include <cstdint>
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

// items are the enabled items of groups (read_planned_items).
// reader is shared with the view's other walks, so that a month passed
// over is named once.
site_compliance read_site_compliance(entry_reader &reader, const std::vector<group_view> &groups,
                                     const std::vector<planned_item> &items, uint32_t from, uint32_t to, uint32_t at,
                                     answer_check &check, counter_entry_sink *sink = nullptr);

// The columns and row of one line of compliance: the group (empty for the
// whole site, which people read as "all groups"), the occurrences scheduled, on time, late, missed and open,
// and the share on time.
std::vector<column> compliance_columns();
// group is nullptr for the whole site.
row compliance_row(const std::string *group, const compliance_counts &counts);

} // namespace kestrava_cli
