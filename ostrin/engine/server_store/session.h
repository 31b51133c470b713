// One process's connection to a database server, as the server store uses
// it: opened when first needed, checked at the start of every call (a
// connection lost while idle is replaced before the call runs), reopened on
// the call after one broke, never used by a forked child. Statements are
// prepared on each connection the first time they run there; every value
// is bound in binary form, and results come back in binary form.
#pragma once

#include "ostrin.h"

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

namespace ostrin_engine::server {

// Type ids of the columns the store reads, fixed by PostgreSQL.
constexpr Oid BYTEA_TYPE = 17, INT8_TYPE = 20, INT4_TYPE = 23, TEXT_TYPE = 25;

// A query result, cleared when it goes.
class query_result {
  public:
    query_result() = default;
    ~query_result() { reset(); }
    query_result(const query_result &) = delete;
    query_result &operator=(const query_result &) = delete;
    void reset(PGresult *result = nullptr) {
        if (result_) PQclear(result_);
        result_ = result;
    }
    PGresult *get() const { return result_; }
    int rows() const { return result_ ? PQntuples(result_) : 0; }
    // Binary fields: bytes and their length.
    const uint8_t *bytes(int row, int column) const {
        return reinterpret_cast<const uint8_t *>(PQgetvalue(result_, row, column));
    }
    int length(int row, int column) const { return PQgetlength(result_, row, column); }
    bool is_null(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }

  private:
    PGresult *result_ = nullptr;
};

// A statement the session prepares under its name on each connection the
// first time it runs there. The SQL is the store's own text, built once.
struct statement {
    std::string name; // unique among the session's statements
    std::string sql;
    int parameter_count = 0;
    uint64_t prepared_in = 0; // the session's statement epoch it was last known prepared in
};

// A parameter bound in binary form: bytes the caller keeps alive.
struct parameter {
    const void *bytes;
    int length;
};

// 4- and 8-byte integers in the network byte order of binary parameters.
struct int4_value {
    uint8_t bytes[4];
    explicit int4_value(int32_t value);
    parameter as_parameter() const { return {bytes, 4}; }
};
struct int8_value {
    uint8_t bytes[8];
    explicit int8_value(int64_t value);
    parameter as_parameter() const { return {bytes, 8}; }
};

// Reads binary integers of a result (network byte order).
int32_t read_int4(const uint8_t *bytes);
int64_t read_int8(const uint8_t *bytes);

class session {
  public:
    explicit session(std::string conninfo);
    // Closes the connection in the process that opened it; a forked child
    // only forgets it, since closing would end the parent's session.
    ~session();
    session(const session &) = delete;
    session &operator=(const session &) = delete;

    // Runs work() as one call of the store: holds the session's mutex (one
    // connection serves one call at a time) and makes the connection ready
    // first (begin_call). Work returns a status.
    // Memory running out in work leaves any transaction it began to
    // end_stranded_transaction.
    template <typename Work> int32_t call(Work work) {
        std::lock_guard<std::mutex> guard(mutex_);
        int32_t status = begin_call();
        if (status != STATUS_OK) return status;
        try {
            status = work();
            return batch_ == batch_state::began ? check_batch(status) : status;
        } catch (...) {
            stranded_.store(true, std::memory_order_release);
            throw;
        }
    }

    // Makes the connection ready for a call: opens it when there is none,
    // when the last one broke, or when the one there was lost while idle
    // (the server closed it); sets the session's settings (lock_timeout
    // from the busy timeout, synchronous_commit not off). STATUS_OK,
    // STATUS_SERVER_UNREACHABLE or STATUS_LOGIN_REFUSED, with last_error()
    // saying why.
    int32_t begin_call();

    // Runs stmt (prepared first when this connection does not have it) with
    // count binary parameters; into result when given. STATUS_OK or the
    // failure as an engine status (see status_for_failure).
    int32_t run(statement &stmt, const parameter *parameters, int count, query_result *result = nullptr);

