// Opening, creating and listing tables on a database server.
#include "engine/server_store/server_store.h"

#include "engine/server_store/catalog.h"
#include "engine/server_store/connection_settings.h"
#include "engine/server_store/server_table.h"
#include "engine/server_store/table_names.h"
#include "engine/storage/table_def.h"

#include <sys/stat.h>

#include <cerrno>

namespace ostrin_engine::server {

namespace {
// Whether anything is at path on this machine (what it is, the local store
// says when it opens it).
bool local_entry_exists(const char *path) {
    struct stat status {};
    return ::stat(path, &status) == 0 || errno != ENOENT;
}

// Makes the table name on the server from the local file at path, which
// must hold an empty table of ours (the copy of the log template that
// makes a month), and opens it into table. A workstation that made it
// first makes this one open its table, which must have the same
// definition.
int32_t create_from_local_copy(table_store &local_files, session &db, const char *path, const std::string &name,
                               server_table &table) {
    ostrin_table_def local_def{};
    std::unique_ptr<stored_table> local;
    int32_t status = local_files.open(path, true, local_def, local);
    if (status != STATUS_OK) return status;
    uint32_t count = 0;
    status = check_table_def(local_def) == STATUS_OK ? local->count_records(count) : STATUS_NOT_A_TABLE;
    local_files.close(std::move(local));
    if (status != STATUS_OK) return status;
    if (count != 0) return STATUS_LOCAL_TABLE;
    status = server_create(db, name, local_def);
    if (status != STATUS_OK && status != STATUS_FILE_EXISTS) return status;
    status = server_open(db, name, table);
    if (status == STATUS_OK && !ostrin_same_table_def(&table.def, &local_def)) return STATUS_NOT_A_TABLE;
    return status;
}

} // namespace

int32_t server_store::open(const char *path, bool read_only, ostrin_table_def &def,
                           std::unique_ptr<stored_table> &table) {
    std::string name;
    int32_t status = server_table_name(path, name);
    if (status != STATUS_OK) return status;
    auto opened = std::make_unique<server_table>();
    opened->db = process_session(server_setting());
    status = server_open(*opened->db, name, *opened);
    // Only a write makes a table from the local copy: a read of a name the
    // server lacks finds nothing, whatever lies at the path here, so that a
    // site on a server never reads another's files for its own.
    if (status == STATUS_FILE_NOT_FOUND && !read_only && local_entry_exists(path))
        status = create_from_local_copy(local_files_, *opened->db, path, name, *opened);
    if (status != STATUS_OK) return status;
    def = opened->def;
    table = std::move(opened);
    return STATUS_OK;
}

int32_t server_store::create(const char *path, const ostrin_table_def &def) {
    std::string name;
    int32_t status = server_table_name(path, name);
    if (status != STATUS_OK) return status;
    return server_create(*process_session(server_setting()), name, def);
}

int32_t server_store::list(const char *directory, std::vector<std::string> &names) {
    std::string prefix;
    int32_t status = server_folder_prefix(directory, prefix);
    if (status != STATUS_OK) return status;
    return server_list(*process_session(server_setting()), prefix, names);
}

int32_t server_store::begin_batch() {
    std::shared_ptr<session> db = process_session(server_setting());
    int32_t status = db->begin_batch();
    if (status == STATUS_OK) batch_ = std::move(db);
    return status;
}

int32_t server_store::commit_batch() {
    std::shared_ptr<session> db = std::move(batch_);
    return db ? db->commit_batch() : STATUS_OK;
}

void server_store::abandon_batch() noexcept {
    std::shared_ptr<session> db = std::move(batch_);
    if (db) db->abandon_batch();
}

} // namespace ostrin_engine::server
