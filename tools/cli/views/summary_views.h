// The summary of a range of months: a table of entries per group and month,
// one of entries per technician, and one of the items that came due in the
// range without an entry.
#pragma once

#include "host/session.h"

#include <cstdint>

namespace kestrava_cli {

void show_summary(session &s, uint32_t from, uint32_t to, bool show_voided = false);

} // namespace kestrava_cli
