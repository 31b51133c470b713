// Writes of an open table file: each one write transaction under the
// table's write lock (write_lock.h), begun IMMEDIATE (so SQLite's own write
// lock is taken before anything is read) and committed before the call
// returns, or rolled back so that nothing of it stays. A table's first
// write moves its file from the rollback journal, which it was made with,
// to the write-ahead log, in which a commit costs one flush of the log. The
// engine checkpoints the log itself, always under the write lock: after a
// commit that grew it to CHECKPOINT_FRAMES, and when a table whose commits
// are still in it closes.
#include "engine/file_store/file_table.h"

#include "engine/file_store/file_batch.h"
#include "engine/file_store/idle_connections.h"
#include "engine/keys/key_codec.h"
#include "engine/os/os.h"
#include "engine/storage/unique_numbers.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace ostrin_engine {

namespace {
// Steps a statement that returns no rows once and resets it.
int32_t run_once(sqlite3_stmt *s) {
    statement_reset reset(s);
    int rc = sqlite3_step(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? STATUS_OK : status_from_statement(rc);
}

// How long a closing table waits for the write lock to checkpoint its
// commits: a close is not held up behind another process's long write
// (a batch), whose own close checkpoints the log in its turn.
constexpr int SETTLE_WAIT_MS = 100;

// Ends the write transaction should the work inside it throw (memory ran
// out), before the exception leaves the write.
class end_write_if_thrown {
  public:
    explicit end_write_if_thrown(int32_t (file_table::*end)(), file_table &table) : end_(end), table_(table) {}
    end_write_if_thrown(const end_write_if_thrown &) = delete;
    end_write_if_thrown &operator=(const end_write_if_thrown &) = delete;
    ~end_write_if_thrown() {
        if (armed_) (table_.*end_)();
    }
    void disarm() { armed_ = false; }

  private:
    int32_t (file_table::*end_)();
    file_table &table_;
    bool armed_ = true;
};
} // namespace

int file_table::on_commit(void *table, sqlite3 *, const char *, int frames) {
    static_cast<file_table *>(table)->log_frames_ = frames;
    return SQLITE_OK;
}

// Runs work (a callable returning a status) in one write transaction,
// committed when it returns STATUS_OK and rolled back otherwise; in the
// process's batch, when one is open.
template <typename Work> int32_t file_table::write(Work work) {
    std::lock_guard<std::mutex> guard(guard_);
    written_ = true;
    end_snapshot();
    if (in_batch_ || file_batch_open()) return write_in_batch(work);
    int32_t status = begin_write();
    if (status != STATUS_OK) return status;
    {
        end_write_if_thrown ender(&file_table::end_stranded_write_held, *this);
        status = work();
        ender.disarm();
    }
    return end_write(status);
}

// Runs work inside the batch's transaction of this table, begun (and the
// table joined to the batch) by its first write in the batch, under a
// savepoint: work that fails is rolled back to it, and the batch stands.
// A failure that took SQLite's transaction with it (a full disk, an I/O
// error) ends the batch as a whole. Called with guard_ held.
template <typename Work> int32_t file_table::write_in_batch(Work work) {
    int32_t status = file_batch_failure();
    if (status != STATUS_OK) return status;
    if (!in_batch_) {
        status = begin_write();
        if (status != STATUS_OK) return status;
        bool joined = false;
        try {
            joined = join_file_batch(this);
        } catch (const std::bad_alloc &) {
            end_write(STATUS_NO_MEMORY);
            throw;
        }
        if (!joined) { // the batch ended meanwhile: a write of its own
            end_write_if_thrown ender(&file_table::end_stranded_write_held, *this);
            status = work();
            ender.disarm();
            return end_write(status);
        }
        in_batch_ = true;
    }
    sqlite3_stmt *savepoint = nullptr;
    status = statements_.table_statement(table_query::savepoint, &savepoint);
    if (status == STATUS_OK) status = run_once(savepoint);
    if (status != STATUS_OK) return status;
    struct roll_back_if_thrown {
        file_table &table;
        bool armed = true;
        ~roll_back_if_thrown() {
            if (armed) table.roll_back_write_in_batch(STATUS_NO_MEMORY);
        }
    } guard{*this};
    status = work();
    guard.armed = false;
    if (status == STATUS_OK) {
        sqlite3_stmt *release = nullptr;
        status = statements_.table_statement(table_query::release_savepoint, &release);
        if (status == STATUS_OK) status = run_once(release);
    }
    if (status != STATUS_OK) roll_back_write_in_batch(status);
    return status;
}

// Rolls the batch's transaction back to the savepoint of the write that
// failed with status, and releases it. When SQLite had ended the
// transaction already, the batch has lost this table's writes: it fails as
// a whole with status.
void file_table::roll_back_write_in_batch(int32_t status) noexcept {
    sqlite3 *db = db_.get();
    if (!sqlite3_get_autocommit(db)) {
        sqlite3_stmt *rollback = nullptr, *release = nullptr;
        if (statements_.table_statement(table_query::rollback_to_savepoint, &rollback) == STATUS_OK) run_once(rollback);
        if (statements_.table_statement(table_query::release_savepoint, &release) == STATUS_OK) run_once(release);
    }
    if (sqlite3_get_autocommit(db)) {
        fail_file_batch(status);
        in_batch_ = false;
        lock_.release();
    }
}

int32_t file_table::end_batch(bool commit) noexcept {
    std::lock_guard<std::mutex> guard(guard_);
    if (!in_batch_) return commit ? STATUS_IO_ERROR : STATUS_OK;
    in_batch_ = false;
    try {
        const int32_t status = end_write(commit ? STATUS_OK : STATUS_NO_BATCH);
        return commit ? status : STATUS_OK;
    } catch (...) {
        end_stranded_write_held();
        return STATUS_NO_MEMORY;
    }
}

int32_t file_table::write_out_batch() noexcept {
    std::lock_guard<std::mutex> guard(guard_);
    if (!in_batch_) return STATUS_OK; // what ended its part is the batch's failure, or end_batch's
    const int rc = sqlite3_db_cacheflush(db_.get());
    return rc == SQLITE_OK ? STATUS_OK : status_from_sqlite(rc);
}

int32_t file_table::insert(uint8_t *record, int64_t &id) {
    return write([&] {
        int32_t status = STATUS_OK;
        if (def_.keys[0].assigns_unique) {
            const int64_t brought = unique_value(def_, record);
            status = brought == 0 ? number_record(record) : raise_high_unique(brought);
        }
        if (status != STATUS_OK) return status;
        uint8_t keys[OSTRIN_MAX_KEYS * OSTRIN_MAX_KEY_LENGTH];
        encode_record_keys(def_, record, keys);
        return insert_row(record, keys, id);
    });
}

int32_t file_table::update(int64_t id, const uint8_t *record) {
    uint8_t keys[OSTRIN_MAX_KEYS * OSTRIN_MAX_KEY_LENGTH];
    encode_record_keys(def_, record, keys);
    return write([&] {
        // Only the key columns whose values change are written: setting an
        // indexed column to its own value would still rewrite its index
        // entry.
        unsigned mask = 0;
        int32_t status = changed_keys(id, keys, mask);
        if (status == STATUS_OK && (mask & 1u) && def_.keys[0].assigns_unique)
            status = raise_high_unique(unique_value(def_, record));
        if (status != STATUS_OK) return status;
        return update_row(id, record, keys, mask);
    });
}

// A write-ahead log needs memory shared between the processes that use it,
// which a file system of a network does not give to the machines on it: a
// table there is not written (it may be read). Asked once per table.
int32_t file_table::refuse_network_file_system() {
    if (network_ < 0) {
        char kind[32] = {};
        network_ = os::calls.network_file_system(origin_.path.c_str(), kind, sizeof kind) == 1 ? 1 : 0;
    }
    return network_ == 1 ? STATUS_NETWORK_FILE_SYSTEM : STATUS_OK;
}

// Moves the file to the write-ahead log, if another process has not done
// so already. The move is one commit under the rollback journal, made with
// synchronous=EXTRA so that a power cut cannot bring its journal back and
// undo it under commits made to the log since. SQLite makes it as a read
// that turns into a write, which it refuses at once, without waiting, while
// another connection writes (two processes moving the file at once): it is
// asked again, until the busy timeout. Then a read, which has SQLite open
// the log (so that its file is there to be locked).
int32_t file_table::start_write_ahead_log() {
    sqlite3 *db = db_.get();
    int32_t status = run_sql(db, origin_.relaxed_sync ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=EXTRA");
    if (status != STATUS_OK) return status;
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(origin_.busy_timeout_ms);
    unsigned wait_us = 100;
    for (;;) {
        statement pragma;
        int rc = pragma.prepare_once(db, "PRAGMA journal_mode=WAL");
        if (rc == SQLITE_OK) rc = sqlite3_step(pragma.get());
        if (rc == SQLITE_ROW) {
            const char *mode = reinterpret_cast<const char *>(sqlite3_column_text(pragma.get(), 0));
            write_ahead_log_ = mode && std::strcmp(mode, "wal") == 0;
            status = write_ahead_log_ ? STATUS_OK : STATUS_STORAGE_FAULT;
            break;
        }
        status = status_from_statement(rc);
        if (status != STATUS_BUSY || clock::now() >= deadline) break;
        os::calls.sleep_for(wait_us);
        wait_us = wait_us < 10000 ? wait_us * 2 : wait_us;
    }
    int32_t restored = run_sql(db, origin_.relaxed_sync ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
    if (status == STATUS_OK) status = restored;
    // The move itself counts as a change in SQLite's data version, which
    // tells other connections' commits: it is this table's own.
    int64_t version = 0;
    if (status == STATUS_OK) status = read_data_version(version);
    if (status == STATUS_OK && opened_data_version_ >= 0) opened_data_version_ = version;
    return status;
}

// Takes the write lock on the log. A log file that is not there (the file
// was moved to the log by another process and not read here since, or a
// hot journal took it back to the rollback journal as this table opened)
// is made by moving the file to the log again, which reads it.
int32_t file_table::take_write_lock(int timeout_ms) {
    if (log_path_.empty()) return STATUS_STORAGE_FAULT;
    int32_t status = lock_.take(log_path_.c_str(), timeout_ms);
    if (status == STATUS_TOO_MANY_FILES) {
        let_go_of_idle_tables(); // their descriptors, for the lock's
        status = lock_.take(log_path_.c_str(), timeout_ms);
    }
    if (status == STATUS_FILE_NOT_FOUND) {
        status = start_write_ahead_log();
        if (status == STATUS_OK) status = lock_.take(log_path_.c_str(), timeout_ms);
        if (status == STATUS_FILE_NOT_FOUND) status = STATUS_IO_ERROR; // the log was removed under the table
    }
    return status;
}

// Checkpoints the log as mode says, without waiting for readers (a reader
// keeps the part of the log it reads). Called with the write lock held.
// True when every frame of the log is in the file now (and, for TRUNCATE,
// the log is empty).
bool file_table::checkpoint(int mode) noexcept {
    sqlite3 *db = db_.get();
    sqlite3_busy_timeout(db, 0);
    int in_log = -1, copied = -1;
    int rc = sqlite3_wal_checkpoint_v2(db, "main", mode, &in_log, &copied);
    sqlite3_busy_timeout(db, origin_.busy_timeout_ms);
    if (rc != SQLITE_OK || in_log != copied) return false;
    commits_in_log_ = false;
    if (mode == SQLITE_CHECKPOINT_TRUNCATE) log_frames_ = 0;
    return true;
}

// Takes away the frames a failed commit may have left at the log's end,
// which the log's index does not count and a later recovery of the log
// (once every connection has closed) would take for a commit: by a
// checkpoint that empties the log, or, when a reader holds the log, by a
// commit that changes nothing, whose frames take their place. Called with
// no transaction under way; takes and gives back the write lock.
int32_t file_table::clear_failed_commit() {
    if (!failed_commit_in_log_) return STATUS_OK;
    int32_t status = take_write_lock(origin_.busy_timeout_ms);
    if (status != STATUS_OK) return status;
    if (checkpoint(SQLITE_CHECKPOINT_TRUNCATE)) {
        failed_commit_in_log_ = false;
    } else {
        sqlite3 *db = db_.get();
        status = run_sql(db, "BEGIN IMMEDIATE; UPDATE ostrin_table SET high_unique = high_unique; COMMIT");
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (status == STATUS_OK) failed_commit_in_log_ = false;
    }
    lock_.release();
    return status;
}

void file_table::settle() noexcept {
    std::lock_guard<std::mutex> guard(guard_);
    // A table with nothing to checkpoint keeps its snapshot (see note_kept).
    if (!failed_commit_in_log_ && !commits_in_log_) return;
    end_snapshot();
    if (in_batch_ || !sqlite3_get_autocommit(db_.get())) return;
    if (failed_commit_in_log_) {
        try {
            clear_failed_commit();
        } catch (...) {
            // What a failed commit left stays: as after a crash.
        }
    }
    if (!commits_in_log_) return;
    const int wait = origin_.busy_timeout_ms < SETTLE_WAIT_MS ? origin_.busy_timeout_ms : SETTLE_WAIT_MS;
    if (lock_.take(log_path_.c_str(), wait) != STATUS_OK) return;
    checkpoint(SQLITE_CHECKPOINT_TRUNCATE);
    lock_.release();
}

// Refuses a write where the log cannot be shared, moves the file to the log,
// takes the write lock and begins the transaction. On failure nothing is
// held.
int32_t file_table::begin_write() {
    int32_t status = refuse_network_file_system();
    if (status == STATUS_OK && !write_ahead_log_) status = start_write_ahead_log();
    if (status == STATUS_OK) status = take_write_lock(origin_.busy_timeout_ms);
    if (status != STATUS_OK) return status;
    sqlite3_stmt *begin = nullptr;
    status = statements_.table_statement(table_query::begin, &begin);
    if (status == STATUS_OK) status = run_once(begin);
    if (status != STATUS_OK) lock_.release();
    return status;
}

// Commits when status is STATUS_OK, otherwise rolls back; a failed commit is
// rolled back too. A commit that grew the log to CHECKPOINT_FRAMES is
// followed by a checkpoint. A failed commit may have left frames at the
// log's end that its index does not count, which a later recovery of the
// log (after every connection closed) would take for a commit: a checkpoint
// that truncates the log takes them away when no reader holds it. Returns
// the final status; the write lock is given back.
int32_t file_table::end_write(int32_t status) {
    sqlite3 *db = db_.get();
    bool commit_failed = false;
    if (status == STATUS_OK) {
        sqlite3_stmt *commit = nullptr;
        status = statements_.table_statement(table_query::commit, &commit);
        if (status == STATUS_OK) {
            status = run_once(commit);
            commit_failed = status != STATUS_OK;
        }
    }
    if (!sqlite3_get_autocommit(db)) {
        sqlite3_stmt *rollback = nullptr;
        if (statements_.table_statement(table_query::rollback, &rollback) == STATUS_OK) run_once(rollback);
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (status == STATUS_OK) {
        commits_in_log_ = true;
        advance_file_commit_epoch();
        if (log_frames_ >= CHECKPOINT_FRAMES) checkpoint(SQLITE_CHECKPOINT_PASSIVE);
    }
    if (sqlite3_get_autocommit(db)) lock_.release();
    if (commit_failed && sqlite3_get_autocommit(db)) {
        // Cleared now if the disk lets it, else before the table's next
        // operation (end_stranded_write).
        failed_commit_in_log_ = true;
        clear_failed_commit();
    }
    return status;
}

int32_t file_table::end_stranded_write() {
    std::lock_guard<std::mutex> guard(guard_);
    return end_stranded_write_held();
}

// Ends a transaction a failed write left, and then clears what a failed
// commit may have left in the log.
int32_t file_table::end_stranded_write_held() {
    sqlite3 *db = db_.get();
    if (in_batch_) return STATUS_OK; // its failed write was rolled back to its savepoint
    if (!sqlite3_get_autocommit(db)) {
        int rc = sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!sqlite3_get_autocommit(db)) return status_from_sqlite(rc == SQLITE_OK ? SQLITE_NOMEM : rc);
    }
    lock_.release();
    return clear_failed_commit();
}

// Gives record the next unique number above the high-water mark, and
// raises the mark to it.
int32_t file_table::number_record(uint8_t *record) {
    int64_t high = 0;
    int32_t status = read_integer(table_query::read_high, high);
    uint32_t number = 0;
    if (status == STATUS_OK) status = next_unique(high, number);
    if (status != STATUS_OK) return status;
    set_unique_value(def_, record, number);
    return write_high_unique(int64_t(number));
}

// Raises the high-water mark to a unique number being stored, so that no
// later insert takes it.
int32_t file_table::raise_high_unique(int64_t value) {
    int64_t high = 0;
    int32_t status = read_integer(table_query::read_high, high);
    if (status != STATUS_OK || mark_for(value) <= high) return status;
    return write_high_unique(mark_for(value));
}

int32_t file_table::write_high_unique(int64_t high) {
    sqlite3_stmt *s = nullptr;
    int32_t status = statements_.table_statement(table_query::write_high, &s);
    if (status != STATUS_OK) return status;
    sqlite3_bind_int64(s, 1, high);
    return run_once(s);
}

int32_t file_table::insert_row(const uint8_t *record, const uint8_t *keys, int64_t &id) {
    sqlite3_stmt *s = nullptr;
    int32_t status = statements_.insert_statement(&s);
    if (status != STATUS_OK) return status;
    sqlite3_bind_blob(s, 1, record, def_.record_length, SQLITE_STATIC);
    for (unsigned k = 0; k < def_.key_count; ++k) {
        sqlite3_bind_blob(s, int(k + 2), keys, int(key_lengths_[k]), SQLITE_STATIC);
        keys += key_lengths_[k];
    }
    status = run_once(s);
    id = sqlite3_last_insert_rowid(db_.get());
    return status;
}

int32_t file_table::changed_keys(int64_t id, const uint8_t *keys, unsigned &mask) {
    sqlite3_stmt *s = nullptr;
    int32_t status = statements_.table_statement(table_query::read_keys, &s);
    if (status != STATUS_OK) return status;
    statement_reset reset(s);
    sqlite3_bind_int64(s, 1, id);
    int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? STATUS_NO_CURRENT_RECORD : status_from_statement(rc);
    mask = 0;
    for (unsigned k = 0; k < def_.key_count; ++k) {
        const void *stored = sqlite3_column_blob(s, int(k));
        if (unsigned(sqlite3_column_bytes(s, int(k))) != key_lengths_[k] || !stored ||
            std::memcmp(stored, keys, key_lengths_[k]) != 0)
            mask |= 1u << k;
        keys += key_lengths_[k];
    }
    return STATUS_OK;
}

int32_t file_table::update_row(int64_t id, const uint8_t *record, const uint8_t *keys, unsigned mask) {
    sqlite3_stmt *s = nullptr;
    int32_t status = statements_.update_statement(mask, &s);
    if (status != STATUS_OK) return status;
    sqlite3_bind_blob(s, 1, record, def_.record_length, SQLITE_STATIC);
    int parameter = 2;
    for (unsigned k = 0; k < def_.key_count; ++k) {
        if (mask & (1u << k)) sqlite3_bind_blob(s, parameter++, keys, int(key_lengths_[k]), SQLITE_STATIC);
        keys += key_lengths_[k];
    }
    sqlite3_bind_int64(s, parameter, id);
    return run_once(s);
}

} // namespace ostrin_engine
