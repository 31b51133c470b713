// What the reliability tests' SQLite VFSs share: each is SQLite's default VFS
// with some calls of its own, keeps a header of its own before the default
// VFS's file, and passes on unchanged the calls it does not watch.
#pragma once

#include <sqlite3.h>

namespace wrapped_vfs {

// A file of a wrapping VFS: the default VFS's file follows this header.
struct file {
    sqlite3_file header;
    const sqlite3_io_methods *base_methods; // the default VFS's, to pass calls on
    int layer_file;                          // the wrapping layer's own number for the file
    sqlite3_file *inner() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};
inline file *of(sqlite3_file *f) { return reinterpret_cast<file *>(f); }

// The file calls a wrapping VFS makes its own.
struct file_calls {
    int (*read)(sqlite3_file *, void *data, int amount, sqlite3_int64 offset);
    int (*write)(sqlite3_file *, const void *data, int amount, sqlite3_int64 offset);
    int (*truncate)(sqlite3_file *, sqlite3_int64 size);
    int (*sync)(sqlite3_file *, int flags);
    int (*size)(sqlite3_file *, sqlite3_int64 *size);
    int (*lock)(sqlite3_file *, int level);
    int (*unlock)(sqlite3_file *, int level);
    int (*check_reserved)(sqlite3_file *, int *out);
    // The write-ahead log's index in shared memory: mapping a region of it
    // and taking or dropping one of its locks.
    int (*shm_map)(sqlite3_file *, int region, int size, int extend, void volatile **memory);
    int (*shm_lock)(sqlite3_file *, int offset, int count, int flags);
};

// Version 2 methods with calls, and the default VFS's close, file control,
// sector size, device characteristics, shared-memory barrier and unmapping
// passed on (closing and unmapping are never failed: SQLite has no way to
// hear that a file stays open, and the descriptor must be released). The
// engine maps no file into memory, so fetch is never asked for.
sqlite3_io_methods methods_with(const file_calls &calls);

// Opens name through the default VFS base into f's inner file and, when that
// opens, gives f methods (and -1 as the layer's number for it).
int open_inner(sqlite3_vfs *base, sqlite3_filename name, sqlite3_file *f, int flags, int *out_flags,
               const sqlite3_io_methods *methods);

// Makes vfs the default VFS under name, with its own open, delete and access,
// and registers it (not as the default). Returns the default VFS, or null
// when the registration failed.
sqlite3_vfs *register_over_default(sqlite3_vfs &vfs, const char *name, decltype(sqlite3_vfs::xOpen) open,
                                   decltype(sqlite3_vfs::xDelete) remove, decltype(sqlite3_vfs::xAccess) access);

} // namespace wrapped_vfs
