// The stand-in's exported functions about the server that tables are kept
// on: which one, as a person may see it, and why the last connection to it
// failed. They load the server store's library only when OSTRIN_SERVER is
// set.
#include "engine/boundary/c_boundary.h"
#include "engine/frame/server_loader.h"

#include <cstdlib>
#include <string>

using namespace ostrin_engine;

namespace {
// Each thread gets its own copy of the texts it was handed, so that another
// thread's call never changes one under its caller.
thread_local std::string shown_server_text;
thread_local std::string failure_text;
} // namespace

extern "C" const char *OSTRIN_CALL ostrin_table_server(void) {
    if (!tables_on_server()) return nullptr;
    return text_at_c_boundary(shown_server_text, [] {
        const server_library *library = loaded_server_library();
        return library ? library->shown_server(std::getenv("OSTRIN_SERVER"))
                       : std::string("(a server, whose store could not be loaded)");
    });
}

extern "C" const char *OSTRIN_CALL ostrin_server_failure(void) {
    return text_at_c_boundary(failure_text, [] {
        // Only a process that kept tables on a server has loaded the library.
        const server_library *library = tables_on_server() ? loaded_server_library() : server_library_if_loaded();
        return library ? library->last_failure() : loading_failure();
    });
}
