// The choice of the store that tables are opened in and created in: the one
// place that picks it, from OSTRIN_SERVER at every open and create.
#include "engine/storage/storage.h"

#include "engine/file_store/file_store.h"
#include "engine/frame/server_loader.h"

namespace ostrin_engine {

table_store &chosen_store() { return tables_on_server() ? loaded_server_store() : file_store(); }

table_store &local_store() { return file_store(); }

} // namespace ostrin_engine
