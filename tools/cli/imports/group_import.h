// Importing groups from the sheet that `group list --format csv` writes.
#pragma once

#include "imports/importer.h"

#include <memory>

namespace kestrava_cli {

// Rows whose code is stored already are refused unless update is true,
// which changes the columns the sheet has.
std::unique_ptr<importer> make_group_importer(bool update);

} // namespace kestrava_cli
