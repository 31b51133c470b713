// The fault-injecting VFS: a thin wrapper over SQLite's default VFS whose
// every fallible call first asks the shared countdown whether to fail.
#include "reliability/fault_vfs.h"

#include <gtest/gtest.h>

namespace fault_vfs {

namespace {
sqlite3_vfs *base = nullptr;
sqlite3_vfs wrapper;

faults::countdown file_faults;
bool writes_fill_disk = false;

// A file of the wrapper: the base VFS's file follows this header, and the
// base's methods are kept to pass calls on.
struct wrapped_file {
    sqlite3_file header;
    const sqlite3_io_methods *base_methods;
    sqlite3_file *inner() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

wrapped_file *wrapped(sqlite3_file *f) { return reinterpret_cast<wrapped_file *>(f); }

bool fail_now(const char *name) { return file_faults.fail_now(name); }

int file_close(sqlite3_file *f) {
    // Closing is never failed: SQLite gives it no way to report that the
    // file stays open, and the descriptor must be released.
    wrapped_file *w = wrapped(f);
    return w->base_methods->xClose(w->inner());
}
int file_read(sqlite3_file *f, void *data, int amount, sqlite3_int64 offset) {
    if (fail_now("read")) return SQLITE_IOERR_READ;
    wrapped_file *w = wrapped(f);
    return w->base_methods->xRead(w->inner(), data, amount, offset);
}
int file_write(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
    if (fail_now("write")) return writes_fill_disk ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    wrapped_file *w = wrapped(f);
    return w->base_methods->xWrite(w->inner(), data, amount, offset);
}
int file_truncate(sqlite3_file *f, sqlite3_int64 size) {
    if (fail_now("truncate")) return SQLITE_IOERR_TRUNCATE;
    wrapped_file *w = wrapped(f);
    return w->base_methods->xTruncate(w->inner(), size);
}
int file_sync(sqlite3_file *f, int flags) {
    if (fail_now("sync")) return SQLITE_IOERR_FSYNC;
    wrapped_file *w = wrapped(f);
    return w->base_methods->xSync(w->inner(), flags);
}
int file_size(sqlite3_file *f, sqlite3_int64 *size) {
    if (fail_now("size")) return SQLITE_IOERR_FSTAT;
    wrapped_file *w = wrapped(f);
    return w->base_methods->xFileSize(w->inner(), size);
}
int file_lock(sqlite3_file *f, int level) {
    if (fail_now("lock")) return SQLITE_IOERR_LOCK;
    wrapped_file *w = wrapped(f);
    return w->base_methods->xLock(w->inner(), level);
}
int file_unlock(sqlite3_file *f, int level) {
    if (fail_now("unlock")) return SQLITE_IOERR_UNLOCK;
    wrapped_file *w = wrapped(f);
    return w->base_methods->xUnlock(w->inner(), level);
}
int file_check_reserved(sqlite3_file *f, int *out) {
    if (fail_now("check reserved lock")) return SQLITE_IOERR_CHECKRESERVEDLOCK;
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
    if (fail_now("open")) return SQLITE_CANTOPEN;
    int rc = base->xOpen(base, name, w->inner(), flags, out_flags);
    if (rc != SQLITE_OK) return rc;
    w->base_methods = w->inner()->pMethods;
    f->pMethods = &wrapped_methods;
    return SQLITE_OK;
}
int vfs_delete(sqlite3_vfs *, const char *name, int sync_dir) {
    if (fail_now("delete")) return SQLITE_IOERR_DELETE;
    return base->xDelete(base, name, sync_dir);
}
int vfs_access(sqlite3_vfs *, const char *name, int flags, int *out) {
    if (fail_now("access")) return SQLITE_IOERR_ACCESS;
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
    ASSERT_EQ(sqlite3_vfs_register(&wrapper, 0), SQLITE_OK);
}

void arm(int k, faults::mode how, bool disk_full) {
    writes_fill_disk = disk_full;
    file_faults.arm(k, how);
}

int disarm() { return file_faults.disarm(); }

bool fired() { return file_faults.fired(); }

bool count_operation(const char *name) { return file_faults.fail_now(name); }

const char *fired_operation() { return file_faults.fired_operation(); }

std::string integrity_of(const std::string &path) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::string error = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        return error;
    }
    sqlite3_stmt *check = nullptr;
    std::string result = "no result";
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW)
        result = reinterpret_cast<const char *>(sqlite3_column_text(check, 0));
    else
        result = sqlite3_errmsg(db);
    sqlite3_finalize(check);
    sqlite3_close(db);
    return result;
}

} // namespace fault_vfs
