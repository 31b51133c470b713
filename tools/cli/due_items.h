// What is due: the enabled items whose due time is set and falls in a range,
// across groups, in the order of their due times, and the last entry logged
// for each of them.
#pragma once

#include "entries.h"
#include "partial_answer.h"
#include "site.h"

#include <cstdint>
#include <string>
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

// The last entry of an item among the entries searched.
struct last_entry {
    bool found = false;
    entry_ref ref;
    entry_detail detail;
};

// The latest of refs (entries of groups, in time order) for each of items,
// in the order of items, its comment and technician read by reader.
std::vector<last_entry> find_last_entries(entry_reader &reader, const std::vector<group_view> &groups,
                                          const std::vector<due_item> &items, const std::vector<entry_ref> &refs);

} // namespace kestrava_cli
