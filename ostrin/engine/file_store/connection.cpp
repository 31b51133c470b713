// Opening and configuring SQLite connections to table files.
#include "engine/file_store/connection.h"

#include "engine/file_store/schema.h"
#include "engine/os/os.h"
#include "engine/storage/never_destroyed.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ostrin_engine {

namespace {
// The VFS chosen with ostrin_set_vfs; never destroyed (see never_destroyed.h).
struct chosen_vfs {
    std::mutex mutex;
    std::string name;                 // guarded by mutex; empty: SQLite's default VFS
    std::atomic<bool> chosen{false};  // name is not empty, for a look without the mutex
};
never_destroyed<chosen_vfs> vfs_choice;

// Reads a big-endian 32-bit number from a file header.
uint32_t header_u32(const unsigned char *at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

// Where SQLite keeps the file change counter in the header.
constexpr unsigned CHANGE_COUNTER_OFFSET = 24;

// The main file of db as SQLite holds it open; null if SQLite cannot say.
sqlite3_file *main_file(sqlite3 *db) {
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return nullptr;
    return file;
}

// Checks the first 100 bytes of the main file through SQLite's own file
// handle, before SQLite reads the file itself: an empty or short file, one
// that is not SQLite, one whose journal is neither the rollback journal nor
// the write-ahead log, or one without our stamp is not one of our tables.
// known_size is the file's size when the caller has it from the system
// (-1: asked of SQLite's handle). The header read is left in header (100
// bytes).
int32_t check_file_header(sqlite3 *db, int64_t known_size, unsigned char *header) {
    sqlite3_file *file = main_file(db);
    if (!file) return STATUS_STORAGE_FAULT;
    sqlite3_int64 size = known_size;
    if (size < 0) {
        int rc = file->pMethods->xFileSize(file, &size);
        if (rc != SQLITE_OK) return status_from_sqlite(rc);
    }
    if (size < 512) return STATUS_NOT_A_TABLE;
    int rc = file->pMethods->xRead(file, header, FILE_HEADER_SIZE, 0);
    if (rc != SQLITE_OK) return status_from_sqlite(rc);
    if (std::memcmp(header, "SQLite format 3", 16) != 0) return STATUS_NOT_A_TABLE;
    // The read and write versions: 1 for a rollback journal, 2 for the
    // write-ahead log, the same in both.
    if (header[18] != header[19] || (header[18] != 1 && header[18] != 2)) return STATUS_NOT_A_TABLE;
    if (header_u32(header + 68) != uint32_t(TABLE_APPLICATION_ID)) return STATUS_NOT_A_TABLE;
    return STATUS_OK;
}
// A file moves to the write-ahead log in a commit of its own, made durable
// before its log gets its first frame, so a file whose header still says
// rollback journal has no log with frames. One that does lie beside it is
// another file's of the same name, left behind (a table removed without its
// log, a month made anew where one was deleted): SQLite would read its
// frames into this file. The header is read again before the verdict, in
// case another process moved the file to the log since the first read.
int32_t refuse_foreign_log(sqlite3 *db, const char *path, unsigned char *header) {
    file_identity log;
    if (!os::identify_file((std::string(path) + "-wal").c_str(), log) || log.size == 0) return STATUS_OK;
    int32_t status = read_file_header(db, header);
    if (status != STATUS_OK) return status;
    return header_in_write_ahead_log_mode(header) ? STATUS_OK : STATUS_FOREIGN_LOG;
}
} // namespace

uint32_t header_change_counter(const unsigned char *header) { return header_u32(header + CHANGE_COUNTER_OFFSET); }

bool header_in_write_ahead_log_mode(const unsigned char *header) { return header[18] == 2; }

int32_t read_file_header(sqlite3 *db, unsigned char *header) {
    sqlite3_file *file = main_file(db);
    if (!file) return STATUS_STORAGE_FAULT;
    return status_from_sqlite(file->pMethods->xRead(file, header, FILE_HEADER_SIZE, 0));
}

int32_t status_from_sqlite(int rc) {
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return STATUS_OK;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return STATUS_BUSY;
    case SQLITE_NOMEM: return STATUS_NO_MEMORY;
    case SQLITE_READONLY: return STATUS_READ_ONLY;
    case SQLITE_IOERR: return rc == SQLITE_IOERR_NOMEM ? STATUS_NO_MEMORY : STATUS_IO_ERROR;
    case SQLITE_CORRUPT: return STATUS_DAMAGED;
    case SQLITE_NOTADB: return STATUS_NOT_A_TABLE;
    case SQLITE_FULL: return STATUS_DISK_FULL;
    case SQLITE_CANTOPEN: return STATUS_IO_ERROR;
    case SQLITE_PERM:
    case SQLITE_AUTH: return STATUS_PERMISSION_DENIED;
    case SQLITE_CONSTRAINT: return rc == SQLITE_CONSTRAINT_UNIQUE ? STATUS_DUPLICATE_KEY : STATUS_DAMAGED;
    case SQLITE_SCHEMA:
    case SQLITE_ERROR: return STATUS_NOT_A_TABLE;
    default: return STATUS_STORAGE_FAULT;
    }
}

int32_t status_from_statement(int rc) {
    return (rc & 0xff) == SQLITE_ERROR ? STATUS_STATEMENT_REFUSED : status_from_sqlite(rc);
}

