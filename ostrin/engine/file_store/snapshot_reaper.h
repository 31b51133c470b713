// Ends the snapshots that no read ends: a host that reads a table and then
// makes no call for a while would otherwise keep its read transaction (and
// under the rollback journal, its lock on the file) for as long as it stays
// quiet. A thread of the engine's, started by the first snapshot of the
// process (a forked child starts its own), wakes when the oldest snapshot
// it watches turns SNAPSHOT_MS old and ends each such snapshot whose table
// is not in a call; it sleeps without waking while it watches none.
#pragma once

namespace ostrin_engine {

class file_table;

// Watches table's snapshot, which it has just begun, until it ends.
void watch_snapshot(file_table *table) noexcept;

// Forgets table, which is being destroyed: from its return the reaper no
// longer touches it.
void forget_snapshot(file_table *table) noexcept;

} // namespace ostrin_engine
