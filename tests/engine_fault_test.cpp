// The fault-injection seam: a VFS registered with SQLite and chosen with
// ostrin_set_vfs, which fails the k-th write, sync or truncate. An insert
// hit by the fault returns a status, the table reopens sound, and the record
// is there exactly when the insert succeeded.
#include "engine_test_support.h"

#include <sqlite3.h>

using namespace engine_test;

namespace {

sqlite3_vfs *base_vfs = nullptr;
sqlite3_vfs faulty_vfs;
int countdown = -1; // file operations left before the fault; -1: none

// A file of the faulty VFS: the base VFS's file follows this header.
struct faulty_file {
    sqlite3_file header;
    sqlite3_file *base() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};
sqlite3_io_methods faulty_methods;

bool fault_now() { return countdown >= 0 && countdown-- == 0; }

int faulty_write(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
    if (fault_now()) return SQLITE_IOERR_WRITE;
    sqlite3_file *b = reinterpret_cast<faulty_file *>(f)->base();
    return b->pMethods->xWrite(b, data, amount, offset);
}
int faulty_sync(sqlite3_file *f, int flags) {
    if (fault_now()) return SQLITE_IOERR_FSYNC;
    sqlite3_file *b = reinterpret_cast<faulty_file *>(f)->base();
    return b->pMethods->xSync(b, flags);
}
int faulty_truncate(sqlite3_file *f, sqlite3_int64 size) {
    if (fault_now()) return SQLITE_IOERR_TRUNCATE;
    sqlite3_file *b = reinterpret_cast<faulty_file *>(f)->base();
    return b->pMethods->xTruncate(b, size);
}

// Opens the base VFS's file and wraps its methods, passing every other one
// through. Built once, from the base file's method table.
int faulty_open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *out_flags) {
    faulty_file *file = reinterpret_cast<faulty_file *>(f);
    int rc = base_vfs->xOpen(base_vfs, name, file->base(), flags, out_flags);
    if (rc != SQLITE_OK) {
        f->pMethods = nullptr;
        return rc;
    }
    faulty_methods = *file->base()->pMethods;
    faulty_methods.iVersion = 2; // shared memory for the write-ahead log's index; no fetch
#define PASS(name, ...)                                                                                              \
    [](sqlite3_file *g, auto... args) {                                                                             \
        sqlite3_file *b = reinterpret_cast<faulty_file *>(g)->base();                                               \
        return b->pMethods->name(b, args...);                                                                       \
    }
    faulty_methods.xClose = [](sqlite3_file *g) {
        sqlite3_file *b = reinterpret_cast<faulty_file *>(g)->base();
        return b->pMethods->xClose(b);
    };
    faulty_methods.xRead = PASS(xRead);
    faulty_methods.xFileSize = PASS(xFileSize);
    faulty_methods.xLock = PASS(xLock);
    faulty_methods.xUnlock = PASS(xUnlock);
    faulty_methods.xCheckReservedLock = PASS(xCheckReservedLock);
    faulty_methods.xFileControl = PASS(xFileControl);
    faulty_methods.xSectorSize = PASS(xSectorSize);
    faulty_methods.xDeviceCharacteristics = PASS(xDeviceCharacteristics);
    faulty_methods.xShmMap = PASS(xShmMap);
    faulty_methods.xShmLock = PASS(xShmLock);
    faulty_methods.xShmBarrier = [](sqlite3_file *g) {
        sqlite3_file *b = reinterpret_cast<faulty_file *>(g)->base();
        b->pMethods->xShmBarrier(b);
    };
    faulty_methods.xShmUnmap = PASS(xShmUnmap);
#undef PASS
    faulty_methods.xWrite = faulty_write;
    faulty_methods.xSync = faulty_sync;
    faulty_methods.xTruncate = faulty_truncate;
    f->pMethods = &faulty_methods;
    return SQLITE_OK;
}

void register_faulty_vfs() {
    if (base_vfs) return;
    base_vfs = sqlite3_vfs_find(nullptr);
    faulty_vfs = *base_vfs;
    faulty_vfs.zName = "ostrin-test-faulty";
    faulty_vfs.szOsFile = int(sizeof(faulty_file)) + base_vfs->szOsFile;
    faulty_vfs.xOpen = faulty_open;
    faulty_vfs.pAppData = nullptr;
    faulty_vfs.pNext = nullptr;
    ASSERT_EQ(sqlite3_vfs_register(&faulty_vfs, 0), SQLITE_OK);
}

TEST(EngineFaults, UnknownVfsIsRefused) { EXPECT_EQ(ostrin_set_vfs("no-such-vfs"), STATUS_BAD_ARGUMENT); }

TEST(EngineFaults, InsertFailingAtEachFileOperationLeavesSoundTable) {
    register_faulty_vfs();
    ASSERT_EQ(ostrin_set_vfs("ostrin-test-faulty"), STATUS_OK);
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    create_test_table(path);
    uint32_t expected = 0;
    int failed = 0;
    for (int k = 0; k < 40; ++k) {
        table_handle table;
        ASSERT_EQ(table.open(path), STATUS_OK);
        countdown = k;
        char c[5];
        std::snprintf(c, sizeof c, "%04d", k);
        int32_t status = table.insert(make_record(0, 0, 0, c, uint16_t(k), ""));
        bool hit = countdown < 0;
        countdown = -1;
        if (status == STATUS_OK) ++expected;
        else {
            ++failed;
            EXPECT_TRUE(hit);
            EXPECT_TRUE(status == STATUS_IO_ERROR || status == STATUS_DISK_FULL) << status;
        }
        table.close();
        ASSERT_EQ(table.open(path), STATUS_OK) << k;
        EXPECT_EQ(table.count(), expected) << k;
        table.close();
        if (!hit) break; // the insert ran out of file operations to fail
    }
    EXPECT_GT(failed, 0);
    ASSERT_EQ(ostrin_set_vfs(nullptr), STATUS_OK);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt *check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
}

} // namespace
