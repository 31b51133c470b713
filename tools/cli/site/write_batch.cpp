// Rows written through the site layer's seam.
#include "site/write_batch.h"

#include "ostrin.h"
#include "values/errors.h"

namespace kestrava_cli {

// Tracks work of many rows and the engine batch that may hold them together. The caller runs
// before_row, writes the row, calls row_written, and calls finish once at the end. The engine is
// asked for a batch only for all-or-nothing work, and if it gives none the rows commit one by one,
// which together() reveals.
write_batch::write_batch(std::string what, size_t rows, bool all_or_nothing)
    : what_(std::move(what)), rows_(rows), batched_(all_or_nothing && ostrin_batch_begin() == STATUS_OK) {}

write_batch::~write_batch() {
    // Reached with batched_ still set when finish never ran, as when before_row throws.
    if (batched_) ostrin_batch_abandon();
}

void write_batch::finish() {
    if (!batched_) return;
    // Cleared before the commit, so the destructor does not abandon a batch whose commit was
    // already tried.
    batched_ = false;
    const int32_t status = ostrin_batch_commit();
    // Tested before the general failure, whose message says that no row was written.
    if (status == STATUS_BATCH_PARTLY_COMMITTED)
        throw written_in_part("committing the " + std::to_string(written_) + " " + what_ +
                                  " failed part-way, with engine status " + std::to_string(status) + " (" +
                                  ostrin_status_text(status) + ")",
                              "the tables committed before the failure keep their rows, the others have none of them",
                              "a rerun of the same command finds the rows written present and writes the rest");
    if (status != STATUS_OK)
        throw command_failure("committing the " + std::to_string(written_) + " " + what_ +
                              " failed with engine status " + std::to_string(status) + " (" +
                              ostrin_status_text(status) + "): none of them was written; a rerun of the same "
                              "command writes them");
}

std::string write_batch::what_a_stop_left() const {
    // Rows counted inside an open batch are not committed yet, so they are reported as none.
    if (written_ == 0 || batched_)
        return "none of the " + what_ + " was written" + (batched_ ? " (they are written together or not at all)" : "") +
               "; a rerun of the same command writes them";
    return std::to_string(written_) + (rows_ ? " of the " + std::to_string(rows_) + " " : " ") + what_ +
           " were written and stay written; a rerun of the same command finds them present and writes the rest";
}

void write_batch::before_row() {
    if (!interruption_requested()) return;
    throw work_interrupted("interrupted by " + interruption_name() + " between two rows: " + what_a_stop_left(),
                           interrupted_exit_status());
}

} // namespace kestrava_cli
