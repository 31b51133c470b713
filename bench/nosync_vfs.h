// A VFS for the memory run only: SQLite's default VFS with every file sync
// made a no-op, so that writing 10^6 entries through the library takes
// seconds rather than most of an hour. Nothing timed against a floor uses it.
#pragma once

namespace bench {

// Registers the VFS under NOSYNC_VFS_NAME (once; not as the default).
void register_nosync_vfs();
constexpr const char *NOSYNC_VFS_NAME = "kestrava-bench-nosync";

} // namespace bench
