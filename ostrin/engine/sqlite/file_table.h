// One open table file: the stored_table of the file store, on its own SQLite
// connection with its statements.
#pragma once

#include "engine/sqlite/connection.h"
#include "engine/sqlite/table_statements.h"
#include "engine/storage.h"

namespace ostrin_engine {

class file_table final : public stored_table {
  public:
    // Takes db, opened and checked for a table of definition def.
    file_table(connection db, const ostrin_table_def &def);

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
};

} // namespace ostrin_engine
