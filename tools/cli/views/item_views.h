// The listing of items.
#pragma once

#include "host/session.h"

#include <optional>
#include <string>

namespace kestrava_cli {

// The items of the group with code group_code in their order, or of every
// group (the groups in description order); disabled ones only with all.
void list_items(session &s, const std::optional<std::string> &group_code, bool all);

} // namespace kestrava_cli
