// One open table file: the stored_table of the file store, on its own SQLite
// connection with its statements.
#pragma once

#include "engine/file_store/connection.h"
#include "engine/os/file_identity.h"
#include "engine/file_store/table_statements.h"
#include "engine/file_store/write_lock.h"
#include "engine/storage/storage.h"

#include <cstdint>
#include <mutex>

namespace ostrin_engine {

// Where and how a file_table was opened.
struct file_origin {
    std::string path; // as given to the open
    bool read_only = false;
    bool relaxed_sync = false; // opened with synchronous=NORMAL (OSTRIN_SYNC)
    unsigned idle_limit = 0;   // how many closed tables may be kept idle, as read at the open
    int busy_timeout_ms = 0;   // how long a write waits for the table's write lock
    bool identified = false;   // the file's identity is known (through SQLite's default VFS only)
    file_identity identity;    // the file the connection has open, as it was at the open
    bool write_ahead_log = false; // the file was in write-ahead log mode at the open
};

// A log holding this many frames is checkpointed by the commit that grew it
// there, as SQLite's own automatic checkpoint would (4 MiB of 4 KiB pages).
constexpr int CHECKPOINT_FRAMES = 1000;

class file_table final : public stored_table {
  public:
    // Takes db, opened and checked for a table of definition def, from origin.
    file_table(connection db, const ostrin_table_def &def, file_origin origin);
    ~file_table() override;

    const ostrin_table_def &definition() const { return def_; }
    const file_origin &origin() const { return origin_; }
    void set_idle_limit(unsigned limit) { origin_.idle_limit = limit; }
    void set_busy_timeout(int timeout_ms);
    sqlite3 *db() const { return db_.get(); }
    // True when nothing is under way on the connection: no read, no
    // statement stepped and not reset, no transaction but the snapshot's.
    bool idle() const;

    // Gets the table ready to be closed: when commits of its own are still
    // in the write-ahead log only, ends its snapshot and checkpoints the log
    // under the write lock, so that a table closed is whole in its file
    // (unless another process's reader held some of the log, or its writer
    // held the lock too long), before it is closed or kept idle. A table
    // with nothing to checkpoint keeps its snapshot, which its destruction
    // ends, or its keeping idle keeps (note_kept). Never fails: what is not
    // checkpointed stays safe in the log.
    void settle() noexcept;

    // For the idle cache, which keeps a table only while what its open
    // checked still holds. note_opened records the data version SQLite
    // tells (which moves when another connection commits to the file) as
    // the table opens, and the journal the file has once SQLite has read
    // it; called by every open, which fails with the status it returns
    // (STATUS_TOO_MANY_FILES: SQLite could not open the log). note_kept tells
    // whether no other connection has committed since, and records what the
    // file is as the table is kept: its identity and that data version.
    // unchanged_since_kept tells whether the file at the path, identified as
    // now, is still that file, committed to by no other connection since:
    // it begins the table's snapshot to ask. False from each when it cannot
    // tell.
    int32_t note_opened();
    bool note_kept();
    bool unchanged_since_kept(const file_identity &now);

    // True while the table's writes are in the process's batch (its write
    // transaction open, its write lock held): see file_batch.h.
    bool in_batch() const { return in_batch_; }
    // Ends the table's part of the batch: commits its transaction (true) or
    // rolls it back, gives the write lock back, and returns the status of
    // the commit. Never throws.
    int32_t end_batch(bool commit) noexcept;
    // Writes the batch's changes of the table to its log, not committed,
    // and returns the status: once every table of a batch has, a commit
    // adds no more than a frame and the flush, so that a disk too small for
    // the batch fails it before any of its tables commits. Never throws.
    int32_t write_out_batch() noexcept;

    // Ends the snapshot if it has lasted SNAPSHOT_MS and no read is under
    // way; for the snapshot reaper, from any thread. Never waits: a table
    // busy in a call is left to that call. True when no snapshot is left.
    bool end_snapshot_if_old(uint64_t now_ms) noexcept;

    int32_t begin_read(row_query query, int key_number, const uint8_t *value, int64_t after_id,
                       unsigned limit) override;
    int32_t next_row(stored_row &row) override;
    void end_read() noexcept override;
    int32_t insert(uint8_t *record, int64_t &id) override;
    int32_t update(int64_t id, const uint8_t *record) override;
    int32_t count_records(uint32_t &count) override;
    int32_t end_stranded_write() override;

