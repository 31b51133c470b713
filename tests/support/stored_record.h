// Changing a stored record's data in a table file behind the engine's back,
// as a tool other than the engine would: its key columns stay as they were,
// so that the record's stored keys may no longer be its data's.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

// Rewrites the data of the record with row id id in the table file at
// path with edit(data). False, changing nothing, when there is no such
// record or the file cannot be written.
template <typename Edit> bool edit_stored_record(const std::string &path, int64_t id, Edit edit) {
    sqlite3 *db = nullptr;
    sqlite3_stmt *read = nullptr, *write = nullptr;
    std::string data;
    bool done = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                sqlite3_prepare_v2(db, "SELECT data FROM records WHERE id = ?1", -1, &read, nullptr) == SQLITE_OK &&
                sqlite3_bind_int64(read, 1, id) == SQLITE_OK && sqlite3_step(read) == SQLITE_ROW;
    if (done) {
        data.assign(static_cast<const char *>(sqlite3_column_blob(read, 0)), size_t(sqlite3_column_bytes(read, 0)));
        done = edit(data);
    }
    done = done &&
           sqlite3_prepare_v2(db, "UPDATE records SET data = ?1 WHERE id = ?2", -1, &write, nullptr) == SQLITE_OK &&
           sqlite3_bind_blob(write, 1, data.data(), int(data.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_int64(write, 2, id) == SQLITE_OK && sqlite3_step(write) == SQLITE_DONE &&
           sqlite3_changes(db) == 1;
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    sqlite3_close(db);
    return done;
}

// Overwrites bytes at offset of the stored record's data. False when the
// record is shorter.
inline bool overwrite_stored_record(const std::string &path, int64_t id, size_t offset, const std::string &bytes) {
    return edit_stored_record(path, id, [&](std::string &data) {
        if (offset + bytes.size() > data.size()) return false;
        data.replace(offset, bytes.size(), bytes);
        return true;
    });
}
