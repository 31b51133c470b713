// Naming the output formats.
#include "formats.h"

#include "errors.h"

namespace kestrava_cli {

output_format parse_output_format(const std::string &name) {
    // Matching against output_format_name keeps each spelling in one place. A new format must join
    // this list as well as the switch, or --format will refuse it.
    for (output_format format : {output_format::text, output_format::json, output_format::csv, output_format::tsv})
        if (name == output_format_name(format)) return format;
    throw usage_error("unknown format \"" + name + "\" (--format takes text, json, csv or tsv)");
}

const char *output_format_name(output_format format) {
    switch (format) {
    case output_format::text: return "text";
    case output_format::json: return "json";
    case output_format::csv: return "csv";
    case output_format::tsv: return "tsv";
    }
    // Only a value outside the four enumerators reaches this.
    return "text";
}

} // namespace kestrava_cli
