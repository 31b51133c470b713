// What is due: the enabled items whose due time is set and falls in a range,
// across groups, in the order of their due times, and the last entry logged
// for each of them.
#pragma once

#include "host/partial_answer.h"
#include "host/site.h"
#include "views/entries.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrava_cli {

struct due_item {
    size_t group = 0; // index of its group in the groups read
    site_item item;
};

// The enabled items of groups whose due time is not 0 (no due time) and
// lies in [from, until], by due time, then group, then place in the group.
// Disabled items never count. Items that cannot be read are named in check.
std::vector<due_item> read_due_items(session &s, const std::vector<group_view> &groups, uint32_t from,
                                     uint32_t until, answer_check &check);

// How a due time stands at a moment: "overdue 3d 4h", "due now", "due in
// 2d 1h".
std::string due_status(uint32_t due, uint32_t at);

// The latest entry of each (group index, item id), as a walk found them.
using latest_entries = std::map<std::pair<size_t, int32_t>, entry_ref>;
// Keeps ref in latest when it is the latest of its item so far.
void note_latest(latest_entries &latest, const entry_ref &ref);

// The last entry of an item among the entries searched.
struct last_entry {
    bool found = false;
    entry_ref ref;
    entry_detail detail;
};

// The last entry of each of items (entries of groups) in latest, in the
// order of items, with its comment and technician read by reader, month by
// month.
std::vector<last_entry> last_entries_of(entry_reader &reader, const std::vector<group_view> &groups,
                                        const std::vector<due_item> &items, const latest_entries &latest);
// Reads the comment and technician of each entry found in last (entries of
// groups), month by month, so that each month's table is opened once.
void read_last_entry_details(entry_reader &reader, const std::vector<group_view> &groups,
                             std::vector<last_entry> &last);

} // namespace kestrava_cli
