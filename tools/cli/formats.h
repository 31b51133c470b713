// The forms in which the command prints its results: text for people, one
// JSON document for scripts, and CSV or TSV rows of a listing for
// spreadsheets.
#pragma once

#include <string>

namespace kestrava_cli {

enum class output_format { text, json, csv, tsv };

// Reads a --format value ("text", "json", "csv", "tsv"); throws usage_error
// for anything else.
output_format parse_output_format(const std::string &name);

// The format's name as --format takes it.
const char *output_format_name(output_format format);

// True for the forms that print a listing's rows only: CSV and TSV.
inline bool is_delimited(output_format format) {
    return format == output_format::csv || format == output_format::tsv;
}

} // namespace kestrava_cli
