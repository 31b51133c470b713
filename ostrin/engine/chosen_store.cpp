// The choice of the store that tables are opened in and created in.
#include "engine/storage.h"

#include "engine/sqlite/file_store.h"

namespace ostrin_engine {

table_store &chosen_store() { return file_store(); }

} // namespace ostrin_engine
