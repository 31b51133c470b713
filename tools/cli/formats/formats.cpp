// Naming the output formats.
#include "formats/formats.h"

#include "values/errors.h"

namespace kestrava_cli {

// Ties each output format to its --format name and tells formats apart by how they are used. The
// lookup by name walks this list and compares with output_format_name, so a new format needs both
// an entry here and a case there.
const std::vector<output_format> &all_output_formats() {
    static const std::vector<output_format> formats = {output_format::text, output_format::json, output_format::csv,
                                                       output_format::tsv, output_format::html, output_format::xlsx};
    return formats;
}

output_format output_format_named(const std::string &name) {
    std::string names;
    for (output_format format : all_output_formats()) {
        if (name == output_format_name(format)) return format;
        // Gathers the names passed over, so the error can list them all: "text, json, csv, tsv,
        // html, xlsx".
        names += std::string(names.empty() ? "" : ", ") + output_format_name(format);
    }
    throw usage_error("unknown format \"" + name + "\" (--format takes " + names + ")");
}

const char *output_format_name(output_format format) {
    switch (format) {
    case output_format::text: return "text";
    case output_format::json: return "json";
    case output_format::csv: return "csv";
    case output_format::tsv: return "tsv";
    case output_format::html: return "html";
    case output_format::xlsx: return "xlsx";
    }
    // Reached only by a value that is none of the enumerators.
    return "text";
}

bool is_listing_only(output_format format) { return format != output_format::text && format != output_format::json; }

bool takes_text_line_ends(output_format format) {
    return format == output_format::text || format == output_format::tsv;
}

} // namespace kestrava_cli