    // Runs sql once, unprepared (for statements run once in a table's life,
    // such as the catalog rows of a new table), with binary parameters.
    int32_t run_unprepared(const std::string &sql, const parameter *parameters, int count,
                           query_result *result = nullptr);

    // Runs constant SQL of the store's own (no parameters, may hold several
    // statements) through the simple protocol.
    int32_t run_text(const char *sql, query_result *result = nullptr);

    // Rolls back a transaction that a call could not end (memory ran out
    // inside it), so that no lock is kept until the next call; a
    // connection that cannot do it is closed. Nothing to do (one atomic
    // load) unless a call was left by an exception. STATUS_OK once none is
    // left.
    int32_t end_stranded_transaction();

    // Rolls back the transaction under way, if any, keeping last_error()
    // and last_sqlstate() as the failure that led here left them.
    void roll_back();

    // Runs body() as one transaction: BEGIN, body, COMMIT; a failed body or
    // commit is rolled back. Body returns a status; a status other than
    // STATUS_OK ends the transaction with a rollback and is returned. In a
    // write batch whose transaction has begun, body runs in a savepoint of
    // it instead, and commits with the batch.
    template <typename Body> int32_t transaction(Body body);

    // ---- The process's write batch on this session (ostrin_batch_begin):
    // one transaction on the server, begun by the batch's first write and
    // committed by commit_batch, so that the batch costs one commit (one
    // flush on the server) however many writes it holds. Each write runs in
    // a savepoint of its own, sent with it (no round trip more), so that a
    // write the server refuses (a duplicate key) leaves nothing of itself
    // and the batch goes on. A failure that ends the transaction (the
    // connection broke, memory ran out in a call, a read inside the batch
    // failed) ends the batch: it is rolled back at once, and every later
    // write and the commit fail with that status. The batch's writes are
    // read through this session and by no other until the commit; the rows
    // and catalog rows they wrote stay locked, so that other writers of the
    // same records or unique numbers wait (up to their busy timeout).
    // begin_batch: STATUS_OK, or STATUS_BATCH_OPEN when one is open;
    // commit_batch: the commit's status (STATUS_OK for a batch that wrote
    // nothing), or the failure that ended the batch; abandon_batch rolls
    // everything back.
    int32_t begin_batch();
    int32_t commit_batch();
    void abandon_batch() noexcept;

    // Within a call, at the start of every write: begins the batch's
    // transaction when a batch is open and it has not begun (one round trip,
    // once a batch); the failure that ended the batch, when one did.
    int32_t ready_to_write();

    // The parts of a write, which runs as a transaction of its own outside a
    // batch and as a savepoint of the batch's transaction inside one:
    // write_statement runs stmt as one write (committed as it returns
    // outside a batch; inside, in a savepoint sent with it, which a failure
    // rolls back). For writes of several statements: begin_write runs sql
    // (constant SQL of the store's own) after BEGIN or SAVEPOINT in one
    // round trip, finish_write runs stmt and then COMMIT or RELEASE in one
    // round trip, undo_write rolls back what the write did (ROLLBACK, or
    // ROLLBACK TO its savepoint) after a failure.
    int32_t write_statement(statement &stmt, const parameter *parameters, int count, query_result *result);
    int32_t begin_write(const std::string &sql, query_result *result);
    int32_t finish_write(statement &stmt, const parameter *parameters, int count, query_result *result);
    void undo_write();

    // Runs attempt() again while it fails with a serialization failure or a
    // deadlock, until the busy timeout (from the start of the call) is
    // spent; then STATUS_BUSY.
    template <typename Attempt> int32_t retrying(Attempt attempt);

