// One table on a database server as the engine's table logic sees it: the
// stored_table of the server store, on the process's session.
#pragma once

#include "engine/server_store/server_store.h"
#include "engine/storage/storage.h"

#include <memory>

namespace ostrin_engine::server {

class server_stored_table final : public stored_table {
  public:
    explicit server_stored_table(std::shared_ptr<session> db) : db_(std::move(db)) {}

    // The table on the server, filled by server_open.
    server_table &table() { return table_; }
    session &db() { return *db_; }

    // A read is one round trip and one transaction of its own, ended before
    // begin_read returns; next_row hands out the rows it brought.
    int32_t begin_read(row_query query, int key_number, const uint8_t *value, int64_t after_id,
                       unsigned limit) override;
    int32_t next_row(stored_row &row) override;
    void end_read() noexcept override { rows_.clear(); }
    int32_t insert(uint8_t *record, int64_t &id) override { return server_insert(*db_, table_, record, id); }
    int32_t update(int64_t id, const uint8_t *record) override { return server_update(*db_, table_, id, record); }
    int32_t count_records(uint32_t &count) override { return server_count(*db_, table_, count); }
    int32_t end_stranded_write() override { return db_->end_stranded_transaction(); }

  private:
    std::shared_ptr<session> db_;
    server_table table_;
    row_set rows_;    // the rows of the read under way
    size_t next_ = 0; // the next of them to hand out
};

} // namespace ostrin_engine::server
