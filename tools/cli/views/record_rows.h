// The columns and rows of the three kinds of record, declared once for the
// listings of groups, items and entries, for the records that show, add
// and set print, and for the sheets that imports read back: a sheet
// exported, imported elsewhere and exported again comes out the same.
#pragma once

#include "formats/columns.h"
#include "host/records.h"
#include "host/site.h"
#include "values/json.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrava_cli {

// Groups: code, description, and the unique number, which is the table's
// own and is assigned anew in another data directory, so sheets leave it
// out.
std::vector<column> group_columns();
row group_row(const group_view &group);
// A group that the listing of groups names but that could not be read.
row unread_group_row(int32_t unique);

// Items: group (shown to people when group_shown), id, position (its place
// in its group's order, 0 first, disabled items counted: the library gives
// back the order, not the order value), unique number (JSON only), state,
// description, schedule (people read it whole, data has its type and
// values, and the rule in words), time and due time (empty when not set).
std::vector<column> item_columns(bool group_shown);
// position and unique empty when not known (an item read by its id).
row item_row(const item_view &item, const std::string &group_code, std::optional<size_t> position = std::nullopt);
row unread_item_row(const std::string &group_code, int32_t unique, size_t position);

// A schedule: its rule in words under the site's rules ("every 30 days
// after done", "every 500 on the counter, next at 1,500, now 120"), which
// sheets carry and imports read back, then its type and up to three values
// for data.
std::vector<column> schedule_columns();
void add_schedule_cells(row &cells, const schedule_view &schedule);

// Entries: time, group (shown to people when group_shown), item, the
// item's description (empty when the group has no such item), technician
// and comment (unread when they could not be read back).
std::vector<column> entry_columns(bool group_shown);
row entry_row(uint32_t time, const std::string &group_code, int32_t item, const std::optional<std::string> &desc,
              const std::string *tech, const std::string *comment);

// One record as a JSON object of its row: what show, add and set print.
json record_json(const std::vector<column> &columns, const row &cells);

// The names of the columns that sheets carry, in order: a sheet's header.
std::vector<std::string> sheet_names(const std::vector<column> &columns);

} // namespace kestrava_cli
