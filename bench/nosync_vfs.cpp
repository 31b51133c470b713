// The memory run's VFS: a shim over the default VFS whose files pass every
// call on except xSync.
#include "nosync_vfs.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstring>

namespace bench {

namespace {
// Null until register_nosync_vfs has run. Every shim call below forwards through it, and its being
// set also marks the registration as done.
sqlite3_vfs *base_vfs = nullptr;
// Has static storage because SQLite keeps the pointer it is given at registration rather than a
// copy, so the object must outlive every connection that uses it.
sqlite3_vfs shim_vfs;

// An open file: our header, then the base VFS's file.
struct shim_file {
    // Must stay the first member: SQLite knows the file by a sqlite3_file pointer, and shim()
    // casts that same address back to shim_file.
    sqlite3_file header;        // pMethods points to methods below
    // Lies in the file's own allocation, so the pointer in header stays valid for as long as the
    // file is open.
    sqlite3_io_methods methods; // the base file's methods, xSync replaced
    sqlite3_file *base() { return reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(this) + base_offset()); }
    // Rounds the size up to a multiple of 16 so that the base file starts aligned: a size of 160
    // stays 160, and 168 would become 176. The same offset must be used in szOsFile, or the base
    // file would run past its memory.
    static size_t base_offset() { return (sizeof(shim_file) + 15) / 16 * 16; }
};

// Reports success without flushing, so SQLite carries on as if the data were on disk. A crash of
// the machine can therefore lose or tear what was written.
int skip_sync(sqlite3_file *, int) { return SQLITE_OK; }

// Each method of ours finds the base file and calls its method.
shim_file *shim(sqlite3_file *file) { return reinterpret_cast<shim_file *>(file); }
// Closes the base file and frees nothing, as the memory of both parts belongs to SQLite.
int shim_close(sqlite3_file *f) { return shim(f)->base()->pMethods->xClose(shim(f)->base()); }
int shim_read(sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return shim(f)->base()->pMethods->xRead(shim(f)->base(), b, n, o); }
int shim_write(sqlite3_file *f, const void *b, int n, sqlite3_int64 o) { return shim(f)->base()->pMethods->xWrite(shim(f)->base(), b, n, o); }
int shim_truncate(sqlite3_file *f, sqlite3_int64 s) { return shim(f)->base()->pMethods->xTruncate(shim(f)->base(), s); }
int shim_size(sqlite3_file *f, sqlite3_int64 *s) { return shim(f)->base()->pMethods->xFileSize(shim(f)->base(), s); }
int shim_lock(sqlite3_file *f, int l) { return shim(f)->base()->pMethods->xLock(shim(f)->base(), l); }
int shim_unlock(sqlite3_file *f, int l) { return shim(f)->base()->pMethods->xUnlock(shim(f)->base(), l); }
int shim_check(sqlite3_file *f, int *r) { return shim(f)->base()->pMethods->xCheckReservedLock(shim(f)->base(), r); }
int shim_control(sqlite3_file *f, int op, void *a) { return shim(f)->base()->pMethods->xFileControl(shim(f)->base(), op, a); }
int shim_sector(sqlite3_file *f) { return shim(f)->base()->pMethods->xSectorSize(shim(f)->base()); }
int shim_device(sqlite3_file *f) { return shim(f)->base()->pMethods->xDeviceCharacteristics(shim(f)->base()); }
// The four shared-memory calls serve the write-ahead log's index. They need a base file whose own
// method table has the version 2 members.
int shim_shm_map(sqlite3_file *f, int region, int size, int extend, void volatile **memory) {
    return shim(f)->base()->pMethods->xShmMap(shim(f)->base(), region, size, extend, memory);
}
int shim_shm_lock(sqlite3_file *f, int offset, int count, int flags) {
    return shim(f)->base()->pMethods->xShmLock(shim(f)->base(), offset, count, flags);
}
void shim_shm_barrier(sqlite3_file *f) { shim(f)->base()->pMethods->xShmBarrier(shim(f)->base()); }
int shim_shm_unmap(sqlite3_file *f, int remove) { return shim(f)->base()->pMethods->xShmUnmap(shim(f)->base(), remove); }

int shim_open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *out_flags) {
    shim_file *opened = shim(file);
    // Clears our part only. The null pMethods this leaves tells SQLite, if the open fails, that
    // there is no file to close.
    std::memset(opened, 0, sizeof *opened);
    // The base VFS gets itself as the first argument, not the shim, because its methods expect
    // their own object.
    int rc = base_vfs->xOpen(base_vfs, name, opened->base(), flags, out_flags);
    // The test is on pMethods and not on rc: a base file that set its methods must be closed even
    // after an error, so the shim is then completed and the error still returned.
    if (!opened->base()->pMethods) return rc;
    // The second version's methods: the write-ahead log's shared memory
    // passed on, no memory mapping of files.
    opened->methods = sqlite3_io_methods{2,           shim_close,     shim_read,        shim_write,     shim_truncate,
                                         skip_sync,   shim_size,      shim_lock,        shim_unlock,    shim_check,
                                         shim_control, shim_sector,   shim_device,      shim_shm_map,   shim_shm_lock,
                                         shim_shm_barrier, shim_shm_unmap, nullptr,     nullptr};
    opened->header.pMethods = &opened->methods;
    return rc;
}
// The directory flag is passed on unchanged; the shim leaves out xSync on open files and nothing
// else.
int shim_delete(sqlite3_vfs *, const char *name, int sync_dir) { return base_vfs->xDelete(base_vfs, name, sync_dir); }
int shim_access(sqlite3_vfs *, const char *name, int flags, int *result) { return base_vfs->xAccess(base_vfs, name, flags, result); }
int shim_full(sqlite3_vfs *, const char *name, int n, char *out) { return base_vfs->xFullPathname(base_vfs, name, n, out); }
int shim_random(sqlite3_vfs *, int n, char *out) { return base_vfs->xRandomness(base_vfs, n, out); }
int shim_sleep(sqlite3_vfs *, int us) { return base_vfs->xSleep(base_vfs, us); }
int shim_time(sqlite3_vfs *, double *now) { return base_vfs->xCurrentTime(base_vfs, now); }
int shim_error(sqlite3_vfs *, int n, char *out) { return base_vfs->xGetLastError(base_vfs, n, out); }
} // namespace

void register_nosync_vfs() {
    // A second pass would clear a structure SQLite already holds in its list of VFSes, cutting the
    // link to the next one.
    if (base_vfs) return;
    base_vfs = sqlite3_vfs_find(nullptr);
    std::memset(&shim_vfs, 0, sizeof shim_vfs);
    shim_vfs.iVersion = 1;
    // SQLite allocates this many bytes for a file, so it has to cover our part and the base's: an
    // offset of 160 and a base size of 120 give 280.
    shim_vfs.szOsFile = int(shim_file::base_offset()) + base_vfs->szOsFile;
    shim_vfs.mxPathname = base_vfs->mxPathname;
    shim_vfs.zName = NOSYNC_VFS_NAME;
    shim_vfs.xOpen = shim_open;
    shim_vfs.xDelete = shim_delete;
    shim_vfs.xAccess = shim_access;
    shim_vfs.xFullPathname = shim_full;
    shim_vfs.xRandomness = shim_random;
    shim_vfs.xSleep = shim_sleep;
    shim_vfs.xCurrentTime = shim_time;
    shim_vfs.xGetLastError = shim_error;
    // The 0 keeps the default VFS as it was, so a connection gets the shim by asking for its name.
    sqlite3_vfs_register(&shim_vfs, 0);
}

} // namespace bench
