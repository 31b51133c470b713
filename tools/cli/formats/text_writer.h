// Listings as aligned text columns for people: each column padded to its
// widest cell as a terminal shows it, under a header line of titles.
#pragma once

#include "formats/writer.h"

namespace kestrava_cli {

// The widths come from every row, so a section is printed when it ends.
// Its rows wait in memory up to a bound and beyond it in a temporary file,
// so a listing of any length takes the same memory.
std::unique_ptr<listing_writer> make_text_writer(std::FILE *out, const writer_options &options);

} // namespace kestrava_cli
