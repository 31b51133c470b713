// Writes of an open table file: each one write transaction, begun IMMEDIATE
// (so the write lock is taken, or waited for, before anything is read) and
// committed before the call returns, or rolled back so that nothing of it
// stays.
#include "engine/file_store/file_table.h"
#include "engine/os/os.h"

#include "engine/keys/key_codec.h"
#include "engine/storage/unique_numbers.h"

#include <cstring>

namespace ostrin_engine {

namespace {
// Steps a statement that returns no rows once and resets it.
int32_t run_once(sqlite3_stmt *s) {
    statement_reset reset(s);
    int rc = sqlite3_step(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? STATUS_OK : status_from_statement(rc);
}

// The file change counter, read from the main file itself without
// allocating; false when it cannot be read.
bool read_change_counter(sqlite3 *db, uint32_t &counter) {
    unsigned char header[FILE_HEADER_SIZE];
    if (read_file_header(db, header) != STATUS_OK) return false;
    counter = header_change_counter(header);
    return true;
}

// Ends the write transaction should the work inside it throw (memory ran
// out), before the exception leaves the write.
class end_write_if_thrown {
  public:
    explicit end_write_if_thrown(file_table &table) : table_(table) {}
    end_write_if_thrown(const end_write_if_thrown &) = delete;
    end_write_if_thrown &operator=(const end_write_if_thrown &) = delete;
    ~end_write_if_thrown() {
        if (armed_) table_.end_stranded_write();
    }
    void disarm() { armed_ = false; }

  private:
    file_table &table_;
    bool armed_ = true;
};
} // namespace

// Runs work (a callable returning a status) in one write transaction,
// committed when it returns STATUS_OK and rolled back otherwise.
template <typename Work> int32_t file_table::write(Work work) {
    int32_t status = begin_write();
    if (status == STATUS_OK) {
        end_write_if_thrown guard(*this);
        status = work();
        guard.disarm();
    }
    return end_write(status);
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

// Whether a commit that reported an error took place all the same. A commit
// in rollback-journal mode ends by deleting the journal, and it moves the
// change counter: so it did when the transaction is over, no journal is left
// beside the file (a journal left behind is rolled back by the next reader)
// and the counter differs from its value when the write began. Allocates
// nothing, so it answers also when memory has run out; any doubt is "no".
bool file_table::committed_despite_error() {
    sqlite3 *db = db_.get();
    if (!change_counter_known_ || !sqlite3_get_autocommit(db)) return false;
    sqlite3_vfs *vfs = nullptr;
    const char *journal = sqlite3_filename_journal(sqlite3_db_filename(db, "main"));
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || !vfs || !journal)
        return false;
    int journal_exists = 1;
    if (vfs->xAccess(vfs, journal, SQLITE_ACCESS_EXISTS, &journal_exists) != SQLITE_OK || journal_exists) return false;
    uint32_t counter = 0;
    return read_change_counter(db, counter) && counter != change_counter_at_begin_;
}

// Notes what a commit of this table left in the file: the change counter
// one on from where the write began, and the file's identity now (a write
// by another connection in between shows in the counter at its next write,
// or at a check of the file against both).
void file_table::note_own_commit() {
    own_change_counter_ = change_counter_at_begin_ + 1;
    if (!origin_.identified) return;
    file_identity now;
    if (os::identify_file(origin_.path.c_str(), now) && now.same_file(origin_.identity))
        own_identity_ = now;
    else
        changed_by_others_ = true;
}

// Begins the write transaction and notes the change counter, which no other
// connection can move while this one holds the write lock (and which tells
// whether another moved it since this table's last look).
int32_t file_table::begin_write() {
    sqlite3_stmt *begin = nullptr;
    int32_t status = statements_.table_statement(table_query::begin, &begin);
    if (status == STATUS_OK) status = run_once(begin);
    change_counter_known_ = status == STATUS_OK && read_change_counter(db_.get(), change_counter_at_begin_);
    if (status == STATUS_OK && (!change_counter_known_ || change_counter_at_begin_ != own_change_counter_))
        changed_by_others_ = true;
    return status;
}

// Commits when status is STATUS_OK, otherwise rolls back; a failed commit is
// rolled back too, unless it took place all the same. Returns the final
// status.
int32_t file_table::end_write(int32_t status) {
    sqlite3 *db = db_.get();
    if (status == STATUS_OK) {
        sqlite3_stmt *commit = nullptr;
        status = statements_.table_statement(table_query::commit, &commit);
        if (status == STATUS_OK) {
            int rc;
            {
                statement_reset reset(commit);
                rc = sqlite3_step(commit);
            }
            // A failure past the commit point leaves the write in the file:
            // the caller is told it succeeded. Failing to drop the lock is
            // such a failure by its nature (the journal is gone before the
            // unlock; the connection retries it at its next transaction);
            // any other is checked against the file.
            if (rc == SQLITE_IOERR_UNLOCK && sqlite3_get_autocommit(db)) rc = SQLITE_DONE;
            status = rc == SQLITE_DONE ? STATUS_OK : status_from_statement(rc);
            if (status != STATUS_OK && committed_despite_error()) status = STATUS_OK;
            if (status == STATUS_OK) note_own_commit();
        }
    }
    if (!sqlite3_get_autocommit(db)) {
        sqlite3_stmt *rollback = nullptr;
        if (statements_.table_statement(table_query::rollback, &rollback) == STATUS_OK) run_once(rollback);
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return status;
}

int32_t file_table::end_stranded_write() {
    sqlite3 *db = db_.get();
    if (sqlite3_get_autocommit(db)) return STATUS_OK;
    int rc = sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (sqlite3_get_autocommit(db)) return STATUS_OK;
    return status_from_sqlite(rc == SQLITE_OK ? SQLITE_NOMEM : rc);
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
