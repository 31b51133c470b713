// The group and item sheets' columns and rows.
#include "sheets.h"

#include "times.h"

namespace kestrava_cli {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Its order must match the cells of group_sheet_row.
const std::vector<std::string> &group_sheet_columns() {
    static const std::vector<std::string> columns = {"code", "description"};
    return columns;
}

std::vector<std::string> group_sheet_row(const group_view &group) { return {group.code, group.desc}; }

const std::vector<std::string> &item_sheet_columns() {
    static const std::vector<std::string> columns = {"group",         "id",      "position", "disabled",
                                                     "description",   "schedule_type", "value_1", "value_2",
                                                     "value_3",       "time",    "due"};
    return columns;
}

// The cells must follow item_sheet_columns exactly: six from the initializer, three values and two
// times make its eleven columns.
std::vector<std::string> item_sheet_row(const site_item &found, const std::string &group_code) {
    const item_view &item = found.item;
    std::vector<std::string> row = {group_code,
                                    std::to_string(item.id),
                                    std::to_string(found.position),
                                    item.disabled ? "1" : "0",
                                    item.desc,
                                    std::to_string(item.schedule.type)};
    // Three cells are added whatever the schedule holds, so that the times stay in their columns.
    // Values 5 and 7 give "5", "7" and an empty cell.
    for (size_t i = 0; i < 3; ++i)
        row.push_back(i < item.schedule.values.size() ? std::to_string(item.schedule.values[i]) : "");
    // A time of 0 means not set and leaves the cell empty instead of printing a date.
    row.push_back(item.time ? iso_time(item.time) : "");
    row.push_back(item.due ? iso_time(item.due) : "");
    return row;
}

} // namespace kestrava_cli
