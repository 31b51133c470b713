// Reads of an open table file, and the snapshot they share. A read is one
// statement stepped once per row (two one after the other for the rows
// after a record on a key with duplicates: the rest of the equal values,
// then the greater ones), reset when the read ends. The read transaction it
// runs in is the table's snapshot, which the reads of up to SNAPSHOT_MS
// share: they see one state of the table, and pay for one transaction
// (taking and dropping the read lock, the look at the log's index or for a
// hot journal) instead of one each. A snapshot ends at the first read after
// SNAPSHOT_MS, at a write or a close, after any read that failed, when this
// process commits to a table file through another connection, and, when no
// call comes, by the snapshot reaper (snapshot_reaper.h), so that a host
// that stops calling holds nothing. Only tables under the write-ahead log
// have snapshots: there a reader never keeps a writer waiting. A table
// still under the rollback journal (one not written since it was made)
// reads each read in a transaction of its own.
#include "engine/file_store/file_table.h"

#include "engine/file_store/snapshot_reaper.h"
#include "engine/keys/key_codec.h"
#include "engine/os/os.h"
#include "engine/storage/coarse_clock.h"

#include <atomic>
#include <cstring>

namespace ostrin_engine {

namespace {
std::atomic<uint64_t> commit_epoch{1};
} // namespace

uint64_t file_commit_epoch() { return commit_epoch.load(std::memory_order_acquire); }
void advance_file_commit_epoch() { commit_epoch.fetch_add(1, std::memory_order_acq_rel); }

file_table::file_table(connection db, const ostrin_table_def &def, file_origin origin)
    : db_(std::move(db)), def_(def), origin_(std::move(origin)), statements_(db_.get(), def_) {
    for (unsigned k = 0; k < def_.key_count; ++k) key_lengths_[k] = unsigned(key_value_length(def_.keys[k]));
    write_ahead_log_ = origin_.write_ahead_log;
    const char *log = sqlite3_filename_wal(sqlite3_db_filename(db_.get(), "main"));
    if (log) log_path_ = log;
    sqlite3_wal_hook(db_.get(), on_commit, this);
}

file_table::~file_table() {
    forget_snapshot(this);
    std::lock_guard<std::mutex> guard(guard_);
    end_snapshot();
}

void file_table::set_busy_timeout(int timeout_ms) {
    origin_.busy_timeout_ms = timeout_ms;
    sqlite3_busy_timeout(db_.get(), timeout_ms);
}

bool file_table::idle() const {
    sqlite3 *db = db_.get();
    // A snapshot's transaction is the only one an idle table may be in.
    if (reading_ || (!snapshot_ && !sqlite3_get_autocommit(db))) return false;
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        if (sqlite3_stmt_busy(s)) return false;
    return true;
}

int32_t file_table::read_data_version(int64_t &version) {
    sqlite3_stmt *s = nullptr;
    int32_t status = statements_.table_statement(table_query::data_version, &s);
    if (status != STATUS_OK) return status;
    statement_reset reset(s);
    int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) return status_of_failure(db_.get(), status_from_statement(rc));
    version = sqlite3_column_int64(s, 0);
    return STATUS_OK;
}

// A read, which also has SQLite settle what the file is (a hot journal
// rolled back, the log opened), after which the journal it uses is the one
// the table's reads and writes go by: the header read before SQLite opened
// the file may have said otherwise.
int32_t file_table::note_opened() {
    std::lock_guard<std::mutex> guard(guard_);
    int64_t version = -1;
    const int32_t status = read_data_version(version);
    if (status == STATUS_TOO_MANY_FILES) return status;
    if (status != STATUS_OK) version = -1;
    opened_data_version_ = origin_.identified ? version : -1;
    statement pragma;
    if (version >= 0 && pragma.prepare_once(db_.get(), "PRAGMA journal_mode") == SQLITE_OK &&
        sqlite3_step(pragma.get()) == SQLITE_ROW) {
        const char *mode = reinterpret_cast<const char *>(sqlite3_column_text(pragma.get(), 0));
        write_ahead_log_ = mode && std::strcmp(mode, "wal") == 0;
    }
    return STATUS_OK;
}

