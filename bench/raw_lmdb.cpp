// The benchmark's LMDB side.
#include "raw_lmdb.h"

#include "measure.h"
#include "raw_sqlite.h"

#include <filesystem>

namespace bench {

namespace {
// Ends the process on any code but success, so the callers need no path for giving up a half-done
// transaction.
void check(int rc, const char *what) {
    if (rc != MDB_SUCCESS) {
        std::fprintf(stderr, "kestrava_bench: LMDB %s: %s\n", what, mdb_strerror(rc));
        std::exit(2);
    }
}
} // namespace

lmdb_mirror::lmdb_mirror(const std::string &dir) {
    std::filesystem::create_directories(dir);
    check(mdb_env_create(&env_), "environment");
    // The limits on named databases and on map size have to be set before the environment is
    // opened.
    check(mdb_env_set_maxdbs(env_, 256), "databases");
    // 16 << 30 bytes is 16 GiB, the most the environment can grow to. It reserves address space,
    // and a write past it fails.
    check(mdb_env_set_mapsize(env_, size_t(16) << 30), "map size");
    check(mdb_env_open(env_, dir.c_str(), 0, 0644), "open");
}

lmdb_mirror::~lmdb_mirror() {
    // A transaction that was reset still has its handle, which must be given up before the
    // environment closes.
    if (reader_) mdb_txn_abort(reader_);
    mdb_env_close(env_);
}

MDB_dbi lmdb_mirror::database(const std::string &name) {
    MDB_txn *txn = nullptr;
    check(mdb_txn_begin(env_, nullptr, 0, &txn), "transaction");
    MDB_dbi db = 0;
    check(mdb_dbi_open(txn, name.c_str(), MDB_CREATE, &db), name.c_str());
    // The commit makes the new handle usable by later transactions. LMDB allows one write
    // transaction at a time, so this method must not be called inside another; copy_table calls it
    // before starting its own.
    check(mdb_txn_commit(txn), "commit");
    return db;
}

void lmdb_mirror::copy_table(const std::string &name, const std::string &path, int key, bool unique_by_id) {
    MDB_dbi db = database(name);
    MDB_txn *txn = nullptr;
    check(mdb_txn_begin(env_, nullptr, 0, &txn), "transaction");
    MDB_stat stat{};
    check(mdb_stat(txn, db, &stat), "stat");
    // The copy is one transaction, so a database with entries in it holds a whole copy, never a
    // part of one.
    if (stat.ms_entries > 0) { // copied on an earlier run of the fixture
        mdb_txn_abort(txn);
        return;
    }
    sqlite3 *source = open_fill_connection(path);
    const std::string k = "k" + std::to_string(key);
    // This order is what MDB_APPEND below depends on: each key must sort after the one before it.
    // Blobs compare byte by byte in SQLite as keys do in LMDB.
    const std::string sql = "SELECT id, data, " + k + " FROM records ORDER BY " + k + ", id";
    sqlite3_stmt *rows = prepare(source, sql.c_str());
    std::vector<uint8_t> filed;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        const uint8_t *value = static_cast<const uint8_t *>(sqlite3_column_blob(rows, 2));
        filed.assign(value, value + sqlite3_column_bytes(rows, 2));
        if (unique_by_id) {
            const uint64_t id = uint64_t(sqlite3_column_int64(rows, 0));
            // Appends the id as eight bytes, highest first, so that equal key values stay distinct
            // and sort by id: 258 ends in 01 02.
            for (int shift = 56; shift >= 0; shift -= 8) filed.push_back(uint8_t(id >> shift));
        }
        MDB_val k_val{filed.size(), filed.data()};
        MDB_val v_val{size_t(sqlite3_column_bytes(rows, 1)), const_cast<void *>(sqlite3_column_blob(rows, 1))};
        check(mdb_put(txn, db, &k_val, &v_val, MDB_APPEND), "copy");
    }
    sqlite3_finalize(rows);
    sqlite3_close(source);
    check(mdb_txn_commit(txn), "commit");
}

MDB_txn *lmdb_mirror::begin_read() {
    // The first call makes the transaction and later ones renew it, which requires that end_read
    // has reset it in between.
    if (!reader_)
        check(mdb_txn_begin(env_, nullptr, MDB_RDONLY, &reader_), "read transaction");
    else
        check(mdb_txn_renew(reader_), "read transaction");
    reader_live_ = true;
    return reader_;
}

void lmdb_mirror::end_read() {
    // Lets go of the snapshot but keeps the handle for the next renewal. Pointers returned by get
    // must not be used after this.
    if (reader_live_) mdb_txn_reset(reader_);
    reader_live_ = false;
}

const void *lmdb_mirror::get(MDB_dbi db, const std::vector<uint8_t> &key) {
    MDB_val k{key.size(), const_cast<uint8_t *>(key.data())}, v{0, nullptr};
    // The pointer leads into LMDB's memory map, not to a copy. Any code but success gives null,
    // not just a missing key.
    return mdb_get(reader_, db, &k, &v) == MDB_SUCCESS ? v.mv_data : nullptr;
}

void lmdb_mirror::put_durably(MDB_dbi db, const std::vector<uint8_t> &key, const void *record, size_t length) {
    MDB_txn *txn = nullptr;
    check(mdb_txn_begin(env_, nullptr, 0, &txn), "transaction");
    MDB_val k{key.size(), const_cast<uint8_t *>(key.data())}, v{length, const_cast<void *>(record)};
    // With no flags a record already filed under the key is replaced.
    check(mdb_put(txn, db, &k, &v, 0), "write");
    check(mdb_txn_commit(txn), "commit");
}

} // namespace bench
