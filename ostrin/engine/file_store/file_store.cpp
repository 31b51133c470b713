// Opening, creating and closing table files. An open takes the table kept
// idle from a close of the same unchanged file (see idle_connections.h), or
// opens the file and checks it before it is trusted (its header, then its
// stored definition and schema), unless the same unchanged file was checked
// before (see definition_cache.h). A close keeps the table idle, if it may.
#include "engine/file_store/file_store.h"

#include "engine/file_store/connection.h"
#include "engine/file_store/create.h"
#include "engine/file_store/definition.h"
#include "engine/file_store/definition_cache.h"
#include "engine/file_store/file_table.h"
#include "engine/file_store/idle_connections.h"
#include "engine/os/os.h"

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
    if (status == STATUS_OK && identified && os::identify_file(path, after) && after == before)
        remember_checked_definition(after, header, def);
    return status;
}

class sqlite_file_store final : public table_store {
  public:
    // The file's identity before and after the open: when they agree, the
    // connection has the file now at path, and a definition checked before
    // for that same unchanged file can be taken as it is. Only through
    // SQLite's default VFS: a VFS chosen with ostrin_set_vfs (one that
    // injects faults) sees every read of every open, and no idle table is
    // taken for it.
    int32_t open(const char *path, bool read_only, ostrin_table_def &def,
                 std::unique_ptr<stored_table> &table) override {
        const file_settings settings = read_file_settings();
        file_identity before, after;
        bool identified = default_vfs_in_use() && os::identify_file(path, before);
        if (identified) {
            std::unique_ptr<file_table> idle = take_idle(path, read_only, settings, before);
            if (idle) {
                def = idle->definition();
                table = std::move(idle);
                return STATUS_OK;
            }
        }
        unsigned char header[FILE_HEADER_SIZE];
        connection db;
        int32_t status =
            open_table_connection(path, read_only, settings, identified ? int64_t(before.size) : -1, db, header);
        if (status != STATUS_OK) return status;
        identified = identified && os::identify_file(path, after) && after == before;
        status = checked_definition(db.get(), path, identified, before, header, def);
        if (status != STATUS_OK) return status;
        file_origin origin;
        origin.path = path;
        origin.read_only = read_only;
        origin.relaxed_sync = settings.relaxed_sync;
        origin.idle_limit = settings.idle_connections;
        origin.identified = identified;
        origin.identity = before;
        origin.change_counter = header_change_counter(header);
        table.reset(new (std::nothrow) file_table(std::move(db), def, std::move(origin)));
        return table ? STATUS_OK : STATUS_NO_MEMORY;
    }

    int32_t create(const char *path, const ostrin_table_def &def) override { return create_table_file(path, def); }

    // Every table of this store is a file_table.
    void close(std::unique_ptr<stored_table> table) noexcept override {
        keep_idle(std::unique_ptr<file_table>(static_cast<file_table *>(table.release())));
    }

    int32_t list(const char *directory, std::vector<std::string> &names) override {
        return os::list_folder(directory, names);
    }
};

sqlite_file_store store;
} // namespace

table_store &file_store() { return store; }

} // namespace ostrin_engine
