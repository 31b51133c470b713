// The listing of the platform's message log: this workstation's, or on a
// site whose tables are on a server, every workstation's from the
// site-wide table.
#pragma once

#include "host/message_log_reader.h"
#include "host/session.h"

#include <cstdint>
#include <optional>

namespace kestrava_cli {

// Each report (since a time, when given; a run of one report counts from
// its last), one a row: its local time, the workstation, the sender
// program, the source that reported, the code with its meaning and the
// text, with how often it came again. A line of the log that is no
// message, or a site-wide table that cannot be read, fails the listing.
void list_messages(session &s, std::optional<uint32_t> since, message_scope scope);

} // namespace kestrava_cli
