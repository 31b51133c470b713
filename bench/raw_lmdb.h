// LMDB beside SQLite, for the benchmark only: a copy of a fixture's tables
// in an LMDB environment, one database per table and key, each record filed
// under the key value the table file's key column holds (the same encoded
// bytes, so the same order), and the reads, walks and durable writes the
// figures set beside ours. LMDB keeps one copy of each record per key here,
// as the table files keep one index per key.
#pragma once

#include <lmdb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

class lmdb_mirror {
  public:
    // Opens (making it when missing) the environment in folder dir.
    explicit lmdb_mirror(const std::string &dir);
    ~lmdb_mirror();
    lmdb_mirror(const lmdb_mirror &) = delete;
    lmdb_mirror &operator=(const lmdb_mirror &) = delete;

    // Copies the records of the table file at path into database name, filed
    // under key column key (k0, k1, ...), with the row id after the key value
    // when unique_by_id (for keys with duplicates). Once per database.
    void copy_table(const std::string &name, const std::string &path, int key, bool unique_by_id);

    // The database name, open in the environment.
    MDB_dbi database(const std::string &name);

    // One read transaction, renewed for each use (as a read of LMDB's costs).
    MDB_txn *begin_read();
    void end_read();

    // The record filed under key in db, in the read transaction under way;
    // null when there is none.
    const void *get(MDB_dbi db, const std::vector<uint8_t> &key);

    // A durable write: record filed under key in db, in a transaction of its
    // own, committed with LMDB's default flush.
    void put_durably(MDB_dbi db, const std::vector<uint8_t> &key, const void *record, size_t length);

    MDB_env *env() const { return env_; }

  private:
    MDB_env *env_ = nullptr;
    MDB_txn *reader_ = nullptr;
    bool reader_live_ = false;
};

// Calls take(record) for each record of db from the first key at least
// start on, in key order, in the read transaction txn, while take returns
// true.
template <typename Take> void lmdb_walk(MDB_txn *txn, MDB_dbi db, const std::vector<uint8_t> &start, Take take) {
    MDB_cursor *cursor = nullptr;
    if (mdb_cursor_open(txn, db, &cursor) != MDB_SUCCESS) return;
    MDB_val key{start.size(), const_cast<uint8_t *>(start.data())}, value{0, nullptr};
    int rc = start.empty() ? mdb_cursor_get(cursor, &key, &value, MDB_FIRST)
                           : mdb_cursor_get(cursor, &key, &value, MDB_SET_RANGE);
    while (rc == MDB_SUCCESS && take(value.mv_data)) rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT);
    mdb_cursor_close(cursor);
}

} // namespace bench
