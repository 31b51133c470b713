// Table files closed but kept open, idle, for a later open of the same
// file: a host that switches between a few tables (a monthly table after
// another) then pays for neither SQLite's open and schema nor the
// statements' preparation. A kept table holds no statement under way, no
// transaction and so no lock (other processes write the file as if it were
// closed), and a page cache of at most IDLE_CACHE_BYTES. It is given back
// only to an open of the same path, mode and synchronous setting, in the
// process that opened it, and only when the file at that path is still the
// same file, changed by nothing but this table since its open checked it:
// its identity from the system (device, inode, size, modification and
// change times) is the one the open saw or its last commit left, and the
// change counter in its header (which every commit moves) is the one the
// open read, moved by its own commits only. Otherwise the kept one is
// closed and the open opens afresh. (SQLite itself checks the change
// counter again at every read, and drops its cache when another connection
// moved it.)
//
// At most OSTRIN_IDLE_CONNECTIONS tables are kept (default 4, 0 keeps none;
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

// Keeps table, which its open table no longer uses, idle for a later open,
// or closes it: when no table may be kept, when it is not idle (idle()),
// when its origin is not identified, or when it has seen another
// connection write its file. Keeping it may close the one kept longest.
void keep_idle(std::unique_ptr<file_table> table) noexcept;

// The table kept idle for path (opened with read_only and the synchronous
// setting of settings, in this process) when the file at path, identified
// as now, is unchanged but by that table (unchanged_but_by_itself), given
// the busy timeout and idle limit of settings; null otherwise (a kept table
// of path that does not pass is closed).
std::unique_ptr<file_table> take_idle(const char *path, bool read_only, const file_settings &settings,
                                      const file_identity &now);

} // namespace ostrin_engine
