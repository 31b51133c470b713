// The work list: a printable A4 page of the overdue and coming work to hand
// a technician, grouped by group, one row an item with its schedule in
// words, its last entry, and blank boxes to tick, sign, write a reading or
// a note. One self-contained HTML page, like the report: inline CSS, no
// script, nothing fetched.
#pragma once

#include "planning/due_work.h"
#include "views/due_items.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrava_cli {

// One row of the list.
struct worklist_row {
    item_view item;
    bool by_time = false;  // due by its due time (else by its counter)
    bool counter = false;  // follows the counter rule: a reading is asked for
    due_class standing = due_class::coming;
    std::string status;    // "overdue 3 days", "due today", "due in 2 days", "over by 20 on the counter"
    last_entry last;
};

struct worklist_group {
    std::string code, desc;
    std::vector<worklist_row> rows;
};

struct worklist_contents {
    std::string data_directory;
    uint32_t generated = 0;         // when it was made
    uint32_t at = 0, until = 0;     // the work due by until, as it stands at at
    int64_t within_days = 0;
    std::string tech;               // the technician it is made out to; "" for none
    due_counts counts;
    std::vector<worklist_group> groups; // the groups with work, in description order
    std::vector<std::string> missing;   // what could not be read, one sentence each
};

std::string render_worklist_page(const worklist_contents &contents);

// The mark the page carries in its head, by which `worklist -o` knows a
// file it may replace.
constexpr const char *WORKLIST_GENERATOR_MARK = "<meta name=\"generator\" content=\"kestrava worklist\">";

} // namespace kestrava_cli
