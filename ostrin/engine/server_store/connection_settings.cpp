// Connection settings for the server store.
#include "engine/server_store/connection_settings.h"

#include "engine/storage/busy_timeout.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

namespace ostrin_engine::server {

std::string server_setting() {
    const char *setting = std::getenv("OSTRIN_SERVER");
    return setting ? setting : "";
}

connection_parameters connection_parameters_for(const std::string &conninfo) {
    // libpq counts connect_timeout in whole seconds and takes less than 2
    // as 2.
    int timeout_s = (busy_timeout_ms() + 999) / 1000;
    if (timeout_s < 2) timeout_s = 2;
    connection_parameters p;
    p.keywords = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                  "client_encoding", "fallback_application_name", "dbname"};
    p.values = {std::to_string(timeout_s), "1", "10", "2", "3", "UTF8", "ostrin", conninfo};
    return p;
}

std::string shown_conninfo(const std::string &conninfo) {
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &error);
    if (error) PQfreemem(error);
    if (!options) return "(unreadable connection string)";
    std::string shown;
    for (PQconninfoOption *option = options; option->keyword; ++option) {
        if (!option->val || !*option->val) continue;
        // "*" marks secrets (password) in libpq's own table of options.
        if (std::strcmp(option->keyword, "password") == 0 || std::strchr(option->dispchar, '*')) continue;
        if (!shown.empty()) shown += ' ';
        shown += option->keyword;
        shown += '=';
        shown += option->val;
    }
    PQconninfoFree(options);
    return shown;
}

} // namespace ostrin_engine::server
