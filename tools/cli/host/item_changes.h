// The fields of an item that a command sets, from its options or from a
// sheet's row: all checked before any is used, then set in the handle's
// item record together.
#pragma once

#include "host/records.h"
#include "host/session.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrava_cli {

struct item_changes {
    std::optional<int> order;
    std::optional<std::string> desc; // padded to 80 bytes
    std::optional<bool> disabled;
    std::optional<schedule_view> schedule;
    std::optional<uint32_t> time, due;
};

// Sets the given fields in the handle's item record.
void apply_changes(session &s, const item_changes &changes);

} // namespace kestrava_cli
