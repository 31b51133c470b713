// SQLSTATE codes as engine statuses.
#include "engine/server_store/server_status.h"

#include <cstring>

namespace ostrin_engine::server {

namespace {
bool is(const char *sqlstate, const char *code) { return std::strcmp(sqlstate, code) == 0; }
bool in_class(const char *sqlstate, const char *code_class) { return std::strncmp(sqlstate, code_class, 2) == 0; }
} // namespace

int32_t status_for_sqlstate(const char *sqlstate) {
    if (!sqlstate || std::strlen(sqlstate) != 5) return STATUS_STORAGE_FAULT;
    if (in_class(sqlstate, "08") || is(sqlstate, "57P01") || is(sqlstate, "57P02") || is(sqlstate, "57P03"))
        return STATUS_CONNECTION_LOST; // connection exception; server shut down or restarting
    if (is(sqlstate, "40001") || is(sqlstate, "40P01") || is(sqlstate, "55P03") || is(sqlstate, "57014"))
        return STATUS_BUSY; // serialization failure, deadlock, lock timeout, cancelled
    if (is(sqlstate, "23505")) return STATUS_DUPLICATE_KEY;
    if (is(sqlstate, "53100")) return STATUS_DISK_FULL;
    if (is(sqlstate, "53200")) return STATUS_NO_MEMORY;
    if (is(sqlstate, "42501")) return STATUS_PERMISSION_DENIED;
    if (is(sqlstate, "25006")) return STATUS_READ_ONLY;
    if (is(sqlstate, "42P01") || is(sqlstate, "42703")) return STATUS_DAMAGED; // undefined table or column
    if (is(sqlstate, "22021") || is(sqlstate, "22P05")) return STATUS_BAD_ARGUMENT; // text not in the encoding
    if (in_class(sqlstate, "28") || is(sqlstate, "3D000")) return STATUS_LOGIN_REFUSED;
    return STATUS_STORAGE_FAULT;
}

bool is_retryable_sqlstate(const char *sqlstate) {
    return sqlstate && (is(sqlstate, "40001") || is(sqlstate, "40P01"));
}

} // namespace ostrin_engine::server
