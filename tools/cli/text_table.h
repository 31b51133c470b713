// Text columns for the command's listings: cells padded to the widest cell
// of their column as a terminal shows it (a UTF-8 character of a wide
// script takes two places, a combining mark none), under an optional
// header line of column titles.
#pragma once

#include <string>
#include <vector>

namespace kestrava_cli {

struct text_column {
    std::string title;          // the header's word for the column: "TIME"
    bool right_aligned = false; // numbers stand right-aligned
};

// The places a terminal gives text: well-formed UTF-8 is counted by
// character (wide characters 2, combining and zero-width characters 0),
// any other byte as one place.
size_t display_width(const std::string &text);

class text_table {
public:
    explicit text_table(std::vector<text_column> columns) : columns_(std::move(columns)) {}

    // Adds a row; it holds one cell per column (missing cells are empty).
    void add(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
    bool empty() const { return rows_.empty(); }

    // The rows, one line each, with the header line first when header is
    // true. Columns are parted by two spaces; the last is not padded.
    std::string render(bool header) const;

private:
    std::vector<text_column> columns_;
    std::vector<std::vector<std::string>> rows_;
};

} // namespace kestrava_cli
