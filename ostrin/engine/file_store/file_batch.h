// The file store's part of the process's write batch (storage.h): the
// tables whose writes the batch holds, each with its write transaction
// open and its table's write lock held until the batch ends, and those of
// them that the engine closed meanwhile, kept here (not idle) so that the
// batch can end them and an open of the same table in the batch takes them
// back (a month closed and opened again as the library switches months).
#pragma once

#include "ostrin.h"

#include <memory>

namespace ostrin_engine {

class file_table;

// Whether this process has a batch open in the file store now.
bool file_batch_open();

// The status that ended the open batch as a whole, STATUS_OK while it
// stands.
int32_t file_batch_failure();

// Joins table, which has just begun the batch's transaction, to the batch;
// false when there is no batch to join (then the table commits by itself).
bool join_file_batch(file_table *table);

// Ends the open batch as a whole with status (a write lost the batch's
// transaction): later writes and the commit fail with it.
void fail_file_batch(int32_t status);

// Keeps table, which the engine closed while it is in the batch, until the
// batch ends.
void keep_for_file_batch(std::unique_ptr<file_table> table) noexcept;

// A table of the batch that the engine closed, opened for path as read_only
// says, taken back; null when there is none.
std::unique_ptr<file_table> take_from_file_batch(const char *path, bool read_only);

// The batch's beginning, commit and abandon, for the file store.
int32_t begin_file_batch();
int32_t commit_file_batch();
void abandon_file_batch() noexcept;

} // namespace ostrin_engine
