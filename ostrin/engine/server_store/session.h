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
            return work();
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

    // Runs stmt as run() does and then COMMIT, both sent at once (one
    // round trip: a libpq pipeline), ending the transaction the caller began.
    // STATUS_OK only when both succeeded; on failure the caller rolls back.
    int32_t run_and_commit(statement &stmt, const parameter *parameters, int count, query_result *result);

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
    // STATUS_OK ends the transaction with a rollback and is returned.
    template <typename Body> int32_t transaction(Body body);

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
        int32_t status = run_text("BEGIN");
        if (status != STATUS_OK) return status;
        status = body();
        if (status == STATUS_OK) status = commit();
        if (status != STATUS_OK) roll_back();
        return status;
    });
}

} // namespace ostrin_engine::server
