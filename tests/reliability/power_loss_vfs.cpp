// The power-loss VFS: a thin wrapper over SQLite's default VFS that tells the
// model of each change once the default VFS has made it. The default VFS
// syncs a directory on its own, inside a file's first sync after creating a
// journal and inside a delete asked to sync its directory; it opens the
// directory through its system call "openDirectory" right before, so that
// call is replaced to learn of the sync, which is told to the model once the
// call around it has returned and its own change is told.
#include "reliability/power_loss_vfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reliability/power_loss_disk.h"

namespace power_loss_vfs {

namespace {
sqlite3_vfs *base = nullptr;
sqlite3_vfs wrapper;

using open_directory_call = int (*)(const char *file, int *descriptor);
open_directory_call system_open_directory = nullptr;
std::vector<std::string> directory_syncs; // opened for a sync, not yet told

// A file of the wrapper: the base VFS's file follows this header.
struct wrapped_file {
    sqlite3_file header;
    const sqlite3_io_methods *base_methods;
    int model_file; // the model's number for the file, -1 when not modelled
    sqlite3_file *inner() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

wrapped_file *wrapped(sqlite3_file *f) { return reinterpret_cast<wrapped_file *>(f); }

// The default VFS's openDirectory: the directory of file is about to be synced.
int watched_open_directory(const char *file, int *descriptor) {
    int rc = system_open_directory(file, descriptor);
    if (rc == SQLITE_OK && power_loss::recording())
        directory_syncs.push_back(std::filesystem::path(file).parent_path().string());
    return rc;
}

// Tells the model of the directory syncs made inside the call just returned.
void tell_directory_syncs() {
    for (const std::string &directory : directory_syncs) power_loss::directory_synced(directory);
    directory_syncs.clear();
}

int file_close(sqlite3_file *f) {
    // Closing is never failed: the descriptor must be released.
    wrapped_file *w = wrapped(f);
    return w->base_methods->xClose(w->inner());
}
int file_read(sqlite3_file *f, void *data, int amount, sqlite3_int64 offset) {
    if (!power_loss::powered()) return SQLITE_IOERR_READ;
    wrapped_file *w = wrapped(f);
    return w->base_methods->xRead(w->inner(), data, amount, offset);
}
int file_write(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
    wrapped_file *w = wrapped(f);
    if (w->model_file >= 0 && !power_loss::change("SQLite write")) return SQLITE_IOERR_WRITE;
    if (!power_loss::powered()) return SQLITE_IOERR_WRITE;
    int rc = w->base_methods->xWrite(w->inner(), data, amount, offset);
    if (rc == SQLITE_OK) power_loss::wrote(w->model_file, offset, data, size_t(amount));
    return rc;
}
int file_truncate(sqlite3_file *f, sqlite3_int64 size) {
    wrapped_file *w = wrapped(f);
    if (w->model_file >= 0 && !power_loss::change("SQLite truncate")) return SQLITE_IOERR_TRUNCATE;
    if (!power_loss::powered()) return SQLITE_IOERR_TRUNCATE;
    int rc = w->base_methods->xTruncate(w->inner(), size);
    if (rc == SQLITE_OK) power_loss::truncated(w->model_file, size);
    return rc;
}
int file_sync(sqlite3_file *f, int flags) {
    wrapped_file *w = wrapped(f);
    if (w->model_file >= 0 && !power_loss::change("SQLite sync")) return SQLITE_IOERR_FSYNC;
    if (!power_loss::powered()) return SQLITE_IOERR_FSYNC;
    int rc = w->base_methods->xSync(w->inner(), flags);
    if (rc == SQLITE_OK) power_loss::synced(w->model_file);
    tell_directory_syncs();
    return rc;
}
int file_size(sqlite3_file *f, sqlite3_int64 *size) {
    if (!power_loss::powered()) return SQLITE_IOERR_FSTAT;
    wrapped_file *w = wrapped(f);
    return w->base_methods->xFileSize(w->inner(), size);
}
int file_lock(sqlite3_file *f, int level) {
    if (!power_loss::powered()) return SQLITE_IOERR_LOCK;
    wrapped_file *w = wrapped(f);
    return w->base_methods->xLock(w->inner(), level);
}
int file_unlock(sqlite3_file *f, int level) {
    if (!power_loss::powered()) return SQLITE_IOERR_UNLOCK;
    wrapped_file *w = wrapped(f);
    return w->base_methods->xUnlock(w->inner(), level);
}
int file_check_reserved(sqlite3_file *f, int *out) {
    if (!power_loss::powered()) return SQLITE_IOERR_CHECKRESERVEDLOCK;
    wrapped_file *w = wrapped(f);
    return w->base_methods->xCheckReservedLock(w->inner(), out);
}
int file_control(sqlite3_file *f, int op, void *arg) {
    wrapped_file *w = wrapped(f);
    return w->base_methods->xFileControl(w->inner(), op, arg);
}
int file_sector_size(sqlite3_file *f) {
    wrapped_file *w = wrapped(f);
    return w->base_methods->xSectorSize(w->inner());
}
int file_characteristics(sqlite3_file *f) {
    wrapped_file *w = wrapped(f);
    return w->base_methods->xDeviceCharacteristics(w->inner());
}

// Version 1 methods: the engine keeps rollback journals and no memory map,
// so shared memory and fetch are never asked for.
const sqlite3_io_methods wrapped_methods = {
    1,         file_close,     file_read,           file_write,      file_truncate,
    file_sync, file_size,      file_lock,           file_unlock,     file_check_reserved,
    file_control, file_sector_size, file_characteristics, nullptr,  nullptr,
    nullptr,   nullptr,        nullptr,             nullptr,
};

int vfs_open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *out_flags) {
    wrapped_file *w = wrapped(f);
    f->pMethods = nullptr;
    if (!power_loss::powered()) return SQLITE_IOERR;
    // A file that the open creates is a new name in its directory.
    bool tracked = name && power_loss::modelled(name);
    bool creates = tracked && (flags & SQLITE_OPEN_CREATE) && !power_loss::exists(name);
    if (creates && !power_loss::change("SQLite create")) return SQLITE_IOERR;
    int rc = base->xOpen(base, name, w->inner(), flags, out_flags);
    if (rc != SQLITE_OK) return rc;
    w->base_methods = w->inner()->pMethods;
    w->model_file = tracked ? power_loss::open_file(name, creates) : -1;
    f->pMethods = &wrapped_methods;
    return SQLITE_OK;
}
int vfs_delete(sqlite3_vfs *, const char *name, int sync_dir) {
    bool tracked = power_loss::modelled(name);
    if (tracked && !power_loss::change("SQLite delete")) return SQLITE_IOERR_DELETE;
    if (!power_loss::powered()) return SQLITE_IOERR_DELETE;
    int rc = base->xDelete(base, name, sync_dir);
    if (rc == SQLITE_OK && tracked) power_loss::removed(name);
    tell_directory_syncs();
    return rc;
}
int vfs_access(sqlite3_vfs *, const char *name, int flags, int *out) {
    if (!power_loss::powered()) return SQLITE_IOERR_ACCESS;
    return base->xAccess(base, name, flags, out);
}
} // namespace

void install() {
    if (base) return;
    base = sqlite3_vfs_find(nullptr);
    wrapper = *base;
    wrapper.zName = NAME;
    wrapper.szOsFile = int(sizeof(wrapped_file)) + base->szOsFile;
    wrapper.xOpen = vfs_open;
    wrapper.xDelete = vfs_delete;
    wrapper.xAccess = vfs_access;
    wrapper.pNext = nullptr;
    system_open_directory = reinterpret_cast<open_directory_call>(base->xGetSystemCall(base, "openDirectory"));
    ASSERT_NE(system_open_directory, nullptr) << "SQLite's default VFS has no openDirectory system call";
    ASSERT_EQ(base->xSetSystemCall(base, "openDirectory", reinterpret_cast<sqlite3_syscall_ptr>(watched_open_directory)),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_vfs_register(&wrapper, 0), SQLITE_OK);
}

} // namespace power_loss_vfs