    // The server's or libpq's message of the last failure (one line, never
    // the connection string), or "".
    const std::string &last_error() const { return last_error_; }
    // The SQLSTATE of the last failure, or "".
    const std::string &last_sqlstate() const { return last_sqlstate_; }
    // Attempts run again after a serialization failure or deadlock, since
    // the session was made.
    uint64_t retries() const { return retries_; }
    // Connections opened since the session was made.
    uint64_t connections_opened() const { return connections_opened_; }
    // The process that made the session.
    long owner() const { return owner_; }
    const std::string &conninfo() const { return conninfo_; }

  private:
    enum class batch_state {
        none,   // no batch
        open,   // a batch, whose transaction has not begun
        began,  // a batch whose transaction is under way on conn_
        failed, // a batch that a failure ended (rolled back): batch_failure_
    };
    bool in_batch_transaction() const { return batch_ == batch_state::began; }
    // Ends the batch, rolled back, with failure status; returns status.
    int32_t fail_batch(int32_t status);
    // After a call's work in the batch's transaction: the batch ends when
    // the work ended the transaction (the connection broke, the server
    // failed the transaction). Returns status.
    int32_t check_batch(int32_t status);
    // Runs before (when given), stmt and after in one round trip (a libpq
    // pipeline). STATUS_OK only when all succeeded; stmt's rows into result.
    int32_t run_pipelined(const char *before, statement &stmt, const parameter *parameters, int count,
                          query_result *result, const char *after);
    int32_t connect();
    int32_t commit();
    int32_t check_commit(PGresult *answer);
    void drop_connection();
    bool connection_still_open();
    int32_t prepare(statement &stmt);
    int32_t ready_to_run(statement &stmt, int count);
    int32_t failure(PGresult *result);
    int32_t take(PGresult *answer, query_result *result);
    bool retryable() const;
    void pause_before_retry(int attempt);

    std::mutex mutex_;
    std::atomic<bool> stranded_{false}; // a call was left by an exception
    std::string conninfo_;
    PGconn *conn_ = nullptr;
    long owner_;
    uint64_t epoch_; // statements prepared on the current connection belong to it; unique in the process
    std::unordered_set<std::string> prepared_;
    int lock_timeout_set_ = -1; // milliseconds, as last set on the connection
    int call_busy_timeout_ms_ = 0; // the busy timeout read when the call began
    std::chrono::steady_clock::time_point call_start_;
    std::string last_error_, last_sqlstate_;
    uint64_t retries_ = 0, connections_opened_ = 0;
    batch_state batch_ = batch_state::none; // guarded by mutex_
    int32_t batch_failure_ = STATUS_OK;     // while batch_ is failed
};

// The session of this process for conninfo: made on first use, made anew
// when conninfo changed or when the one there was inherited across fork (the
// inherited one is left untouched, its connection belongs to the parent).
// Tables opened on a session keep it; the last one made is never destroyed.
std::shared_ptr<session> process_session(const std::string &conninfo);

// This process's id (asked of the system once, and again in a forked child).
long this_process();

// The last failure of a connection to a server in this process, as a
// sentence for an operator: what failed, the server (its connection string
// without a password) and what libpq or the server said; "" before any.
std::string last_connection_failure();

template <typename Attempt> int32_t session::retrying(Attempt attempt) {
    for (int tries = 0;; ++tries) {
        int32_t status = attempt();
        if (status == STATUS_OK || !retryable()) return status;
        auto spent = std::chrono::steady_clock::now() - call_start_;
        if (spent >= std::chrono::milliseconds(call_busy_timeout_ms_)) return STATUS_BUSY;
        ++retries_;
        pause_before_retry(tries);
    }
}

template <typename Body> int32_t session::transaction(Body body) {
    return retrying([&]() -> int32_t {
        const bool batched = in_batch_transaction();
        int32_t status = run_text(batched ? "SAVEPOINT ostrin_write" : "BEGIN");
        if (status != STATUS_OK) return status;
        status = body();
        if (status == STATUS_OK) status = batched ? run_text("RELEASE ostrin_write") : commit();
        if (status != STATUS_OK) undo_write();
        return status;
    });
}

} // namespace ostrin_engine::server
