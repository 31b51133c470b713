// The fault-injecting VFS: a thin wrapper over SQLite's default VFS whose
// every fallible call first asks the shared countdown whether to fail.
#include "reliability/fault_vfs.h"

#include <gtest/gtest.h>

#include "reliability/wrapped_vfs.h"

namespace fault_vfs {

namespace {
// Every file call follows the same path: it asks the shared countdown first and, unless that call
// is to fail, passes it on to the default VFS with its result unchanged. An injected failure
// returns before the default VFS is reached, so the real file and its locks stay as they were.
// install must run before a database is opened through the wrapper, because base is null until
// then; arm then starts a count, and disarm ends it.
sqlite3_vfs *base = nullptr;
// Static because SQLite keeps a pointer to a registered VFS, not a copy.
sqlite3_vfs wrapper;

// One count spans all open files, so k follows the overall order of calls, not the calls on one
// file.
faults::countdown file_faults;
bool writes_fill_disk = false;

using wrapped_vfs::of;

bool fail_now(const char *name) { return file_faults.fail_now(name); }

int file_read(sqlite3_file *f, void *data, int amount, sqlite3_int64 offset) {
    if (fail_now("read")) return SQLITE_IOERR_READ;
    return of(f)->base_methods->xRead(of(f)->inner(), data, amount, offset);
}
int file_write(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
    if (fail_now("write")) return writes_fill_disk ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    return of(f)->base_methods->xWrite(of(f)->inner(), data, amount, offset);
}
int file_truncate(sqlite3_file *f, sqlite3_int64 size) {
    if (fail_now("truncate")) return SQLITE_IOERR_TRUNCATE;
    return of(f)->base_methods->xTruncate(of(f)->inner(), size);
}
int file_sync(sqlite3_file *f, int flags) {
    if (fail_now("sync")) return SQLITE_IOERR_FSYNC;
    return of(f)->base_methods->xSync(of(f)->inner(), flags);
}
int file_size(sqlite3_file *f, sqlite3_int64 *size) {
    if (fail_now("size")) return SQLITE_IOERR_FSTAT;
    return of(f)->base_methods->xFileSize(of(f)->inner(), size);
}
int file_lock(sqlite3_file *f, int level) {
    if (fail_now("lock")) return SQLITE_IOERR_LOCK;
    return of(f)->base_methods->xLock(of(f)->inner(), level);
}
int file_unlock(sqlite3_file *f, int level) {
    if (fail_now("unlock")) return SQLITE_IOERR_UNLOCK;
    return of(f)->base_methods->xUnlock(of(f)->inner(), level);
}
int file_check_reserved(sqlite3_file *f, int *out) {
    if (fail_now("check reserved lock")) return SQLITE_IOERR_CHECKRESERVEDLOCK;
    return of(f)->base_methods->xCheckReservedLock(of(f)->inner(), out);
}

int file_shm_map(sqlite3_file *f, int region, int size, int extend, void volatile **memory) {
    if (fail_now("shm map")) return SQLITE_IOERR_SHMMAP;
    return of(f)->base_methods->xShmMap(of(f)->inner(), region, size, extend, memory);
}
// Taking a lock may fail; dropping one never does (as with the system's
// locks), or the connection would keep it.
int file_shm_lock(sqlite3_file *f, int offset, int count, int flags) {
    // The flag is tested first, so a release does not use up a step of the countdown either.
    if (!(flags & SQLITE_SHM_UNLOCK) && fail_now("shm lock")) return SQLITE_IOERR_SHMLOCK;
    return of(f)->base_methods->xShmLock(of(f)->inner(), offset, count, flags);
}

const sqlite3_io_methods wrapped_methods =
    wrapped_vfs::methods_with({file_read, file_write, file_truncate, file_sync, file_size, file_lock, file_unlock,
                               file_check_reserved, file_shm_map, file_shm_lock});

int vfs_open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *out_flags) {
    // SQLite calls xClose after a failed open if pMethods is set, so it must be null before the
    // injected failure returns.
    f->pMethods = nullptr;
    if (fail_now("open")) return SQLITE_CANTOPEN;
    return wrapped_vfs::open_inner(base, name, f, flags, out_flags, &wrapped_methods);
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
    // A second call returns here, leaving base and the registration as they are.
    if (base) return;
    base = wrapped_vfs::register_over_default(wrapper, NAME, vfs_open, vfs_delete, vfs_access);
    ASSERT_NE(base, nullptr);
}

// With k = 3, two operations pass and the third fails; the fourth passes under one_shot and fails
// under lasting.
void arm(int k, faults::mode how, bool disk_full) {
    writes_fill_disk = disk_full;
    file_faults.arm(k, how);
}

// fired and fired_operation keep their answers after this, until the next arm.
int disarm() { return file_faults.disarm(); }

bool fired() { return file_faults.fired(); }

// The countdown stores the pointer, not the text, so name must outlive the armed round, as a
// string literal does.
bool count_operation(const char *name) { return file_faults.fail_now(name); }

const char *fired_operation() { return file_faults.fired_operation(); }

std::string integrity_of(const std::string &path) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; its message is copied before
        // the close that frees it.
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
    // The statement goes first, since sqlite3_close refuses a connection with unfinalized
    // statements; finalizing null after a failed prepare does nothing.
    sqlite3_finalize(check);
    sqlite3_close(db);
    return result;
}

} // namespace fault_vfs
