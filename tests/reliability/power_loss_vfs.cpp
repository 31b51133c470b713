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
#include "reliability/wrapped_vfs.h"

namespace power_loss_vfs {

namespace {
sqlite3_vfs *base = nullptr;
sqlite3_vfs wrapper;

using open_directory_call = int (*)(const char *file, int *descriptor);
open_directory_call system_open_directory = nullptr;
std::vector<std::string> directory_syncs; // opened for a sync, not yet told

using wrapped_vfs::of;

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

// True when the change operation names may be made to f: counted when the
// model watches f, refused once the power has gone.
bool may_change(sqlite3_file *f, const char *operation) {
    if (of(f)->layer_file >= 0 && !power_loss::change(operation)) return false;
    return power_loss::powered();
}

int file_read(sqlite3_file *f, void *data, int amount, sqlite3_int64 offset) {
    if (!power_loss::powered()) return SQLITE_IOERR_READ;
    return of(f)->base_methods->xRead(of(f)->inner(), data, amount, offset);
}
int file_write(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
    if (!may_change(f, "SQLite write")) return SQLITE_IOERR_WRITE;
    int rc = of(f)->base_methods->xWrite(of(f)->inner(), data, amount, offset);
    if (rc == SQLITE_OK) power_loss::wrote(of(f)->layer_file, offset, data, size_t(amount));
    return rc;
}
int file_truncate(sqlite3_file *f, sqlite3_int64 size) {
    if (!may_change(f, "SQLite truncate")) return SQLITE_IOERR_TRUNCATE;
    int rc = of(f)->base_methods->xTruncate(of(f)->inner(), size);
    if (rc == SQLITE_OK) power_loss::truncated(of(f)->layer_file, size);
    return rc;
}
int file_sync(sqlite3_file *f, int flags) {
    if (!may_change(f, "SQLite sync")) return SQLITE_IOERR_FSYNC;
    int rc = of(f)->base_methods->xSync(of(f)->inner(), flags);
    if (rc == SQLITE_OK) power_loss::synced(of(f)->layer_file);
    tell_directory_syncs();
    return rc;
}
int file_size(sqlite3_file *f, sqlite3_int64 *size) {
    if (!power_loss::powered()) return SQLITE_IOERR_FSTAT;
    return of(f)->base_methods->xFileSize(of(f)->inner(), size);
}
int file_lock(sqlite3_file *f, int level) {
    if (!power_loss::powered()) return SQLITE_IOERR_LOCK;
    return of(f)->base_methods->xLock(of(f)->inner(), level);
}
int file_unlock(sqlite3_file *f, int level) {
    if (!power_loss::powered()) return SQLITE_IOERR_UNLOCK;
    return of(f)->base_methods->xUnlock(of(f)->inner(), level);
}
int file_check_reserved(sqlite3_file *f, int *out) {
    if (!power_loss::powered()) return SQLITE_IOERR_CHECKRESERVEDLOCK;
    return of(f)->base_methods->xCheckReservedLock(of(f)->inner(), out);
}

// The log's index in shared memory is not on the disk a restart finds (the
// first connection after it builds the index anew from the log): it is only
// refused once the power has gone.
int file_shm_map(sqlite3_file *f, int region, int size, int extend, void volatile **memory) {
    if (!power_loss::powered()) return SQLITE_IOERR_SHMMAP;
    return of(f)->base_methods->xShmMap(of(f)->inner(), region, size, extend, memory);
}
int file_shm_lock(sqlite3_file *f, int offset, int count, int flags) {
    // Dropping a lock never fails: the process that held it would otherwise keep it.
    if (!power_loss::powered() && !(flags & SQLITE_SHM_UNLOCK)) return SQLITE_IOERR_SHMLOCK;
    return of(f)->base_methods->xShmLock(of(f)->inner(), offset, count, flags);
}

const sqlite3_io_methods wrapped_methods =
    wrapped_vfs::methods_with({file_read, file_write, file_truncate, file_sync, file_size, file_lock, file_unlock,
                               file_check_reserved, file_shm_map, file_shm_lock});

int vfs_open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *out_flags) {
    f->pMethods = nullptr;
    if (!power_loss::powered()) return SQLITE_IOERR;
    // A file that the open creates is a new name in its directory.
    bool tracked = name && power_loss::modelled(name);
    bool creates = tracked && (flags & SQLITE_OPEN_CREATE) && !power_loss::exists(name);
    if (creates && !power_loss::change("SQLite create")) return SQLITE_IOERR;
    int rc = wrapped_vfs::open_inner(base, name, f, flags, out_flags, &wrapped_methods);
    if (rc == SQLITE_OK && tracked) of(f)->layer_file = power_loss::open_file(name, creates);
    return rc;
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
    sqlite3_vfs *system = sqlite3_vfs_find(nullptr);
    system_open_directory = reinterpret_cast<open_directory_call>(system->xGetSystemCall(system, "openDirectory"));
    ASSERT_NE(system_open_directory, nullptr) << "SQLite's default VFS has no openDirectory system call";
    ASSERT_EQ(system->xSetSystemCall(system, "openDirectory",
                                     reinterpret_cast<sqlite3_syscall_ptr>(watched_open_directory)),
              SQLITE_OK);
    base = wrapped_vfs::register_over_default(wrapper, NAME, vfs_open, vfs_delete, vfs_access);
    ASSERT_NE(base, nullptr);
}

} // namespace power_loss_vfs
