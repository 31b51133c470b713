// What the maintenance report shows, read through the library in one walk
// over the range's entries.
#pragma once

#include "host/partial_answer.h"
#include "host/session.h"
#include "report/report_page.h"

#include <cstdint>

namespace kestrava_cli {

struct report_request {
    uint32_t now = 0;          // when the report is made
    uint32_t from = 0, to = 0; // its range
    uint32_t at = 0;           // what is due, as it stands at at
    int64_t within_days = 14;  // and within these days after it
    bool show_voided = false;  // voided entries and their voids counted and listed too
};

// Reads the contents of the report; what cannot be read is named in check.
report_contents read_report_contents(session &s, const report_request &request, answer_check &check);

} // namespace kestrava_cli
