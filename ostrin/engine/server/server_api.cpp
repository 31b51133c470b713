// The stand-in's exported functions about the server that tables are kept
// on: which one, as a person may see it, and why the last connection to it
// failed.
#include "engine/server/connection_settings.h"
#include "engine/server/session.h"

#include <new>
#include <string>

namespace {
// Each thread gets its own copy of the texts it was handed, so that another
// thread's call never changes one under its caller.
thread_local std::string shown_server_text;
thread_local std::string failure_text;
} // namespace

extern "C" const char *OSTRIN_CALL ostrin_table_server(void) {
    try {
        const std::string setting = ostrin_engine::server::server_setting();
        if (setting.empty()) return nullptr;
        shown_server_text = ostrin_engine::server::shown_conninfo(setting);
    } catch (const std::bad_alloc &) {
        shown_server_text.clear();
    }
    return shown_server_text.c_str();
}

extern "C" const char *OSTRIN_CALL ostrin_server_failure(void) {
    try {
        failure_text = ostrin_engine::server::last_connection_failure();
    } catch (const std::bad_alloc &) {
        failure_text.clear();
    }
    return failure_text.c_str();
}
