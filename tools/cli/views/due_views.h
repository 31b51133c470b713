// The listing of what is due, with the last entry of each item.
#pragma once

#include "host/session.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrava_cli {

struct due_query {
    std::optional<std::string> group_code; // none: every group
    uint32_t at = 0;                       // the moment it stands at
    int64_t within_days = 0;               // what comes due in these days after at is taken in
    int64_t within_count = 0;              // counters this close to their next reading are taken in
    int history_months = 12;               // the months searched for the last entry: at's and those before
    bool show_voided = false;              // a voided entry or a void may be the last entry
};

void list_due(session &s, const due_query &query);

} // namespace kestrava_cli
