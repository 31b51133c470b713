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
#include "engine/file_store/file_batch.h"
#include "engine/file_store/file_table.h"
#include "engine/file_store/idle_connections.h"
#include "engine/file_store/snapshot_reaper.h"
#include "engine/os/os.h"

#include <new>
#include <string>

namespace ostrin_engine {

namespace {
// The identity of the table's write-ahead log beside it (an empty one when
// there is none), which a commit to the log changes where it leaves the
// file itself as it was.
file_identity log_identity(const char *path) {
    file_identity log;
    if (!os::identify_file((std::string(path) + "-wal").c_str(), log)) log = file_identity();
    return log;
}

// The definition of the table file open on db, from the cache when the file
// is the one checked before (identified: it was the same file, by identity,
// before and after the open, and so was its log), otherwise read and checked
// in one read transaction, and remembered when nothing touched the file or
// its log meanwhile.
int32_t checked_definition(sqlite3 *db, const char *path, bool identified, const file_identity &before,
                           const file_identity &log_before, const unsigned char *header, ostrin_table_def &def) {
    if (identified && find_checked_definition(before, log_before, header, def)) return STATUS_OK;
    int32_t status = run_sql(db, "BEGIN");
    if (status == STATUS_OK) {
        status = load_definition(db, def);
        int32_t end = run_sql(db, "COMMIT");
        if (status == STATUS_OK) status = end;
    }
    file_identity after;
    if (status == STATUS_OK && identified && os::identify_file(path, after) && after == before &&
        log_identity(path) == log_before)
        remember_checked_definition(after, log_before, header, def);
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
    // An open that the system refused for want of descriptors lets the
    // tables kept idle go, and is tried once more.
    int32_t open(const char *path, bool read_only, ostrin_table_def &def,
                 std::unique_ptr<stored_table> &table) override {
        int32_t status = open_once(path, read_only, def, table);
        if (status == STATUS_TOO_MANY_FILES) {
            let_go_of_idle_tables();
            status = open_once(path, read_only, def, table);
        }
        return status;
    }

  private:
    int32_t open_once(const char *path, bool read_only, ostrin_table_def &def, std::unique_ptr<stored_table> &table) {
        // A table of the open batch that the engine closed: its writes are
        // the batch's, and it is the only open that may write it now.
        if (std::unique_ptr<file_table> batched = take_from_file_batch(path, read_only)) {
            def = batched->definition();
            table = std::move(batched);
            return STATUS_OK;
        }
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
        const file_identity log_before = identified ? log_identity(path) : file_identity();
        unsigned char header[FILE_HEADER_SIZE];
        connection db;
        int32_t status =
            open_table_connection(path, read_only, settings, identified ? int64_t(before.size) : -1, db, header);
        if (status != STATUS_OK) return status;
        identified = identified && os::identify_file(path, after) && after == before;
        status = checked_definition(db.get(), path, identified, before, log_before, header, def);
        if (status != STATUS_OK) return status;
        file_origin origin;
        origin.path = path;
        origin.read_only = read_only;
        origin.relaxed_sync = settings.relaxed_sync;
        origin.idle_limit = settings.idle_connections;
        origin.busy_timeout_ms = settings.busy_timeout_ms;
        origin.identified = identified;
        origin.identity = before;
        origin.write_ahead_log = header_in_write_ahead_log_mode(header);
        std::unique_ptr<file_table> opened(new (std::nothrow) file_table(std::move(db), def, std::move(origin)));
        if (!opened) return STATUS_NO_MEMORY;
        status = opened->note_opened();
        if (status != STATUS_OK) return status;
        table = std::move(opened);
        return STATUS_OK;
    }

  public:

    int32_t create(const char *path, const ostrin_table_def &def) override { return create_table_file(path, def); }

    // Every table of this store is a file_table. Its commits are
    // checkpointed into its file before it is kept idle or closed: a table
    // the engine has closed is whole in its file, which may be copied or
    // moved by itself. A process ending with the snapshot reaper stopped in
    // the middle of its work leaves the table as it is (reaper_ended_in_work).
    void close(std::unique_ptr<stored_table> table) noexcept override {
        std::unique_ptr<file_table> closed(static_cast<file_table *>(table.release()));
        if (reaper_ended_in_work()) {
            static_cast<void>(closed.release());
            return;
        }
        if (closed->in_batch()) {
            keep_for_file_batch(std::move(closed));
            return;
        }
        closed->settle();
        keep_idle(std::move(closed));
    }

    int32_t list(const char *directory, std::vector<std::string> &names) override {
        return os::list_folder(directory, names);
    }

    void forget_snapshots() noexcept override { advance_file_commit_epoch(); }

    int32_t begin_batch() override { return begin_file_batch(); }
    int32_t commit_batch() override { return commit_file_batch(); }
    void abandon_batch() noexcept override { abandon_file_batch(); }
};

sqlite_file_store store;
} // namespace

table_store &file_store() { return store; }

} // namespace ostrin_engine
