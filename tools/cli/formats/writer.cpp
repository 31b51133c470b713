// Choosing the writer of a format.
#include "formats/writer.h"

#include "formats/delimited_writer.h"
#include "formats/html_writer.h"
#include "formats/json_writer.h"
#include "formats/text_writer.h"
#include "formats/xlsx_writer.h"

namespace kestrava_cli {

std::unique_ptr<listing_writer> make_listing_writer(output_format format, std::FILE *out, const writer_options &options) {
    switch (format) {
    case output_format::json: return make_json_writer(out);
    case output_format::csv:
    case output_format::tsv: return make_delimited_writer(format, out, options);
    case output_format::html: return make_html_writer(out, options);
    case output_format::xlsx: return make_xlsx_writer(options);
    case output_format::text: break;
    }
    return make_text_writer(out, options);
}

} // namespace kestrava_cli
