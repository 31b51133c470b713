// The store of tables kept in SQLite files on this machine, one file per
// table, named by the path the engine is given.
#pragma once

#include "engine/storage/storage.h"

namespace ostrin_engine {

// The file store, for the life of the process.
table_store &file_store();

} // namespace ostrin_engine
