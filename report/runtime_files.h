// The runtime library's low-level file functions as the file copy uses them,
// and the publishing of a new month's table, with the one difference between
// Windows and POSIX kept here: the function names, the binary flag, the
// permission constants, how a file is created exclusively, how an open file
// is told to be a regular one, and how a file is given a name without
// replacing one.
#pragma once

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#if defined(_WIN32)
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

// Opens path with flags (and permission for a new file); a descriptor, or -1
// with errno set.
inline int runtime_open(const char *path, int flags, int permission) {
#if defined(_WIN32)
    return _open(path, flags, permission);
#else
    return ::open(path, flags, static_cast<mode_t>(permission));
#endif
}

// Reads up to count bytes; the count read, 0 at the end, or -1 with errno set.
inline int runtime_read(int descriptor, void *buffer, unsigned count) {
#if defined(_WIN32)
    return _read(descriptor, buffer, count);
#else
    return static_cast<int>(::read(descriptor, buffer, count));
#endif
}

// Writes count bytes; the count written, or -1 with errno set.
inline int runtime_write(int descriptor, const void *buffer, unsigned count) {
#if defined(_WIN32)
    return _write(descriptor, buffer, count);
#else
    return static_cast<int>(::write(descriptor, buffer, count));
#endif
}

// 0 when descriptor is open on a regular file; otherwise -1 with errno set:
// EISDIR for a directory, EINVAL for anything else (a device, a FIFO, a
// socket), or the error of the status query itself.
inline int runtime_check_regular(int descriptor) {
#if defined(_WIN32)
    struct _stat status;
    if (_fstat(descriptor, &status) != 0) return -1;
    int type = status.st_mode & _S_IFMT;
    if (type == _S_IFREG) return 0;
    errno = type == _S_IFDIR ? EISDIR : EINVAL;
#else
    struct stat status;
    if (::fstat(descriptor, &status) != 0) return -1;
    if (S_ISREG(status.st_mode)) return 0;
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
#endif
    return -1;
}

// Closes a descriptor; 0, or -1 with errno set.
inline int runtime_close(int descriptor) {
#if defined(_WIN32)
    return _close(descriptor);
#else
    return ::close(descriptor);
#endif
}

// Gives the complete file at staged the name path, only if no file has that
// name: an existing file is never replaced (but see the fallback below for
// file systems without hard links). 0 once path names the staged
// bytes (staged itself is left for runtime_remove), or -1 with errno set,
// EEXIST when path exists. No other process ever sees path partly written.
inline int runtime_publish(const char *staged, const char *path) {
#if defined(_WIN32)
    // The runtime's rename refuses an existing destination.
    if (rename(staged, path) == 0) return 0;
    if (_access(path, 0) == 0) errno = EEXIST;
    return -1;
#else
    if (::link(staged, path) == 0) return 0;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
    // A file system without hard links (FAT, some shares): rename, which
    // replaces, so only after seeing the name free. Another process creating
    // the month in the moment between the two is the one window left.
    if (::access(path, F_OK) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(staged, path);
#endif
}

// Removes the file at path; 0, or -1 with errno set. A link is removed
// itself, never its target.
inline int runtime_remove(const char *path) {
#if defined(_WIN32)
    return _unlink(path);
#else
    return ::unlink(path);
#endif
}

// The calling process's id, to give staged files names of their own.
inline long runtime_process_id() {
#if defined(_WIN32)
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(::getpid());
#endif
}
