// A fault-injecting SQLite VFS for the reliability tests, in the spirit of
// SQLite's own test VFS: it counts every file operation that can fail
// (opening, deleting and probing files, and reading, writing, syncing,
// truncating, sizing and locking them) and fails the k-th one, either once
// or from then on. The engine is pointed at it with ostrin_set_vfs.
#pragma once

#include <sqlite3.h>

#include "reliability/fault_countdown.h"

#include <string>

namespace fault_vfs {

using faults::mode;

// The VFS's name, for ostrin_set_vfs.
constexpr const char *NAME = "kestrava-fault";

// Registers the VFS (once) over SQLite's default one.
void install();

// Fails the k-th (1-based) counted operation from now on, as mode says.
// With disk_full, failing writes give SQLITE_FULL rather than an I/O error.
void arm(int k, mode how, bool disk_full = false);
// Stops failing and counting; returns how many operations were counted
// since arm.
int disarm();
// True once the armed fault has fired.
bool fired();
// Counts one operation of another layer (the file copy, say) against the
// same countdown; true when that operation is to fail.
bool count_operation(const char *name);
// The name of the operation the fault first hit ("write", "copy read"), or
// "" while it has not fired.
const char *fired_operation();

// Runs PRAGMA integrity_check on path through SQLite's default VFS and
// returns its first row ("ok" for a sound file), or the open error.
std::string integrity_of(const std::string &path);

} // namespace fault_vfs
