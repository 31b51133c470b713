// The choice of the store that tables are opened in and created in: the one
// place that picks it, from OSTRIN_SERVER at every open and create.
#include "engine/storage.h"

#include "engine/server/connection_settings.h"
#include "engine/server/server_table_store.h"
#include "engine/sqlite/file_store.h"

namespace ostrin_engine {

table_store &chosen_store() {
    return server::server_setting().empty() ? file_store() : server::server_table_store();
}

table_store &local_store() { return file_store(); }

} // namespace ostrin_engine
