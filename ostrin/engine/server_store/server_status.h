// Failures reported by a database server (SQLSTATE codes) as engine
// statuses.
#pragma once

#include "ostrin.h"

namespace ostrin_engine::server {

// The engine status for a failed statement's SQLSTATE (five characters, or
// null when libpq reported no code): a lost connection, lock and
// serialization conflicts, duplicate keys, a full disk, missing tables or
// columns (the catalog names what the server lacks: damaged), missing
// rights, a read-only server, text the database cannot hold, and any
// other failure as a storage fault.
int32_t status_for_sqlstate(const char *sqlstate);

// True for the SQLSTATEs of a transaction the server gave up to resolve a
// conflict (serialization failure, deadlock): running it again may succeed.
bool is_retryable_sqlstate(const char *sqlstate);

} // namespace ostrin_engine::server
