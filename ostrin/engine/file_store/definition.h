// Reading a table file's stored definition and checking that the file's
// schema is exactly the one that definition makes.
#pragma once

#include "ostrin.h"

#include <sqlite3.h>

namespace ostrin_engine {

// Reads the stored definition of the table file open on db into def and
// checks that it is sound and that the file's schema is exactly the one it
// makes: nothing missing, nothing added (no triggers, views or other
// tables). STATUS_NOT_A_TABLE when it is not; the caller holds a read
// transaction over it.
int32_t load_definition(sqlite3 *db, ostrin_table_def &def);

} // namespace ostrin_engine
