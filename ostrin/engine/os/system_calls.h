// The calls of the system that a test may steer: the lock that serialises a
// table's writes and checkpoints across processes, telling a network file
// system, the process's limit of open files and a short sleep. They go
// through one table of function pointers, as SQLite's unix VFS reaches the
// system, so that a test can put a call of its own in place of one
// (ostrin_set_system_call); the system's own are on the POSIX side
// (os_posix.cpp) and the Windows side (os_windows.cpp) of the seam.
#pragma once

#include <cstdint>

namespace ostrin_engine {
namespace os {

// An open file of the system: a descriptor on POSIX, a HANDLE on Windows.
using system_file = intptr_t;
constexpr system_file NO_SYSTEM_FILE = -1;

// How a call failed: an errno value (EACCES, ENOENT, EWOULDBLOCK, ...), on
// Windows too (the Windows forms translate their error codes); 0 is success.
struct system_calls {
    // Opens the existing file at path (in SQLite's form, UTF-8, as SQLite
    // names a table's log) for locking only, never creating it: 0 with
    // *file set, or the error.
    int (*open_for_lock)(const char *path, system_file *file);
    // Takes the exclusive lock of the open file if no other open file of it
    // holds it (another process's, or another of this process's): 0 taken,
    // EWOULDBLOCK held elsewhere, or another error. Never waits.
    int (*try_lock)(system_file file);
    // Gives the lock back; closing the file gives it back too.
    void (*unlock)(system_file file);
    void (*close_file)(system_file file);
    // Whether the file system holding path (the engine's form, as a table's
    // path is given) is reached over a network: 1 with
    // its kind in kind (at most kind_size bytes, terminated), 0 when it is a
    // local one, -1 when it cannot be told.
    int (*network_file_system)(const char *path, char *kind, unsigned kind_size);
    // The process's soft and hard limits of open files (UINT64_MAX when
    // unlimited): 0, or the error.
    int (*open_file_limits)(uint64_t *soft, uint64_t *hard);
    // Sleeps for about microseconds.
    void (*sleep_for)(unsigned microseconds);
};

// The calls in use: the system's own unless a test replaced one.
extern system_calls calls;

// The system's own calls (os_posix.cpp or os_windows.cpp).
extern const system_calls system_defaults;

} // namespace os
} // namespace ostrin_engine
