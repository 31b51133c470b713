// The listing of groups.
#pragma once

#include "host/session.h"

namespace kestrava_cli {

// Every group, in description order; a group that cannot be read is marked.
void list_groups(session &s);

} // namespace kestrava_cli
