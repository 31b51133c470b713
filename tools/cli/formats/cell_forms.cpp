// Writing cells in each kind of format.
#include "formats/cell_forms.h"

#include "values/times.h"

#include <cstdio>

namespace kestrava_cli {

namespace {

// Turns typed cells into the wording people read, the plain values a spreadsheet takes, or JSON
// values, and joins a row's cells into one JSON object. The three cell writers each look first at
// whether there is a value and then switch on the same cell types, so a new type needs a case in
// each of them. The small helpers above them keep dates and shares alike wherever they are shared.
std::string date_text(uint32_t time) { return iso_time(time).substr(0, 10); }

std::string duration_text(int64_t seconds) {
    const bool before = seconds < 0;
    // The sign is split off because describe_duration is given an unsigned 32-bit length: -90
    // becomes "-" before the wording for 90. Longer lengths are held at 4294967295 seconds instead
    // of wrapping round to a short one.
    const uint64_t length = before ? static_cast<uint64_t>(-seconds) : static_cast<uint64_t>(seconds);
    return (before ? "-" : "") + describe_duration(length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(length));
}

// A share as people read it: "93.3%".
std::string percent_text(const cell &share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * double(share.number()) / double(share.whole()));
    return text;
}

// A share as data: the fraction to six significant digits ("0.933333",
// "1", "0"), a number in JSON and in every spreadsheet program's reading.
std::string fraction_text(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", fraction);
    return text;
}

} // namespace

std::string people_text(const column &c, const cell &value) {
    // Only here do empty and unread cells differ, each with its column's own wording; sheet_text
    // and cell_json write both the same way.
    switch (value.status()) {
    case cell::state::empty: return c.empty_text;
    case cell::state::unread: return c.unread_text;
    case cell::state::value: break;
    }
    switch (value.type()) {
    case cell_type::text: return value.string();
    case cell_type::integer:
    case cell_type::count: return std::to_string(value.number());
    case cell_type::time: return format_time(static_cast<uint32_t>(value.number()));
    case cell_type::date: return date_text(static_cast<uint32_t>(value.number()));
    case cell_type::duration: return duration_text(value.number());
    case cell_type::flag: return value.number() ? c.true_label : c.false_label;
    case cell_type::share: return percent_text(value);
    }
    return "";
}

std::string sheet_text(const cell &value) {
    if (!value.has_value()) return "";
    switch (value.type()) {
    case cell_type::text: return value.string();
    case cell_type::integer:
    case cell_type::count:
    // A duration stays a signed number of seconds, so that a spreadsheet can add and sort it.
    case cell_type::duration: return std::to_string(value.number());
    case cell_type::time: return iso_time(static_cast<uint32_t>(value.number()));
    case cell_type::date: return date_text(static_cast<uint32_t>(value.number()));
    case cell_type::flag: return value.number() ? "1" : "0";
    case cell_type::share: return fraction_text(value.fraction());
    }
    return "";
}

json cell_json(const cell &value) {
    if (!value.has_value()) return json();
    switch (value.type()) {
    case cell_type::text: return json(value.string());
    case cell_type::integer:
    case cell_type::count:
    case cell_type::duration: return json(value.number());
    case cell_type::time: return time_json(static_cast<uint32_t>(value.number()));
    case cell_type::date: return json(date_text(static_cast<uint32_t>(value.number())));
    case cell_type::flag: return json(value.number() != 0);
    // The digits go in as already formatted, so a share of 14 in 15 reads 0.933333 in JSON just as
    // it does in a sheet.
    case cell_type::share: return json::verbatim(fraction_text(value.fraction()));
    }
    return json();
}

json row_json(const std::vector<column> &columns, const row &cells) {
    json object = json::object();
    // Cells belong to columns by position, so a hidden column is skipped without shifting the
    // others. When the two lists differ in length, the loop stops at the shorter.
    for (size_t c = 0; c < columns.size() && c < cells.size(); ++c)
        if (columns[c].shown_to(SHOWN_IN_JSON)) object.set(columns[c].name, cell_json(cells[c]));
    return object;
}

} // namespace kestrava_cli
