// What the server store's library, libostrin_server.so, gives the engine
// that loads it (frame/server_loader.h): its store and two texts about the
// server, behind one entry point.
#pragma once

#include "engine/storage/storage.h"

#include <string>

namespace ostrin_engine {

// What the server store's library gives the engine.
struct server_library {
    table_store *store;                               // the server store
    std::string (*last_failure)();                    // the last failure of a connection to a server, or ""
    std::string (*shown_server)(const std::string &); // a connection string as a person may see it
};

// The entry point of the server store's library: takes the store of this
// machine's files (the month template's copies are read from it), returns
// what the library gives. Never fails.
extern "C" typedef const server_library *(*server_library_entry)(table_store *local_files);
#define OSTRIN_SERVER_LIBRARY_ENTRY "ostrin_server_library"
#define OSTRIN_SERVER_LIBRARY_FILE "libostrin_server.so"

} // namespace ostrin_engine
