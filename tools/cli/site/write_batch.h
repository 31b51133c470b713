// The one seam through which the site layer's work of many writes (every
// import, a site's migration) writes its rows: it starts and ends the work,
// stops it between two rows at an interruption (Ctrl-C, SIGTERM), and says
// what an interruption or a failure left. Work that is all or nothing (an
// import) writes its rows in the engine's write batch (ostrin_batch_begin,
// in files and on a server alike): they commit together at finish, and an
// interruption, a failure or the process's end before it leaves none of
// them. Otherwise (or where the engine has no batch) each row's writes
// commit as they are made; a rerun of the same work finds the rows written
// and counts them as present, so it finishes the job.
#pragma once

#include "site/interruption.h"

#include <cstddef>
#include <string>

namespace kestrava_cli {

class write_batch {
  public:
    // Starts the work of writing rows rows of what ("rows of items.csv"); 0
    // rows when the count is not known beforehand. All or nothing: in the
    // engine's write batch, where there is one.
    write_batch(std::string what, size_t rows, bool all_or_nothing = false);
    write_batch(const write_batch &) = delete;
    write_batch &operator=(const write_batch &) = delete;
    // Abandons the engine's batch when finish did not commit it.
    ~write_batch();

    // Ends the work: commits the engine's batch, if the work has one.
    // Throws command_failure when the commit fails, saying that nothing was
    // written, or written_in_part when it failed after some of the batch's
    // table files had committed (the rows in those stay written).
    void finish();
    // Whether the rows commit together (the work has an engine batch).
    bool together() const { return batched_; }

    // Called before each row's writes. Throws work_interrupted, with what
    // was written and what a rerun does, when an interruption came.
    void before_row();
    // Counts a row written.
    void row_written() { ++written_; }

    size_t rows_written() const { return written_; }
    // "stopped after writing 1,418 of 30,000 rows, which stay written: a
    // rerun of the same command writes the rest" for a failure at a row.
    std::string what_a_stop_left() const;

  private:
    interruption_guard guard_;
    std::string what_;
    size_t rows_ = 0, written_ = 0;
    bool batched_ = false;
};

} // namespace kestrava_cli
