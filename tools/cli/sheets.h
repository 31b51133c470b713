// The sheets of groups and items: the columns that `group list` and `item
// list` write in CSV and TSV, and that `import groups` and `import items`
// read back, so that a sheet exported, imported elsewhere and exported
// again comes out the same.
#pragma once

#include "records.h"
#include "site.h"

#include <string>
#include <vector>

namespace kestrava_cli {

// code, description. A unique number is the table's own and is assigned
// anew in another data directory, so the sheet has none.
const std::vector<std::string> &group_sheet_columns();
std::vector<std::string> group_sheet_row(const group_view &group);

// group, id, position, disabled, description, schedule_type, value_1,
// value_2, value_3, time, due: times in ISO 8601 with their offset, empty
// when not set; value_N empty where the schedule takes fewer values.
const std::vector<std::string> &item_sheet_columns();
std::vector<std::string> item_sheet_row(const site_item &found, const std::string &group_code);

} // namespace kestrava_cli
