// The calls that the tests' wrapping VFSs pass on unchanged, and setting one
// up over the default VFS.
#include "reliability/wrapped_vfs.h"

namespace wrapped_vfs {

namespace {
// Builds a VFS layer over SQLite's default one. register_over_default copies the default's entry,
// open_inner opens the real file behind the wrapper's header, and methods_with joins a layer's own
// calls to the pass_ functions. Those hand on inner(), since the default's methods expect their
// own file structure.
int pass_close(sqlite3_file *f) { return of(f)->base_methods->xClose(of(f)->inner()); }
int pass_control(sqlite3_file *f, int op, void *arg) {
    return of(f)->base_methods->xFileControl(of(f)->inner(), op, arg);
}
int pass_sector_size(sqlite3_file *f) { return of(f)->base_methods->xSectorSize(of(f)->inner()); }
int pass_characteristics(sqlite3_file *f) { return of(f)->base_methods->xDeviceCharacteristics(of(f)->inner()); }
void pass_barrier(sqlite3_file *f) { of(f)->base_methods->xShmBarrier(of(f)->inner()); }
int pass_unmap(sqlite3_file *f, int remove) { return of(f)->base_methods->xShmUnmap(of(f)->inner(), remove); }
} // namespace

// The order is that of sqlite3_io_methods; the two nulls are xFetch and xUnfetch, which version 2
// lacks.
sqlite3_io_methods methods_with(const file_calls &calls) {
    return {2,          pass_close,     calls.read,       calls.write,          calls.truncate,
            calls.sync, calls.size,     calls.lock,       calls.unlock,         calls.check_reserved,
            pass_control, pass_sector_size, pass_characteristics, calls.shm_map, calls.shm_lock,
            pass_barrier, pass_unmap,   nullptr,          nullptr};
}

int open_inner(sqlite3_vfs *base, sqlite3_filename name, sqlite3_file *f, int flags, int *out_flags,
               const sqlite3_io_methods *methods) {
    // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the inner
    // file is open.
    f->pMethods = nullptr;
    int rc = base->xOpen(base, name, of(f)->inner(), flags, out_flags);
    if (rc != SQLITE_OK) return rc;
    of(f)->base_methods = of(f)->inner()->pMethods;
    of(f)->layer_file = -1;
    f->pMethods = methods;
    return SQLITE_OK;
}

sqlite3_vfs *register_over_default(sqlite3_vfs &vfs, const char *name, decltype(sqlite3_vfs::xOpen) open,
                                   decltype(sqlite3_vfs::xDelete) remove, decltype(sqlite3_vfs::xAccess) access) {
    sqlite3_vfs *base = sqlite3_vfs_find(nullptr);
    vfs = *base;
    vfs.zName = name;
    // SQLite allocates szOsFile bytes for each file, so this must cover the header and the
    // default's file after it.
    vfs.szOsFile = int(sizeof(file)) + base->szOsFile;
    vfs.xOpen = open;
    vfs.xDelete = remove;
    vfs.xAccess = access;
    vfs.pNext = nullptr;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? base : nullptr;
}

} // namespace wrapped_vfs
