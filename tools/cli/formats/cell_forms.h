// How a cell is written in each kind of format: as people read it, as a
// sheet's field, and as a JSON value.
#pragma once

#include "formats/columns.h"
#include "values/json.h"

#include <string>

namespace kestrava_cli {

// For text and HTML: a time in local time ("2026-03-05 07:30:00"), a date
// "YYYY-MM-DD", a duration "3d 4h" ("-2d 1h" before), a flag by the
// column's labels, a share as a percentage "93.3%", an empty or unread
// cell by the column's words. Texts
// as stored: the writer makes them safe for where they go.
std::string people_text(const column &c, const cell &value);

// For CSV, TSV and the XLSX writer's texts: a time in ISO 8601 with its
// offset, a date "YYYY-MM-DD", a duration in seconds, a flag 1 or 0,
// numbers in decimal, a share as its fraction "0.933333", an empty or
// unread cell "".
std::string sheet_text(const cell &value);

// For JSON: a time as {"seconds", "local", "iso"}, a date "YYYY-MM-DD", a
// duration in seconds, a flag true or false, numbers (a share as its
// fraction) as numbers, an empty or unread cell null.
json cell_json(const cell &value);

// A row as a JSON object of the columns shown in JSON, by their names.
json row_json(const std::vector<column> &columns, const row &cells);

} // namespace kestrava_cli
