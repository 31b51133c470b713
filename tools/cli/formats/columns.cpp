// Columns and cells.
#include "formats/columns.h"

namespace kestrava_cli {

// Builds the columns and typed cells that rows are made of. A column starts right-aligned for
// whole numbers, counts and durations, and left() can undo that later. The factories all go
// through the private constructor, which sets state, type and number together.
column::column(std::string column_name, std::string column_title, cell_type column_type)
    : name(std::move(column_name)), title(std::move(column_title)), type(column_type),
      right_aligned(column_type == cell_type::integer || column_type == cell_type::count ||
                    column_type == cell_type::duration) {}

cell cell::text(std::string value) { return cell(state::value, cell_type::text, 0, std::move(value)); }
cell cell::integer(int64_t value) { return cell(state::value, cell_type::integer, value, ""); }
cell cell::count(uint64_t value) { return cell(state::value, cell_type::count, static_cast<int64_t>(value), ""); }
// Zero becomes an empty cell here, while date(0) stays a value.
cell cell::time(uint32_t value) {
    return value ? cell(state::value, cell_type::time, value, "") : empty();
}
cell cell::date(uint32_t value) { return cell(state::value, cell_type::date, value, ""); }
cell cell::duration(int64_t seconds) { return cell(state::value, cell_type::duration, seconds, ""); }
cell cell::flag(bool value) { return cell(state::value, cell_type::flag, value ? 1 : 0, ""); }
// share(14, 15) keeps 14 as the number and 15 as the whole, so fraction() gives 0.933333 without a
// division here.
cell cell::share(uint64_t part, uint64_t whole) {
    return whole ? cell(state::value, cell_type::share, static_cast<int64_t>(part), "", static_cast<int64_t>(whole))
                 : empty();
}
cell cell::empty() { return cell(state::empty, cell_type::text, 0, ""); }
cell cell::unread() { return cell(state::unread, cell_type::text, 0, ""); }

} // namespace kestrava_cli