// The table keeps its snapshot while it is idle: an open that takes it again
// within SNAPSHOT_MS reads on in it (as the reads of an open table would),
// and the snapshot reaper ends it otherwise. A table this connection never
// wrote is still the file it identified at its open (SQLite changes the
// file itself only when it writes or checkpoints it, under the log), so it
// is not identified again.
bool file_table::note_kept() {
    std::lock_guard<std::mutex> guard(guard_);
    kept_data_version_ = -1;
    int64_t version = 0;
    const bool known = opened_data_version_ >= 0 && (snapshot_ || use_snapshot() == STATUS_OK) &&
                       read_data_version(version) == STATUS_OK;
    if (!known || version != opened_data_version_ || !origin_.identified) {
        end_snapshot();
        return false;
    }
    if (!written_) {
        kept_identity_ = origin_.identity;
    } else if (!os::identify_file(origin_.path.c_str(), kept_identity_) || !kept_identity_.same_file(origin_.identity)) {
        end_snapshot();
        return false;
    }
    kept_data_version_ = version;
    if (!idle()) {
        end_snapshot();
        return false;
    }
    return true;
}

bool file_table::unchanged_since_kept(const file_identity &now) {
    std::lock_guard<std::mutex> guard(guard_);
    if (kept_data_version_ < 0 || now != kept_identity_) {
        end_snapshot();
        return false;
    }
    // The snapshot the table was kept in, if it may still be read, is the
    // state it was kept in.
    if (snapshot_ && !sqlite3_get_autocommit(db_.get()) && coarse_clock_ms() - snapshot_since_ms_ < SNAPSHOT_MS &&
        snapshot_epoch_ == file_commit_epoch()) {
        opened_data_version_ = kept_data_version_;
        return true;
    }
    int64_t version = 0;
    if (use_snapshot() != STATUS_OK || read_data_version(version) != STATUS_OK) {
        end_snapshot();
        return false;
    }
    opened_data_version_ = version;
    return version == kept_data_version_;
}

// Begins the snapshot unless one is open that may still be read: one younger
// than SNAPSHOT_MS, begun after this process's last commit to a table file
// through another connection, whose transaction SQLite has not ended (as it
// does after some failures). A table under the rollback journal has none:
// each read is a transaction of its own, which holds the file's shared lock
// for as long as the read lasts only. (Its lock, held across calls, would
// also keep writers of another process out, and a child of fork would
// inherit it in SQLite's books.)
int32_t file_table::use_snapshot() {
    if (!write_ahead_log_) return STATUS_OK;
    if (snapshot_) {
        if (sqlite3_get_autocommit(db_.get()))
            snapshot_ = false;
        else if (coarse_clock_ms() - snapshot_since_ms_ >= SNAPSHOT_MS || snapshot_epoch_ != file_commit_epoch())
            end_snapshot();
        else
            return STATUS_OK;
    }
    if (!sqlite3_get_autocommit(db_.get())) return STATUS_OK; // a write's transaction, which reads see
    sqlite3_stmt *begin = nullptr;
    int32_t status = statements_.table_statement(table_query::begin_read, &begin);
    if (status != STATUS_OK) return status;
    {
        statement_reset reset(begin);
        int rc = sqlite3_step(begin);
        if (rc != SQLITE_DONE) return status_from_statement(rc);
    }
    snapshot_ = true;
    snapshot_since_ms_ = coarse_clock_ms();
    snapshot_epoch_ = file_commit_epoch();
    watch_snapshot(this);
    return STATUS_OK;
}

