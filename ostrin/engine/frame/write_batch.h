// The process's write batch (ostrin_batch_begin): which process has one
// open, and its beginning and end in each store that may hold its tables
// (the chosen one, and this machine's files, which a server site's tools
// write too).
#pragma once

#include "ostrin.h"

namespace ostrin_engine {

int32_t begin_write_batch();
int32_t commit_write_batch();
int32_t abandon_write_batch();
// True while this process has its write batch open.
bool write_batch_open();

} // namespace ostrin_engine
