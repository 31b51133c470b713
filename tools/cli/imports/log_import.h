// Importing maintenance entries from the sheet that `log list --format csv`
// writes: history from a sheet.
#pragma once

#include "imports/importer.h"

#include <memory>

namespace kestrava_cli {

// Each row's group and item must be stored, and its time no more than a day
// after now (history may be of any age). An entry stored already with the
// row's comment and technician is present; one with others is a conflict,
// which is always refused: the log is append-only (`log amend` corrects an
// entry).
std::unique_ptr<importer> make_log_importer();

} // namespace kestrava_cli
