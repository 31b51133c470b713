// A range of months at a glance: entries per group per month and per
// technician, and the items that came due in the range without an entry
// from their due time to the range's end. Read once, in one walk over the
// range's entries, by the summary and the report page.
#pragma once

#include "host/partial_answer.h"
#include "host/site.h"
#include "values/times.h"
#include "views/corrected_walk.h"
#include "views/due_items.h"
#include "views/entries.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrava_cli {

struct technician_count {
    std::string tech; // as stored; "?" for entries whose technician could not be read
    size_t entries = 0;
};

struct site_summary {
    uint32_t from = 0, to = 0;
    std::vector<calendar_month> months;        // every month of the range, in order
    std::vector<group_view> groups;            // every group, in description order
    std::vector<std::vector<size_t>> counts;   // counts[group][month]: entries
    size_t total = 0;
    std::vector<technician_count> technicians; // most entries first
    std::vector<due_item> missed;              // came due in the range, no entry of the item from then to its end
    latest_entries latest;                     // the latest entry of each item in the range (parts.latest)
};

// The months that [from, to] touches, in order.
std::vector<calendar_month> months_between(uint32_t from, uint32_t to);

// What a summary reads beyond the entries' counts.
struct summary_parts {
    bool technicians = true; // the entries' technicians (a keyed read each)
    bool missed = true;      // the items that came due without an entry (every item read)
    bool voided = false;     // voided entries and their voids counted too
    bool latest = true;      // the latest entry of each item (every item's kept)
};

// Reads the summary of [from, to] over groups (read_all_groups, read
// beforehand for a caller that reads more of them before the walk); each
// entry of the walk, with how it stands to the corrections, is also handed
// to also, when given, for a caller that collects more in the same walk.
site_summary read_site_summary(session &s, entry_reader &reader, std::vector<group_view> groups, uint32_t from,
                               uint32_t to, summary_parts parts, answer_check &check,
                               const std::function<void(const corrected_entry &)> &also = {});

} // namespace kestrava_cli
