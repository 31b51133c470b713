// The forecast of the work coming over a range: every occurrence of every
// enabled item's rule, or the same counted week by week as a calendar.
#pragma once

#include "host/session.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrava_cli {

struct plan_query {
    std::optional<std::string> group_code; // none: every group
    uint32_t at = 0;                       // the moment the work stands at
    uint32_t from = 0, to = 0;             // the range planned
    bool by_week = false;                  // counted per day, a week a row
    int history_months = 12;               // the months searched for counters' readings, at's and those before
};

void list_plan(session &s, const plan_query &query);

// The default range of a forecast: the local day of at and the 56 days
// after it.
void default_plan_range(uint32_t at, uint32_t &from, uint32_t &to);

} // namespace kestrava_cli
