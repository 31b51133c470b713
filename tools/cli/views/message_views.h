// The listing of the platform's message log.
#pragma once

#include "host/session.h"

#include <cstdint>
#include <optional>

namespace kestrava_cli {

// Each report of the log (since a time, when given), one a row: its local
// time, the sender program, the source that reported, the code with its
// meaning and the text. A line of the log that is no message fails the
// listing.
void list_messages(session &s, std::optional<uint32_t> since);

} // namespace kestrava_cli
