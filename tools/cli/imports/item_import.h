// Importing items from the sheet that `item list --format csv` writes.
// Items name their group by code: the groups must be there first.
#pragma once

#include "imports/importer.h"

#include <memory>

namespace kestrava_cli {

// Rows whose group and id are stored already are refused unless update is
// true, which changes the columns the sheet has.
std::unique_ptr<importer> make_item_importer(bool update);

} // namespace kestrava_cli
