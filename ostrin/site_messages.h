// The site-wide table of reports on a server (OSTRIN_MESSAGE_TABLE_NAME),
// written through the engine's own calls: one row per run of one report.
#pragma once

#include "ostrin.h"

namespace ostrin_messages {

// Keeps a run's first report in the site's table, making the table when
// the server has none yet. Returns the row's unique number, or 0 when it
// was not kept (the server refused, or could not be reached).
int32_t keep_site_message(ostrin_site_message message);

// Notes on the row unique that its run has had repeated reports after its
// first, the last at last. False when it was not noted.
bool note_site_repeats(int32_t unique, uint32_t repeated, uint32_t last);

} // namespace ostrin_messages
