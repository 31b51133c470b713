// The forms in which the command prints its results: text for people, one
// JSON document for scripts, and, for a listing, CSV or TSV rows for
// spreadsheets, an HTML page, or a spreadsheet file (XLSX).
#pragma once

#include <string>
#include <vector>

namespace kestrava_cli {

enum class output_format { text, json, csv, tsv, html, xlsx };

// Every format, in the order --format names them.
const std::vector<output_format> &all_output_formats();

// The format named as --format takes it ("text", "json", ...); throws
// usage_error for any other name.
output_format output_format_named(const std::string &name);

// The format's name as --format takes it.
const char *output_format_name(output_format format);

// True for the formats that only a listing prints: CSV, TSV, HTML, XLSX.
bool is_listing_only(output_format format);

// True for the formats whose lines end as the platform's text files do
// (CRLF on Windows): text and TSV, which people and the platform's own
// tools read. CSV carries its own line ends, and JSON, HTML and XLSX are
// the same bytes on every platform.
bool takes_text_line_ends(output_format format);

} // namespace kestrava_cli
