// Making a new, empty table file from a definition. The file is built
// completely under a temporary name beside the target and then given its
// name in a way that fails if that name exists (os::publish_file): a table
// file never appears half made, and an existing file is never overwritten.
#include "engine/file_store/create.h"

#include "engine/file_store/connection.h"
#include "engine/file_store/schema.h"
#include "engine/file_store/statement.h"
#include "engine/os/os.h"
#include "engine/storage/table_def.h"

#include <atomic>
#include <new>
#include <string>

namespace ostrin_engine {

namespace {
std::atomic<unsigned> temporary_counter{0};

// Binds integers to ?1.. and runs sql (constant) once.
int32_t insert_row(sqlite3 *db, const char *sql, std::initializer_list<sqlite3_int64> values,
                   const char *text = nullptr) {
    statement insert;
    int rc = insert.prepare_once(db, sql);
    if (rc != SQLITE_OK) return status_from_sqlite(rc);
    int parameter = 1;
    for (sqlite3_int64 value : values) sqlite3_bind_int64(insert.get(), parameter++, value);
    if (text) sqlite3_bind_text(insert.get(), parameter, text, -1, SQLITE_STATIC);
    rc = sqlite3_step(insert.get());
    return rc == SQLITE_DONE ? STATUS_OK : status_from_sqlite(rc);
}

// Writes the schema and the definition of def into the empty database db, in
// one transaction. A new table has the rollback journal, so that it is whole
// in its one file when it is closed (the log template, which months are
// copied from, is never written again); it moves to the write-ahead log at
// its first write through the engine.
int32_t build_table(sqlite3 *db, const ostrin_table_def &def) {
    const file_settings settings = read_file_settings();
    int32_t status = configure_connection(db, settings);
    if (status == STATUS_OK)
        status = run_sql(db, settings.relaxed_sync ? "PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL"
                                                   : "PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA");
    if (status == STATUS_OK) status = run_sql(db, "BEGIN IMMEDIATE");
    if (status != STATUS_OK) return status;
    status = run_sql(db, ("PRAGMA application_id=" + std::to_string(TABLE_APPLICATION_ID)).c_str());
    for (const schema_object &object : table_schema(def))
        if (status == STATUS_OK) status = run_sql(db, object.sql.c_str());
    if (status == STATUS_OK)
        status = insert_row(db, "INSERT INTO ostrin_table(format, record_length, key_count, high_unique) "
                                "VALUES(?1, ?2, ?3, 0)",
                            {TABLE_FORMAT, def.record_length, def.key_count});
    for (unsigned k = 0; k < def.key_count && status == STATUS_OK; ++k) {
        const ostrin_key &key = def.keys[k];
        status = insert_row(db, "INSERT INTO ostrin_keys VALUES(?1, ?2, ?3, ?4)",
                            {k, key.duplicates, key.assigns_unique, key.segment_count});
        for (unsigned s = 0; s < key.segment_count && status == STATUS_OK; ++s)
            status = insert_row(db, "INSERT INTO ostrin_segments VALUES(?1, ?2, ?3, ?4, ?5)",
                                {k, s, key.segments[s].offset, key.segments[s].length},
                                segment_type_name(key.segments[s].type));
    }
    if (status == STATUS_OK) return run_sql(db, "COMMIT");
    run_sql(db, "ROLLBACK");
    return status;
}
} // namespace

int32_t create_table_file(const char *path, const ostrin_table_def &def) {
    if (os::path_exists(path)) return STATUS_FILE_EXISTS;
    std::string target = path;
    std::string temporary = target + ".creating-" + std::to_string(os::process_id()) + "-" +
                            std::to_string(temporary_counter.fetch_add(1));
    std::string vfs = current_vfs_name();
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(os::sqlite_path(temporary.c_str()).c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE |
                                 SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                             vfs.empty() ? nullptr : vfs.c_str());
    // Building the schema allocates: memory running out there still
    // closes the connection and removes the temporary below.
    int32_t status = STATUS_NO_MEMORY;
    try {
        status = rc == SQLITE_OK ? build_table(db, def) : status_from_sqlite(rc);
    } catch (const std::bad_alloc &) {
    }
    rc = sqlite3_close(db);
    if (status == STATUS_OK && rc != SQLITE_OK) status = status_from_sqlite(rc);
    if (status == STATUS_OK) return os::publish_file(temporary, target);
    os::remove_file(temporary);
    return status;
}

} // namespace ostrin_engine