  private:
    int32_t begin_statement(key_query query, int key_number, const uint8_t *value, int64_t after_id,
                            unsigned limit);
    int32_t read_integer(table_query query, int64_t &value);

    // The snapshot: one read transaction that the reads of up to
    // SNAPSHOT_MS share, so that they see one state of the table and pay
    // for one transaction. Called with guard_ held.
    int32_t use_snapshot();
    void end_snapshot() noexcept;
    int32_t read_data_version(int64_t &version);

    // The steps of a write, each inside the transaction that write() runs.
    template <typename Work> int32_t write(Work work);
    template <typename Work> int32_t write_in_batch(Work work);
    void roll_back_write_in_batch(int32_t status) noexcept;
    int32_t begin_write();
    int32_t end_write(int32_t status);
    int32_t end_stranded_write_held();
    int32_t refuse_network_file_system();
    int32_t start_write_ahead_log();
    int32_t take_write_lock(int timeout_ms);
    bool checkpoint(int mode) noexcept;
    int32_t clear_failed_commit();
    int32_t number_record(uint8_t *record);
    int32_t raise_high_unique(int64_t value);
    int32_t write_high_unique(int64_t high);
    int32_t insert_row(const uint8_t *record, const uint8_t *keys, int64_t &id);
    int32_t changed_keys(int64_t id, const uint8_t *keys, unsigned &mask);
    int32_t update_row(int64_t id, const uint8_t *record, const uint8_t *keys, unsigned mask);

    // SQLite's commit hook under the write-ahead log: frames is how many
    // the log holds now.
    static int on_commit(void *table, sqlite3 *db, const char *database, int frames);

    // Declared first, so that it is closed after the statements are
    // finalised.
    connection db_;
    ostrin_table_def def_;
    file_origin origin_;
    unsigned key_lengths_[OSTRIN_MAX_KEYS] = {};
    table_statements statements_;

    // Guards the connection between this table's calls and the snapshot
    // reaper's end of a snapshot left open (snapshot_reaper.h): the engine
    // calls a table from one thread at a time, the reaper from its own.
    std::mutex guard_;

    // The read under way: its statement, the key it reads on, and for the
    // rows after a record on a key with duplicates, the value to go on from
    // once the equal ones are done and the rows still wanted.
    sqlite3_stmt *reading_ = nullptr;
    int reading_key_ = 0;
    const uint8_t *greater_than_ = nullptr;
    unsigned rows_left_ = 0;
    bool failed_read_ = false; // a step of the read failed: its end ends the snapshot

    // The snapshot (guarded by guard_): open, since when, and in which
    // epoch of this process's commits to table files (a commit through
    // another connection of this process ends it, so that this process
    // always reads its own writes).
    bool snapshot_ = false;
    uint64_t snapshot_since_ms_ = 0;
    uint64_t snapshot_epoch_ = 0;

    // Writes: the journal the connection uses (the write-ahead log once the
    // file is in its mode), the write lock held through a write and its
    // checkpoint, the log's frames after the last commit, and whether this
    // table's own commits are still in the log only.
    bool write_ahead_log_ = false;
    std::string log_path_;
    write_lock lock_;
    int log_frames_ = 0;
    bool commits_in_log_ = false;
    bool in_batch_ = false; // its transaction is the batch's (file_batch.h)
    // A commit failed after SQLite may have written its frames: the log's
    // index does not count them, but a recovery of the log would.
    bool failed_commit_in_log_ = false;
    int network_ = -1; // the file system is a network one: 1, a local one: 0, not asked yet: -1

    // As the table was opened (note_opened) and kept idle (note_kept).
    int64_t opened_data_version_ = -1;
    file_identity kept_identity_;
    int64_t kept_data_version_ = -1;
    bool written_ = false; // a write went through this connection (which may have changed the file)
};

// Counts the commits this process made to table files, through any
// connection: a snapshot begun in an older count is ended before a read.
uint64_t file_commit_epoch();
void advance_file_commit_epoch();

} // namespace ostrin_engine
