// The vocabulary of a listing: columns declared once, with their type,
// alignment and where they are shown, and rows of typed cells. A view
// builds each row once; every writer renders any listing from these alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrava_cli {

// What a column holds, which decides how each format writes it.
enum class cell_type {
    text,     // bytes as stored
    integer,  // a signed whole number
    count,    // how many of something
    time,     // a moment: local time for people, ISO 8601 with its offset for sheets
    date,     // a calendar day of the local time
    duration, // a length of time in seconds: "3d 4h" for people, days in spreadsheets
    flag,     // yes or no, shown to people by the column's two labels
    share,    // a part of a whole: "93.3%" for people, the fraction 0.933333 in data, a percentage in XLSX
};

// Where a column is shown. The forms people read are text and HTML;
// sheets are CSV, TSV and XLSX.
enum : unsigned {
    SHOWN_TO_PEOPLE = 1,
    SHOWN_IN_JSON = 2,
    SHOWN_IN_SHEETS = 4,
    SHOWN_AS_DATA = SHOWN_IN_JSON | SHOWN_IN_SHEETS,
    SHOWN_EVERYWHERE = SHOWN_TO_PEOPLE | SHOWN_AS_DATA,
};

struct column {
    // name is the JSON member and the sheet's header ("time"), title the
    // header that people read ("TIME"). Numbers stand right-aligned.
    column(std::string name, std::string title, cell_type type = cell_type::text);

    column &shown(unsigned where) { shown_in = where; return *this; }
    column &labels(const char *when_true, const char *when_false) { true_label = when_true; false_label = when_false; return *this; }
    column &when_empty(const char *text) { empty_text = text; return *this; }
    column &when_unread(const char *text) { unread_text = text; return *this; }
    column &width(size_t places) { width_hint = places; return *this; }
    column &left() { right_aligned = false; return *this; }

    bool shown_to(unsigned where) const { return (shown_in & where) != 0; }

    std::string name;
    std::string title;
    cell_type type;
    bool right_aligned;
    unsigned shown_in = SHOWN_EVERYWHERE;
    size_t width_hint = 0;           // the places a typical value takes, for writers that size columns ahead
    const char *true_label = "yes";  // a flag as people read it
    const char *false_label = "no";
    const char *empty_text = "";     // what people read for an empty cell ("-")
    const char *unread_text = "?";   // what people read for a cell that could not be read
};

// One value of a row. An empty cell has no value (a time not set, an item
// the group lacks); an unread cell is one whose value could not be read,
// as opposed to known to be empty.
class cell {
public:
    enum class state { value, empty, unread };

    static cell text(std::string value);
    static cell integer(int64_t value);
    static cell count(uint64_t value);
    // A time; 0 is a time that is not set, an empty cell.
    static cell time(uint32_t value);
    static cell date(uint32_t value);
    static cell duration(int64_t seconds);
    static cell flag(bool value);
    // part of whole, as a share; whole 0 is no share, an empty cell.
    static cell share(uint64_t part, uint64_t whole);
    static cell empty();
    static cell unread();

    state status() const { return state_; }
    bool has_value() const { return state_ == state::value; }
    cell_type type() const { return type_; }
    int64_t number() const { return number_; }
    // A share's whole (its part is number()), and the part over it.
    int64_t whole() const { return whole_; }
    double fraction() const { return whole_ ? double(number_) / double(whole_) : 0.0; }
    const std::string &string() const { return text_; }

private:
    cell(state s, cell_type t, int64_t number, std::string text, int64_t whole = 0)
        : state_(s), type_(t), number_(number), whole_(whole), text_(std::move(text)) {}
    state state_;
    cell_type type_;
    int64_t number_;
    int64_t whole_; // a share's whole; number_ is its part
    std::string text_;
};

using row = std::vector<cell>;

// A table of a listing: a listing has one, a summary one per part.
struct section {
    std::string name;            // the JSON member of its rows, the sheet's name: "entries"
    std::vector<column> columns; // one per cell of each row
    std::string empty_text;      // what people read when it has no row ("no entries\n")
    std::string note;            // lines people read above its header, when it has rows
};

} // namespace kestrava_cli
