// The store of tables kept on a database server (OSTRIN_SERVER), as the
// engine's table logic uses it: where tables are, and how they are opened,
// created and listed. Each open table is a server_table (server_table.h).
#pragma once

#include "engine/server_store/session.h"
#include "engine/storage/storage.h"

#include <memory>

namespace ostrin_engine::server {

// Tables are named by their paths relative to the data directory
// (table_names.h) and kept on the process's session for OSTRIN_SERVER.
// Opening a name the server lacks looks at the local file at the path: an
// empty table of ours there (the library's copy of the log template, making
// a month) becomes a new table on the server with that file's definition,
// made at most once however many workstations try at the same moment; a
// table with records there is STATUS_LOCAL_TABLE (it is never replaced); no
// file there is STATUS_FILE_NOT_FOUND. A read-only open of a name the
// server lacks is STATUS_FILE_NOT_FOUND whatever lies at the path: a site
// on a server reads no file of this machine as its table. local_files is
// the store of this machine's files that those local copies are read
// through.
class server_store final : public table_store {
  public:
    explicit server_store(table_store &local_files) : local_files_(local_files) {}

    int32_t open(const char *path, bool read_only, ostrin_table_def &def,
                 std::unique_ptr<stored_table> &table) override;
    int32_t create(const char *path, const ostrin_table_def &def) override;
    int32_t list(const char *directory, std::vector<std::string> &names) override;

    // The write batch is one transaction of the process's session
    // (session::begin_batch): tables opened on it join it, whenever they
    // were opened.
    int32_t begin_batch() override;
    int32_t commit_batch() override;
    void abandon_batch() noexcept override;

  private:
    table_store &local_files_;
    std::shared_ptr<session> batch_; // the session whose batch is open
};

} // namespace ostrin_engine::server
