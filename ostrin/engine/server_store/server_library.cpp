// The entry point of the server store's library, which the engine loads
// when tables are kept on a server (see engine/frame/server_loader.h).
#include "engine/server_store/connection_settings.h"
#include "engine/server_store/server_store.h"
#include "engine/server_store/session.h"
#include "engine/storage/server_entry.h"

extern "C" OSTRIN_API const ostrin_engine::server_library *ostrin_server_library(
    ostrin_engine::table_store *local_files) {
    using namespace ostrin_engine;
    // Made on the first call, with the first call's store of local files;
    // never destroyed, as the engine's state is not (never_destroyed.h): a
    // library's unload that runs from the exit handlers still closes its
    // tables through it.
    static server::server_store &store = *new server::server_store(*local_files);
    static const server_library library{&store, &server::last_connection_failure, &server::shown_conninfo};
    return &library;
}