int32_t status_of_failure(sqlite3 *db, int32_t status) {
    if (status != STATUS_IO_ERROR || !db) return status;
    return os::open_error_status(sqlite3_system_errno(db)) == STATUS_TOO_MANY_FILES ? STATUS_TOO_MANY_FILES : status;
}

bool default_vfs_in_use() { return !vfs_choice->chosen.load(std::memory_order_acquire); }

std::string current_vfs_name() {
    std::lock_guard<std::mutex> guard(vfs_choice->mutex);
    return vfs_choice->name;
}

int32_t run_sql(sqlite3 *db, const char *sql) {
    return status_of_failure(db, status_from_sqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr)));
}

int32_t configure_connection(sqlite3 *db, const file_settings &settings) {
    sqlite3_extended_result_codes(db, 1);
    int ignored = 0;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, &ignored);
    // No value the engine stores comes near this; a file claiming longer
    // blobs is refused rather than allocated for.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_busy_timeout(db, settings.busy_timeout_ms);
    // No memory-mapped I/O (a file truncated by another program would fault
    // the process), set on the file itself rather than by a statement; it is
    // SQLite's default unless a host chose another for its process.
    sqlite3_int64 no_mapping = 0;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_MMAP_SIZE, &no_mapping);
    // A page cache of 8 MiB (SQLite's default is 2 MiB): a walk in an order
    // other than the records' own (groups by description) visits table pages
    // at random, and with the default it read most of them from the file
    // again on every walk of 10,000 groups.
    // The journal is the file's own: a table is made with the rollback
    // journal and moves to the write-ahead log at its first write
    // (file_writes.cpp). Under the log, synchronous=FULL syncs it at every
    // commit, which is then durable; nothing checkpoints it but the engine,
    // under the table's write lock (write_lock.h): SQLite's automatic
    // checkpoints are off (the engine's commit hook takes their place) and
    // so is the checkpoint SQLite makes when the last connection closes,
    // which leaves the log and its index beside the table (so that a reader
    // in a folder it may not write still reads the table). The log is cut
    // back to LOG_SIZE_LIMIT when it starts again from the beginning.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &ignored);
    sqlite3_wal_autocheckpoint(db, 0);
    return run_sql(db, settings.relaxed_sync ? "PRAGMA cache_size=-8192; PRAGMA cell_size_check=ON; "
                                               "PRAGMA journal_size_limit=4194304; PRAGMA synchronous=NORMAL"
                                             : "PRAGMA cache_size=-8192; PRAGMA cell_size_check=ON; "
                                               "PRAGMA journal_size_limit=4194304; PRAGMA synchronous=FULL");
}

int32_t open_table_connection(const char *path, bool read_only, const file_settings &settings, int64_t known_size,
                              connection &db, unsigned char *header) {
    db.reset();
    std::string vfs = current_vfs_name();
    int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX |
                SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_PRIVATECACHE;
    sqlite3 *handle = nullptr;
    const std::string sqlite_path = os::sqlite_path(path);
    int rc = sqlite3_open_v2(sqlite_path.c_str(), &handle, flags, vfs.empty() ? nullptr : vfs.c_str());
    // SQLite's open for reading and writing falls back to reading only when
    // the system refuses the first: also when the file was missing then and
    // another process put it in place (a month it made) before the second.
    // Asked again, a file that is writable now is opened for writing.
    if (rc == SQLITE_OK && !read_only && sqlite3_db_readonly(handle, "main") == 1) {
        sqlite3_close(handle);
        handle = nullptr;
        rc = sqlite3_open_v2(sqlite_path.c_str(), &handle, flags, vfs.empty() ? nullptr : vfs.c_str());
    }
    connection opened(handle); // closed on every failure below
    if (rc != SQLITE_OK) {
        int32_t status = status_from_sqlite(rc);
        if (handle && (rc & 0xff) == SQLITE_CANTOPEN) {
            const int32_t cause = os::open_error_status(sqlite3_system_errno(handle));
            if (cause != STATUS_OK)
                status = cause;
            else if (os::path_missing(path))
                status = STATUS_FILE_NOT_FOUND; // a VFS that does not pass the system's error on
        }
        return status;
    }
    unsigned char ignored_header[FILE_HEADER_SIZE];
    unsigned char *checked = header ? header : ignored_header;
    int32_t status = check_file_header(handle, known_size, checked);
    if (status == STATUS_OK && !header_in_write_ahead_log_mode(checked)) status = refuse_foreign_log(handle, path, checked);
    if (status == STATUS_OK) status = configure_connection(handle, settings);
    if (status != STATUS_OK) return status;
    db = std::move(opened);
    return STATUS_OK;
}

} // namespace ostrin_engine

// Chooses the VFS of later opens and creates.
extern "C" int32_t OSTRIN_CALL ostrin_set_vfs(const char *name) {
    if (name && !sqlite3_vfs_find(name)) return STATUS_BAD_ARGUMENT;
    std::lock_guard<std::mutex> guard(ostrin_engine::vfs_choice->mutex);
    ostrin_engine::vfs_choice->name = name ? name : "";
    ostrin_engine::vfs_choice->chosen.store(!ostrin_engine::vfs_choice->name.empty(), std::memory_order_release);
    return STATUS_OK;
}
