// The summary of a range of months: a table of entries per group and month,
// one of entries per technician, one of the items that came due in the
// range without an entry, and the compliance of the range per group and
// for the site.
#pragma once

#include "host/session.h"

#include <cstdint>

namespace kestrava_cli {

// at is the moment the work stands at, for the compliance of occurrences
// whose grace window is still open; show_voided counts voided entries and
// their voids too (compliance never counts them).
void show_summary(session &s, uint32_t from, uint32_t to, uint32_t at, bool show_voided = false);

} // namespace kestrava_cli
