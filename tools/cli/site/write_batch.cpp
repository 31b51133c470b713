// Rows written through the site layer's seam.
#include "site/write_batch.h"

namespace kestrava_cli {

write_batch::write_batch(std::string what, size_t rows) : what_(std::move(what)), rows_(rows) {}

std::string write_batch::what_a_stop_left() const {
    if (written_ == 0) return "none of the " + what_ + " was written; a rerun of the same command writes them";
    return std::to_string(written_) + (rows_ ? " of the " + std::to_string(rows_) + " " : " ") + what_ +
           " were written and stay written; a rerun of the same command finds them present and writes the rest";
}

void write_batch::before_row() {
    if (!interruption_requested()) return;
    throw work_interrupted("interrupted by " + interruption_name() + " between two rows: " + what_a_stop_left(),
                           interrupted_exit_status());
}

} // namespace kestrava_cli
