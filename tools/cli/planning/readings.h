// A counter's reading at service, as an entry records it. The log entry
// has no field of its own for it, so the reading stands at the end of the
// entry's comment in one fixed form, "[reading 1320]", where every listing
// shows it and from where forecasts read a counter's readings over time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrava_cli {

// comment with the reading after it: "Impeller replaced [reading 1320]",
// or "[reading 1320]" alone.
std::string with_reading(const std::string &comment, int64_t reading);

// The reading that a comment ends with, or nothing.
std::optional<int64_t> reading_in(const std::string &comment);

} // namespace kestrava_cli
