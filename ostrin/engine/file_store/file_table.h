// One open table file: the stored_table of the file store, on its own SQLite
// connection with its statements.
#pragma once

#include "engine/file_store/connection.h"
#include "engine/os/file_identity.h"
#include "engine/file_store/table_statements.h"
#include "engine/storage/storage.h"

namespace ostrin_engine {

// Where and how a file_table was opened.
struct file_origin {
    std::string path; // as given to the open
    bool read_only = false;
    bool relaxed_sync = false; // opened with synchronous=NORMAL (OSTRIN_SYNC)
    unsigned idle_limit = 0;   // how many closed tables may be kept idle, as read at the open
    bool identified = false;   // the file's identity is known (through SQLite's default VFS only)
    file_identity identity;    // the file the connection has open, as it was at the open
    uint32_t change_counter = 0; // the file's change counter at the open
};

class file_table final : public stored_table {
  public:
    // Takes db, opened and checked for a table of definition def, from origin.
    file_table(connection db, const ostrin_table_def &def, file_origin origin);

    const ostrin_table_def &definition() const { return def_; }
    const file_origin &origin() const { return origin_; }
    void set_idle_limit(unsigned limit) { origin_.idle_limit = limit; }
    sqlite3 *db() const { return db_.get(); }
    // True when nothing is under way on the connection: no read, no
    // statement stepped and not reset, no transaction (so no lock).
    bool idle() const;
    // True when the file at the path is the one this table has open, and
    // nothing but this table has changed it since the open (so what the
    // open checked still holds): now, its identity from the system, is the
    // one the open saw or the last of this table's commits left, and the
    // change counter in header (its first bytes as read now) is the one the
    // open found, moved only by this table's own commits.
    bool unchanged_but_by_itself(const file_identity &now, const unsigned char *header) const;
    // False once this table has seen another connection's write (or could
    // not tell): it is then never taken as unchanged.
    bool seen_only_own_changes() const { return !changed_by_others_; }

    int32_t begin_read(row_query query, int key_number, const uint8_t *value, int64_t after_id,
                       unsigned limit) override;
    int32_t next_row(stored_row &row) override;
    void end_read() noexcept override;
    int32_t insert(uint8_t *record, int64_t &id) override;
    int32_t update(int64_t id, const uint8_t *record) override;
    int32_t count_records(uint32_t &count) override;
    int32_t end_stranded_write() override;

  private:
    int32_t begin_statement(key_query query, int key_number, const uint8_t *value, int64_t after_id,
                            unsigned limit);
    int32_t read_integer(table_query query, int64_t &value);

    // The steps of a write, each inside the transaction that write() runs.
    template <typename Work> int32_t write(Work work);
    int32_t begin_write();
    int32_t end_write(int32_t status);
    void note_own_commit();
    bool committed_despite_error();
    int32_t number_record(uint8_t *record);
    int32_t raise_high_unique(int64_t value);
    int32_t write_high_unique(int64_t high);
    int32_t insert_row(const uint8_t *record, const uint8_t *keys, int64_t &id);
    int32_t changed_keys(int64_t id, const uint8_t *keys, unsigned &mask);
    int32_t update_row(int64_t id, const uint8_t *record, const uint8_t *keys, unsigned mask);

    // Declared first, so that it is closed after the statements are
    // finalised.
    connection db_;
    ostrin_table_def def_;
    file_origin origin_;
    unsigned key_lengths_[OSTRIN_MAX_KEYS] = {};
    table_statements statements_;

    // The read under way: its statement, the key it reads on, and for the
    // rows after a record on a key with duplicates, the value to go on from
    // once the equal ones are done and the rows still wanted.
    sqlite3_stmt *reading_ = nullptr;
    int reading_key_ = 0;
    const uint8_t *greater_than_ = nullptr;
    unsigned rows_left_ = 0;

    uint32_t change_counter_at_begin_ = 0; // of the file, when the write under way began
    bool change_counter_known_ = false;    // whether it could be read
    // The file's change counter as this table left it (read at the open,
    // moved by each of its commits), and whether a write began on a counter
    // other than that one (another connection wrote) or an unknown one.
    uint32_t own_change_counter_ = 0;
    bool changed_by_others_ = false;
    // The file's identity as the open saw it or the last commit left it.
    file_identity own_identity_;
};

} // namespace ostrin_engine
