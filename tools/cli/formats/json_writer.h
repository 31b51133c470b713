// Listings as one JSON document, written as it is read: the document's
// head members, an array of row objects per section (a row that could not
// be read whole carries "error"), then its tail members.
#pragma once

#include "formats/writer.h"

namespace kestrava_cli {

std::unique_ptr<listing_writer> make_json_writer(std::FILE *out);

} // namespace kestrava_cli
