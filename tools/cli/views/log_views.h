// The listing of log entries: one group's or every group's, over a range of
// times, filtered and cut to the oldest or the newest few.
#pragma once

#include "host/session.h"
#include "views/corrected_walk.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrava_cli {

struct log_query {
    std::optional<std::string> group_code; // none: every group
    uint32_t from = 0, to = 0xFFFFFFFFu;
    size_t limit = 0;     // at most this many entries (0: all)
    bool newest = false;  // the newest limit of them, not the oldest
    std::optional<int32_t> item;
    std::optional<std::string> tech; // the technician, whatever the case and accents
    std::optional<std::string> grep; // a text the comment holds, whatever the case and accents
    bool show_voided = false;        // voided entries and their voids too, marked
};

// The entries of query in time order, each read back for its comment and
// technician, with its item's description. An entry whose comment and
// technician could not be read is kept (and marked) by a filter on them:
// whether it matches is not known. Voided entries and voids are left out
// unless show_voided, which marks them in a column of their own.
void list_entries(session &s, const log_query &query);

// Every entry of one item of a group over [from, to], voided entries and
// voids included, each marked with what it is.
void list_item_history(session &s, const std::string &group_code, int32_t item, uint32_t from, uint32_t to);

// "voided by the entry at T", "voids the entry at T", or "".
std::string correction_text(const corrected_entry &entry);

} // namespace kestrava_cli
