// Ends the snapshots that no read ends: a host that reads a table and then
// makes no call for a while would otherwise keep its read transaction (and
// under the rollback journal, its lock on the file) for as long as it stays
// quiet. A thread of the engine's, started by the first snapshot of the
// process (a forked child starts its own), wakes when the oldest snapshot
// it watches turns SNAPSHOT_MS old and ends each such snapshot whose table
// is not in a call; it sleeps without waking while it watches none. It never
// waits for the loader's lock of Windows holding its own: a table closed
// while a library unloads holds the one and takes the other.
#pragma once

namespace ostrin_engine {

class file_table;

// Watches table's snapshot, which it has just begun, until it ends.
void watch_snapshot(file_table *table) noexcept;

// Forgets table, which is being destroyed: from its return the reaper no
// longer touches it.
void forget_snapshot(file_table *table) noexcept;

// Whether the process is ending with the reaper's thread ended by the
// system while it was awake, in the watched tables or ending a snapshot
// (Windows ends a process's other threads before its libraries unload, and
// their closes of tables run): a table may then be left in the middle of a
// change, with a lock of its own or of SQLite's held by that thread, and is
// not touched again. Its files close with the process; its commits are in
// its log, as after a crash. False while the process runs, and on POSIX.
bool reaper_ended_in_work() noexcept;

} // namespace ostrin_engine
