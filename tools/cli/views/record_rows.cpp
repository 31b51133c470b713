// The columns and rows of groups, items and entries.
#include "views/record_rows.h"

#include "formats/cell_forms.h"
#include "site/site_rules.h"

namespace kestrava_cli {

// Pairs the columns of groups, items and entries with the functions that build their rows, so that
// the listings agree on one shape. Cells match columns by position, so a column added, dropped or
// moved needs the same change in its row functions, the unread ones included. Schedule columns and
// cells stand apart so that other rows can append them. A column hidden from one kind of output
// still has its cell in the row.
std::vector<column> group_columns() {
    return {column("code", "CODE"), column("description", "DESCRIPTION").when_unread("? (not read)"),
            column("unique", "UNIQUE", cell_type::integer).shown(SHOWN_TO_PEOPLE | SHOWN_IN_JSON)};
}

row group_row(const group_view &group) {
    return {cell::text(group.code), cell::text(group.desc), cell::integer(group.unique)};
}

// Unique is the one value known of a group that failed to read, and it stays in third place as in
// group_row.
row unread_group_row(int32_t unique) { return {cell::unread(), cell::unread(), cell::integer(unique)}; }

std::vector<column> schedule_columns() {
    return {column("rule", "SCHEDULE"),
            column("schedule_type", "SCHEDULE TYPE", cell_type::integer).shown(SHOWN_AS_DATA),
            column("value_1", "VALUE 1", cell_type::integer).shown(SHOWN_AS_DATA),
            column("value_2", "VALUE 2", cell_type::integer).shown(SHOWN_AS_DATA),
            column("value_3", "VALUE 3", cell_type::integer).shown(SHOWN_AS_DATA)};
}

void add_schedule_cells(row &cells, const schedule_view &schedule) {
    cells.push_back(cell::text(site_schedule_words(schedule)));
    cells.push_back(cell::integer(schedule.type));
    // Three cells are pushed whatever the schedule holds, as the columns are fixed: the single
    // value 30 gives 30 and two empties, and values past the third are left out.
    for (size_t v = 0; v < 3; ++v)
        cells.push_back(v < schedule.values.size() ? cell::integer(schedule.values[v]) : cell::empty());
}

// group_shown changes who sees the group column, not whether it is there, so rows have the same
// length either way.
std::vector<column> item_columns(bool group_shown) {
    std::vector<column> columns = {column("group", "GROUP").shown(group_shown ? SHOWN_EVERYWHERE : SHOWN_AS_DATA),
                                   column("id", "ID", cell_type::integer),
                                   column("position", "POSITION", cell_type::integer).shown(SHOWN_AS_DATA),
                                   column("unique", "UNIQUE", cell_type::integer).shown(SHOWN_IN_JSON),
                                   column("disabled", "STATE", cell_type::flag).labels("disabled", "in use"),
                                   column("description", "DESCRIPTION").when_unread("? (not read)")};
    for (column &c : schedule_columns()) columns.push_back(std::move(c));
    columns.push_back(column("time", "TIME", cell_type::time).when_empty("-"));
    columns.push_back(column("due", "DUE", cell_type::time).when_empty("-"));
    return columns;
}

row item_row(const item_view &item, const std::string &group_code, std::optional<size_t> position) {
    // A position not given and a unique of 0 leave empty cells.
    row cells = {cell::text(group_code),
                 cell::integer(item.id),
                 position ? cell::integer(static_cast<int64_t>(*position)) : cell::empty(),
                 item.unique ? cell::integer(item.unique) : cell::empty(),
                 cell::flag(item.disabled),
                 cell::text(item.desc)};
    add_schedule_cells(cells, item.schedule);
    // These two must follow the schedule cells, as their columns do.
    cells.push_back(cell::time(item.time));
    cells.push_back(cell::time(item.due));
    return cells;
}

// Sets the first six cells, then pads with empties up to the column count, so the row stays full
// length if columns are added at the end. With 13 columns that makes seven empties.
row unread_item_row(const std::string &group_code, int32_t unique, size_t position) {
    row cells = {cell::text(group_code), cell::unread(), cell::integer(static_cast<int64_t>(position)),
                 cell::integer(unique), cell::unread(), cell::unread()};
    while (cells.size() < item_columns(true).size()) cells.push_back(cell::empty());
    return cells;
}

std::vector<column> entry_columns(bool group_shown) {
    return {column("time", "TIME", cell_type::time),
            column("group", "GROUP").shown(group_shown ? SHOWN_EVERYWHERE : SHOWN_AS_DATA),
            column("item", "ITEM", cell_type::integer),
            column("description", "DESCRIPTION").when_empty("-"),
            column("tech", "TECH"),
            column("comment", "COMMENT").when_unread("? (not read)")};
}

// A null tech or comment means unread and gives a cell marked so, while a missing desc gives an
// empty one.
row entry_row(uint32_t time, const std::string &group_code, int32_t item, const std::optional<std::string> &desc,
              const std::string *tech, const std::string *comment) {
    return {cell::time(time),
            cell::text(group_code),
            cell::integer(item),
            desc ? cell::text(*desc) : cell::empty(),
            tech ? cell::text(*tech) : cell::unread(),
            comment ? cell::text(*comment) : cell::unread()};
}

json record_json(const std::vector<column> &columns, const row &cells) { return row_json(columns, cells); }

// Filters by the sheet flag and keeps column order; a column shown only in JSON, such as an item's
// unique, drops out.
std::vector<std::string> sheet_names(const std::vector<column> &columns) {
    std::vector<std::string> names;
    for (const column &c : columns)
        if (c.shown_to(SHOWN_IN_SHEETS)) names.push_back(c.name);
    return names;
}

} // namespace kestrava_cli
