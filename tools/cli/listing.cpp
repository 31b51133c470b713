// Gathering, printing and checking a listing.
#include "listing.h"

#include "delimited.h"
#include "errors.h"

namespace kestrava_cli {

// Collects rows in the one form that the output format calls for: table cells, JSON object text or
// delimited lines. Both ways of adding a row feed that form's buffer, and an incomplete row also
// leaves its problem with the answer check. finish() joins the buffer with the header or the
// document, emits the result and only then lets the check throw, so an incomplete listing is still
// printed.
listing::listing(session &s, std::vector<text_column> columns, std::vector<std::string> field_names,
                 std::string rows_member)
    : session_(s), format_(s.options().format), check_(s, "listing"), table_(std::move(columns)),
      field_names_(std::move(field_names)), rows_member_(std::move(rows_member)) {}

void listing::add(listing_row row) {
    ++row_count_;
    switch (format_) {
    case output_format::text: table_.add(std::move(row.cells)); break;
    case output_format::json:
        if (!json_rows_.empty()) json_rows_ += ',';
        json_rows_ += row.object.dump();
        break;
    case output_format::csv:
    case output_format::tsv: delimited_rows_ += delimited_line(row.fields, format_); break;
    }
}

void listing::add_incomplete(listing_row row, const std::string &problem) {
    check_.add_row_problem(problem);
    // The problem is already with the check, so leaving the row out here still makes finish()
    // fail.
    if (is_delimited(format_)) return;
    row.object.set("error", problem);
    add(std::move(row));
}

void listing::finish() {
    const bool header = !session_.options().no_header;
    std::string text;
    if (format_ == output_format::text)
        text = row_count_ == 0 ? (header ? empty_text_ : "") : (header ? note_ : "") + table_.render(header);
    else if (is_delimited(format_))
        text = (header ? delimited_line(field_names_, format_) : "") + delimited_rows_;

    if (format_ == output_format::json) {
        // json_rows_ holds bare objects with commas between them, so the brackets make it an
        // array; without rows it becomes [].
        document_.set(rows_member_, json::verbatim("[" + json_rows_ + "]"));
        check_.describe(document_);
    }
    session_.emit(document_, text);
    check_.finish();
}

} // namespace kestrava_cli
