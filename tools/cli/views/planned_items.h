// The items that planning works on, read through the library: every
// enabled item of the groups with the rule of its schedule, and the
// readings that counters' entries recorded.
#pragma once

#include "host/partial_answer.h"
#include "host/site.h"
#include "planning/forecast.h"
#include "views/entries.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace kestrava_cli {

// The enabled items of groups, in the groups' order and each group's,
// with their rules; items that cannot be read are named in check.
std::vector<planned_item> read_planned_items(session &s, const std::vector<group_view> &groups,
                                             const schedule_rules &rules, answer_check &check);

// The readings that the entries of the counters among items recorded over
// [from, to], by (group index, item id), oldest first. Only the groups that
// have counters are walked, and only the counters' entries read.
std::map<std::pair<size_t, int32_t>, reading_history> read_counter_readings(
    entry_reader &reader, const std::vector<group_view> &groups, const std::vector<planned_item> &items, uint32_t from,
    uint32_t to, answer_check &check);

} // namespace kestrava_cli