void file_table::end_snapshot() noexcept {
    if (!snapshot_) return;
    snapshot_ = false;
    sqlite3 *db = db_.get();
    if (sqlite3_get_autocommit(db)) return;
    sqlite3_stmt *commit = nullptr;
    if (statements_.table_statement(table_query::commit, &commit) == STATUS_OK) {
        statement_reset reset(commit);
        sqlite3_step(commit);
    }
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool file_table::end_snapshot_if_old(uint64_t now_ms) noexcept {
    std::unique_lock<std::mutex> guard(guard_, std::try_to_lock);
    if (!guard.owns_lock()) return false;
    if (!snapshot_) return true;
    if (reading_ || now_ms - snapshot_since_ms_ < SNAPSHOT_MS) return false;
    end_snapshot();
    return true;
}

// Binds query's parameters (the value, the id, the row limit, as it takes
// them) and makes it the read under way.
int32_t file_table::begin_statement(key_query query, int key_number, const uint8_t *value, int64_t after_id,
                                    unsigned limit) {
    sqlite3_stmt *s = nullptr;
    int32_t status = statements_.key_statement(query, key_number, &s);
    if (status != STATUS_OK) return status;
    int parameter = 1;
    if (query != key_query::first)
        sqlite3_bind_blob(s, parameter++, value, int(key_lengths_[key_number]), SQLITE_STATIC);
    if (query == key_query::next_equal) sqlite3_bind_int64(s, parameter++, after_id);
    if (query != key_query::equal) sqlite3_bind_int(s, parameter, int(limit));
    reading_ = s;
    reading_key_ = key_number;
    rows_left_ = limit;
    return STATUS_OK;
}

// The rows after a record on a key with duplicates take two statements: one
// seeking (k, id) would seek on k only and then filter row by row through
// every equal value.
int32_t file_table::begin_read(row_query query, int key_number, const uint8_t *value, int64_t after_id,
                               unsigned limit) {
    std::lock_guard<std::mutex> guard(guard_);
    greater_than_ = nullptr;
    int32_t status = use_snapshot();
    if (status != STATUS_OK) return status;
    switch (query) {
    case row_query::equal: status = begin_statement(key_query::equal, key_number, value, 0, 1); break;
    case row_query::at_least: status = begin_statement(key_query::at_least, key_number, value, 0, limit); break;
    case row_query::first: status = begin_statement(key_query::first, key_number, nullptr, 0, limit); break;
    case row_query::after:
        if (!def_.keys[key_number].duplicates) {
            status = begin_statement(key_query::next_greater, key_number, value, 0, limit);
        } else {
            greater_than_ = value;
            status = begin_statement(key_query::next_equal, key_number, value, after_id, limit);
        }
        break;
    default: status = STATUS_STORAGE_FAULT;
    }
    if (status != STATUS_OK) end_snapshot();
    return status;
}

// Each column is fetched once as a value, whose type, size and bytes are
// then read without further calls on the statement. A failure ends the
// snapshot with the read (end_read), so that the next read starts afresh.
int32_t file_table::next_row(stored_row &row) {
    if (rows_left_ == 0) return STATUS_END_OF_TABLE;
    int rc = sqlite3_step(reading_);
    if (rc == SQLITE_DONE && greater_than_) {
        // The equal values are done: the greater ones follow, in the same
        // snapshot.
        const uint8_t *value = greater_than_;
        const unsigned left = rows_left_;
        sqlite3_reset(reading_);
        sqlite3_clear_bindings(reading_);
        greater_than_ = nullptr;
        int32_t status = begin_statement(key_query::next_greater, reading_key_, value, 0, left);
        if (status != STATUS_OK) {
            reading_ = nullptr;
            failed_read_ = true;
            return status;
        }
        rc = sqlite3_step(reading_);
    }
    if (rc == SQLITE_DONE) return STATUS_END_OF_TABLE;
    if (rc != SQLITE_ROW) {
        failed_read_ = true;
        return status_from_statement(rc);
    }
    sqlite3_value *record = sqlite3_column_value(reading_, 1), *key = sqlite3_column_value(reading_, 2);
    if (sqlite3_value_type(record) != SQLITE_BLOB || sqlite3_value_type(key) != SQLITE_BLOB) return STATUS_DAMAGED;
    if (unsigned(sqlite3_value_bytes(record)) != def_.record_length ||
        unsigned(sqlite3_value_bytes(key)) != key_lengths_[reading_key_])
        return STATUS_DAMAGED;
    row.id = sqlite3_column_int64(reading_, 0);
    row.record = static_cast<const uint8_t *>(sqlite3_value_blob(record));
    row.key = static_cast<const uint8_t *>(sqlite3_value_blob(key));
    --rows_left_;
    return STATUS_OK;
}

void file_table::end_read() noexcept {
    std::lock_guard<std::mutex> guard(guard_);
    if (reading_) {
        statement_reset reset(reading_);
        reading_ = nullptr;
    }
    greater_than_ = nullptr;
    if (failed_read_) {
        failed_read_ = false;
        end_snapshot();
    }
}

int32_t file_table::count_records(uint32_t &count) {
    std::lock_guard<std::mutex> guard(guard_);
    int32_t status = use_snapshot();
    int64_t rows = 0;
    if (status == STATUS_OK) status = read_integer(table_query::count, rows);
    if (status == STATUS_OK)
        count = uint32_t(rows);
    else
        end_snapshot();
    return status;
}

// Runs query, which gives one row of one integer, into value.
// STATUS_DAMAGED when it gives no row or not an integer.
int32_t file_table::read_integer(table_query query, int64_t &value) {
    sqlite3_stmt *s = nullptr;
    int32_t status = statements_.table_statement(query, &s);
    if (status != STATUS_OK) return status;
    statement_reset reset(s);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW && sqlite3_column_type(s, 0) == SQLITE_INTEGER) {
        value = sqlite3_column_int64(s, 0);
        return STATUS_OK;
    }
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? STATUS_DAMAGED : status_from_statement(rc);
}

} // namespace ostrin_engine
