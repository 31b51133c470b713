// The server store lives in a library of its own, libostrin_server.so
// beside libostrin, which the engine loads the first time tables are to be
// kept on a server: a process whose tables are files never loads libpq and
// what it pulls in, and runs where libpq is not installed.
#pragma once

#include "engine/storage/server_entry.h"
#include "engine/storage/storage.h"

#include <string>

namespace ostrin_engine {

// True when OSTRIN_SERVER is set and not empty: tables are kept on a server.
// Read at every use, as the stand-in's settings are.
bool tables_on_server();

// The server store's library, loaded on first use and kept for the life of
// the process; nullptr when it cannot be loaded, with why in
// loading_failure().
const server_library *loaded_server_library();
std::string loading_failure();
// The server store's library when an earlier call loaded it, else nullptr
// (never loads it).
const server_library *server_library_if_loaded();

// The server store, or when its library cannot be loaded, a store that
// refuses every open, create and listing with STATUS_SERVER_UNREACHABLE.
table_store &loaded_server_store();

} // namespace ostrin_engine
