// The host's view of the three kinds of record: reading them out of the
// handle through the accessors into plain values, finding groups and items
// by what the user types, and showing them as text or JSON.
#pragma once

#include "host/session.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrava_cli {

struct group_view {
    int32_t unique = 0;
    std::string code;
    std::string desc;
};

// A schedule: its type and the parameters that type carries (none, one
// 16-bit value, one 32-bit value, or three 32-bit values for the counted
// schedule, whose second value is the count).
struct schedule_view {
    int32_t type = 0;
    std::vector<int64_t> values;
};

struct item_view {
    int32_t unique = 0; // known only when the item was found by its unique number
    int32_t id = 0;
    bool disabled = false;
    std::string desc;
    schedule_view schedule;
    uint32_t time = 0;
    uint32_t due = 0;
};

struct log_view {
    uint32_t time = 0;
    int32_t item = 0;
    std::string comment;
    std::string tech;
};

// How many values a schedule type takes, and of which width.
size_t schedule_value_count(int32_t type);
bool schedule_values_are_16_bit(int32_t type);
// Checks typed schedule arguments ("6", "10", "20", "30") and packs them
// into the parameter bytes that kestrava_item_set_schedule reads. The
// values are unsigned, as they are shown. Throws usage_error for a wrong
// count or an out-of-range value, a negative one included.
schedule_view parse_schedule(const std::vector<std::string> &arguments);
void pack_schedule(const schedule_view &schedule, unsigned char params[KESTRAVA_SCHEDULE_PARAMS_SIZE]);

// The handle's records, read through the accessors.
group_view read_group(session &s);
item_view read_item(session &s);
log_view read_log(session &s);

// Reads the group with this code into the handle; throws command_failure
// ("no group with code PUMPS") when there is none. code is checked and
// padded as the user typed it.
group_view find_group(session &s, const std::string &code);
// Reads the item with this id of group into the handle, or throws.
item_view find_item(session &s, const group_view &group, int32_t id);

// The unique numbers of all groups in description order, and of a group's
// items in their order: the list functions are asked with a larger array
// until the answer no longer fills it.
std::vector<int32_t> list_group_uniques(session &s);
std::vector<int32_t> list_item_uniques(session &s, bool include_disabled);

} // namespace kestrava_cli
