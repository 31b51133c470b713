// Opening and creating table files. An open checks the file before it is
// trusted (its header, then its stored definition and schema), unless the
// same unchanged file was checked before (see definition_cache.h).
#include "engine/sqlite/file_store.h"

#include "engine/sqlite/connection.h"
#include "engine/sqlite/create.h"
#include "engine/sqlite/definition.h"
#include "engine/sqlite/definition_cache.h"
#include "engine/sqlite/file_listing.h"
#include "engine/sqlite/file_table.h"

#include <new>

namespace ostrin_engine {

namespace {
// The definition of the table file open on db, from the cache when the file
// is the one checked before (identified: it was the same file, by identity,
// before and after the open), otherwise read and checked in one read
// transaction, and remembered when nothing touched the file meanwhile.
int32_t checked_definition(sqlite3 *db, const char *path, bool identified, const file_identity &before,
                           const unsigned char *header, ostrin_table_def &def) {
    if (identified && find_checked_definition(before, header, def)) return STATUS_OK;
    int32_t status = run_sql(db, "BEGIN");
    if (status == STATUS_OK) {
        status = load_definition(db, def);
        int32_t end = run_sql(db, "COMMIT");
        if (status == STATUS_OK) status = end;
    }
    file_identity after;
    if (status == STATUS_OK && identified && identify_file(path, after) && after == before)
        remember_checked_definition(after, header, def);
    return status;
}

class sqlite_file_store final : public table_store {
  public:
    // The file's identity before and after the open: when they agree, the
    // connection has the file now at path, and a definition checked before
    // for that same unchanged file can be taken as it is. Only through
    // SQLite's default VFS: a VFS chosen with ostrin_set_vfs (one that
    // injects faults) sees every read of every open.
    int32_t open(const char *path, bool read_only, ostrin_table_def &def,
                 std::unique_ptr<stored_table> &table) override {
        file_identity before, after;
        bool identified = current_vfs_name().empty() && identify_file(path, before);
        unsigned char header[FILE_HEADER_BYTES];
        connection db;
        int32_t status = open_table_connection(path, read_only, db, header);
        if (status != STATUS_OK) return status;
        identified = identified && identify_file(path, after) && after == before;
        status = checked_definition(db.get(), path, identified, before, header, def);
        if (status != STATUS_OK) return status;
        table.reset(new (std::nothrow) file_table(std::move(db), def));
        return table ? STATUS_OK : STATUS_NO_MEMORY;
    }

    int32_t create(const char *path, const ostrin_table_def &def) override { return create_table_file(path, def); }

    int32_t list(const char *directory, std::vector<std::string> &names) override {
        return list_folder(directory, names);
    }
};

sqlite_file_store store;
} // namespace

table_store &file_store() { return store; }

} // namespace ostrin_engine
