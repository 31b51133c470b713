// Table files closed but kept open, idle, for a later open of the same
// file: a host that switches between a few tables (a monthly table after
// another) then pays for neither SQLite's open and schema nor the
// statements' preparation. A kept table holds no statement under way and no
// transaction but its snapshot, which ends within the snapshot's bound
// (other processes write the file as if it were closed), and a page cache
// of at most IDLE_CACHE_BYTES, the kept tables' caches together at most
// IDLE_CACHES_BYTES. It is
// given back only to an open of the same path, mode and synchronous
// setting, in the process that opened it, and only when the file at that
// path is still the same file, committed to by no other connection since it
// was kept: its identity from the system (device, inode, size, modification
// and change times) is the one it had then, and so is the data version
// SQLite tells the connection (which moves when another connection commits
// to the file, in its log or in the file itself). Otherwise the kept one is
// closed and the open opens afresh. (SQLite itself sees other connections'
// commits at every read, and drops its cache for them.)
//
// At most OSTRIN_IDLE_CONNECTIONS tables are kept (default 64, 0 keeps none;
// see file_settings.h), the ones closed last, as the setting was when each
// was opened; only tables opened through SQLite's default VFS.
#pragma once

#include "engine/file_store/file_table.h"

#include <memory>

namespace ostrin_engine {

// A kept table whose cache is larger than this gives all of it back: no
// more than SQLite's default cache of a connection stays (a monthly table's
// pages that its next walk reads again, a few switches' worth of keyed
// reads); the 8 MiB a long walk may have filled goes.
constexpr unsigned IDLE_CACHE_BYTES = 2 * 1024 * 1024;
// The kept tables' caches together: past it, the tables kept longest give
// all of theirs back, so that those a host comes back to soonest (the
// months of a range it walks again) read their pages from memory, and a
// process keeping many months holds little more than with a few.
constexpr unsigned IDLE_CACHES_BYTES = 8 * 1024 * 1024;

// Files a kept table may hold open (the table, its write-ahead log, the
// log's index), and the descriptors left to the process past the tables
// kept: at least this many, or a quarter of its soft limit.
constexpr unsigned FILES_PER_TABLE = 3;
constexpr unsigned DESCRIPTOR_RESERVE = 32;

// Kept tables kept within this long of each other count as one round of a
// host going round them (see keep_idle).
constexpr uint64_t FRESH_IDLE_MS = 100;


// Keeps table, which its open table no longer uses, idle for a later open,
// or closes it: when no table may be kept, when it is not idle (idle()), or
// when what it is kept as cannot be told (note_kept). As many are kept as
// the setting says and the process's limit of open files leaves room for
// (descriptor_budget in idle_connections.cpp). When they are as many as
// may be kept, the one kept longest makes room, unless table itself was
// put out lately to make room and the one kept longest was kept within
// FRESH_IDLE_MS: then table is closed, so that a host going round more
// tables than are kept finds those kept each time round, instead of each
// one putting out the next it wants (a wide range of months costs no more
// a month than a narrow one).
void keep_idle(std::unique_ptr<file_table> table) noexcept;

// Closes every table this process keeps idle: an open that the system
// refused for want of descriptors lets them go, and tries again.
void let_go_of_idle_tables() noexcept;

// The table kept idle for path (opened with read_only and the synchronous
// setting of settings, in this process) when the file at path, identified
// as now, is unchanged since it was kept (unchanged_since_kept), given the
// busy timeout and idle limit of settings; null otherwise (a kept table of
// path that does not pass is closed). The table taken has begun its
// snapshot, which its first reads use.
std::unique_ptr<file_table> take_idle(const char *path, bool read_only, const file_settings &settings,
                                      const file_identity &now);

} // namespace ostrin_engine
