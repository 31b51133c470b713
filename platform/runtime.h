// The library's one seam to the operating system. Every call it makes of the
// runtime's heap, files and process goes through the table `runtime`, whose
// entries a test may replace to count calls, inject failures or keep writes
// pending; the differences between Windows and POSIX (the calls' names, the
// open flags, the path separator, how a new file is published) live in this
// folder alone: runtime_win32.cpp and runtime_posix.cpp fill the table.
#pragma once

#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
// The separator between a folder and a name in the paths the library builds.
constexpr char PATH_SEPARATOR = '\\';
// Read-only, binary: 0x8000.
constexpr int SOURCE_OPEN_FLAGS = _O_RDONLY | _O_BINARY;
// Write-only, create, truncate, binary: 0x8301.
constexpr int DESTINATION_OPEN_FLAGS = _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY;
// The same, and exclusive: the open fails when any file has the name.
constexpr int NEW_DESTINATION_OPEN_FLAGS = DESTINATION_OPEN_FLAGS | _O_EXCL;
// Read and write: 0x0180.
constexpr int NEW_FILE_PERMISSION = _S_IREAD | _S_IWRITE;
static_assert(SOURCE_OPEN_FLAGS == 0x8000 && DESTINATION_OPEN_FLAGS == 0x8301 &&
                  NEW_DESTINATION_OPEN_FLAGS == 0x8701 && NEW_FILE_PERMISSION == 0x0180,
              "the runtime's flag values for the copy");
#else
constexpr char PATH_SEPARATOR = '/';
// POSIX has no text mode, so binary needs no flag; descriptors are not
// inherited by programs the host starts. The source is opened without
// waiting: opening a FIFO for reading would otherwise wait for a writer,
// before the copy could see that it is not a regular file (for a regular
// file the flag changes nothing).
constexpr int SOURCE_OPEN_FLAGS = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
constexpr int DESTINATION_OPEN_FLAGS = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
// The same, and exclusive: the open fails when any file or link has the
// name, and never follows a link (O_EXCL alone already refuses to).
constexpr int NEW_DESTINATION_OPEN_FLAGS = DESTINATION_OPEN_FLAGS | O_EXCL | O_NOFOLLOW;
// Read and write for all, less the process's umask, as any new file of the
// process gets: 0666, 0644 under the usual umask 022.
constexpr int NEW_FILE_PERMISSION = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
#endif

// The operating system's calls as the library makes them. Each entry fails
// as its runtime function does: -1 (or null) with errno set.
struct runtime_calls {
    // The heap: size bytes, or null; and giving them back (null frees nothing).
    void *(*allocate)(size_t size);
    void (*release)(void *memory);
    // Opens path with flags (and permission for a new file): a descriptor.
    int (*open)(const char *path, int flags, int permission);
    // Reads up to count bytes: the count read, 0 at the end.
    int (*read)(int descriptor, void *buffer, unsigned count);
    // Writes count bytes: the count written.
    int (*write)(int descriptor, const void *buffer, unsigned count);
    // Flushes the bytes written through descriptor to the disk, so that they
    // survive a power loss: 0.
    int (*sync)(int descriptor);
    // Closes a descriptor: 0.
    int (*close)(int descriptor);
    // 0 when descriptor is open on a regular file; otherwise -1 with errno
    // EISDIR for a directory, EINVAL for anything else (a device, a FIFO, a
    // socket), or the error of the status query itself.
    int (*check_regular)(int descriptor);
    // Gives the file at existing a second name, path, never replacing a file
    // of that name: 0. Null where the runtime has no hard links (Windows).
    int (*link)(const char *existing, const char *path);
    // Moves the file at from to the name to: 0. POSIX replaces a file at to;
    // Windows refuses one.
    int (*rename)(const char *from, const char *to);
    // 0 when a file has the name path (a link counts as its target).
    int (*exists)(const char *path);
    // Removes the name path (a link itself, never its target): 0.
    int (*remove)(const char *path);
    // The calling process's id.
    long (*process_id)();
};

// The calls in use: the system's own at load. A test may replace entries
// and restores system_runtime() afterwards; the library reads the table
// afresh at every call, with the table lock held.
extern runtime_calls runtime;
// The operating system's own calls.
runtime_calls system_runtime();

// Gives the complete file at staged the name path, only if no file has that
// name: an existing file is never replaced (but see the fallback of the
// POSIX build for file systems without hard links). 0 once path names the
// staged bytes (staged itself may remain, for the caller to remove), or -1
// with errno set, EEXIST when path exists. No other process ever sees path
// partly written. Every call it makes goes through the table.
int publish_file(const char *staged, const char *path);
