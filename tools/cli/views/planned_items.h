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

// The times of counters' entries, by (group index, item id), each in time
// order: the key and a time name an entry, and a time is a quarter of an
// entry_ref, which matters for a view that holds a year of them.
using counter_entries = std::map<std::pair<size_t, int32_t>, std::vector<uint32_t>>;

// The first and the last reading among each counter's entries (entries of
// groups), read from either end until one with a reading is found: what
// its rate is reckoned from.
std::map<std::pair<size_t, int32_t>, reading_history> readings_of_entries(entry_reader &reader,
                                                                         const std::vector<group_view> &groups,
                                                                         const counter_entries &entries,
                                                                         answer_check &check);

// The first and the last reading that the entries of each counter among
// items recorded over [from, to], by (group index, item id), oldest first:
// what its rate is reckoned from. Only the groups that have counters are
// walked, and only as many of the counters' entries read as it takes.
std::map<std::pair<size_t, int32_t>, reading_history> read_counter_readings(
    entry_reader &reader, const std::vector<group_view> &groups, const std::vector<planned_item> &items, uint32_t from,
    uint32_t to, answer_check &check);

} // namespace kestrava_cli
