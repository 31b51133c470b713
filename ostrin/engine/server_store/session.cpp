// The process's connection to a database server.
#include "engine/server_store/session.h"

#include "engine/server_store/connection_settings.h"
#include "engine/server_store/server_status.h"
#include "engine/storage/never_destroyed.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace ostrin_engine::server {

namespace {
// Most statements kept prepared on one connection; past it they are all
// deallocated and prepared again as they are used.
constexpr size_t MAX_PREPARED = 512;
// Most parameters of a prepared statement of the store.
constexpr int MAX_PARAMETERS = 16;

// Connections that a forked child inherited: kept, never closed (closing
// would end the parent's session) and never freed.
never_destroyed<std::vector<PGconn *>> abandoned_connections;

void abandon(PGconn *conn) {
    try {
        abandoned_connections->push_back(conn);
    } catch (const std::bad_alloc &) {
        // Lost track of: still never closed.
    }
}

// The last failure of a connection in this process, for operators.
struct failure_note {
    std::mutex mutex;
    std::string text; // guarded by mutex
};
never_destroyed<failure_note> last_failure;

// Keeps what failed, on which server and what libpq or the server said, as
// the process's last connection failure.
void note_connection_failure(const char *what, const std::string &conninfo, const std::string &message) {
    try {
        // libpq's report may quote the address whole, password and all.
        std::string text = without_secrets(std::string(what) + " (" + shown_conninfo(conninfo) + "): " + message, conninfo);
        std::lock_guard<std::mutex> guard(last_failure->mutex);
        last_failure->text.swap(text);
    } catch (const std::bad_alloc &) {
        // The status still tells the cause.
    }
}

// The server's notices (a table that already exists, and the like) are not
// for the host's standard error.
void discard_notice(void *, const PGresult *) {}

// A message of libpq or the server on one line, trailing white space gone.
std::string one_line(const char *message) {
    std::string line;
    for (const char *c = message ? message : ""; *c; ++c) {
        if (*c == '\n') {
            if (c[1] && c[1] != '\n') line += "; ";
        } else if (*c != '\t') {
            line += *c;
        }
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
    return line;
}

// The keyword and value arrays libpq takes, null-terminated, pointing into p.
struct parameter_arrays {
    std::vector<const char *> keywords, values;
    explicit parameter_arrays(const connection_parameters &p) {
        for (size_t i = 0; i < p.keywords.size(); ++i) {
            keywords.push_back(p.keywords[i].c_str());
            values.push_back(p.values[i].c_str());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
    }
};
} // namespace

int4_value::int4_value(int32_t value) {
    uint32_t v = uint32_t(value);
    for (int i = 3; i >= 0; --i, v >>= 8) bytes[i] = uint8_t(v);
}

int8_value::int8_value(int64_t value) {
    uint64_t v = uint64_t(value);
    for (int i = 7; i >= 0; --i, v >>= 8) bytes[i] = uint8_t(v);
}

int32_t read_int4(const uint8_t *bytes) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | bytes[i];
    return int32_t(v);
}

int64_t read_int8(const uint8_t *bytes) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | bytes[i];
    return int64_t(v);
}

namespace {
// Statement epochs are unique across the process's sessions, so that a
// statement run through two sessions is never taken as prepared on the
// wrong one.
std::atomic<uint64_t> next_epoch{1};

// This process's id, asked of the system once (a system call at every
// store call is not free); a forked child sets its own in its fork
// handler. 0: not asked yet.
std::atomic<long> cached_pid{0};
} // namespace

long this_process() {
    long pid = cached_pid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = long(getpid());
        cached_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

session::session(std::string conninfo)
    : conninfo_(std::move(conninfo)), owner_(this_process()), epoch_(next_epoch.fetch_add(1)) {}

session::~session() { drop_connection(); }

void session::drop_connection() {
    if (conn_) {
        if (owner_ == this_process())
            PQfinish(conn_);
        else
            abandon(conn_);
    }
    conn_ = nullptr;
    prepared_.clear();
    epoch_ = next_epoch.fetch_add(1);
    lock_timeout_set_ = -1;
}

bool session::connection_still_open() {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return false;
    // Nothing is due from the server between calls: anything to read says
    // it is closing the connection (a message, then the end), or notices.
    for (int round = 0; round < 4; ++round) {
        pollfd waiting{PQsocket(conn_), POLLIN, 0};
        if (waiting.fd < 0) return false;
        if (poll(&waiting, 1, 0) <= 0) return true;
        if (!PQconsumeInput(conn_)) return false;
        PQisBusy(conn_); // parses what came, so that none of it is taken for the next call's result
        if (PQstatus(conn_) != CONNECTION_OK) return false;
    }
    return PQstatus(conn_) == CONNECTION_OK;
}

int32_t session::connect() {
    drop_connection();
    connection_parameters p = connection_parameters_for(conninfo_);
    parameter_arrays arrays(p);
    conn_ = PQconnectdbParams(arrays.keywords.data(), arrays.values.data(), 1);
    if (!conn_) {
        last_error_ = "out of memory opening a connection";
        return STATUS_NO_MEMORY;
    }
    if (PQstatus(conn_) != CONNECTION_OK) {
        last_error_ = without_secrets(one_line(PQerrorMessage(conn_)), conninfo_);
        PQfinish(conn_);
        conn_ = nullptr;
        // Whether a server answered at all: one that did refused the login
        // (role, password, database); the ping waits 2 seconds at most.
        p.keywords.push_back("connect_timeout");
        p.values.push_back("2");
        parameter_arrays ping(p);
        const bool answered = PQpingParams(ping.keywords.data(), ping.values.data(), 1) == PQPING_OK;
        note_connection_failure(answered ? "the server refused the login" : "no connection to the server",
                                conninfo_, last_error_);
        return answered ? STATUS_LOGIN_REFUSED : STATUS_SERVER_UNREACHABLE;
    }
    ++connections_opened_;
    PQsetNoticeReceiver(conn_, discard_notice, nullptr);
    // Commits are durable: a session whose server or role turned
    // synchronous_commit off gets it on (stricter settings stay).
    return run_text("SELECT set_config('synchronous_commit', 'on', false) "
                    "WHERE current_setting('synchronous_commit') = 'off'");
}

int32_t session::begin_call() {
    call_start_ = std::chrono::steady_clock::now();
    call_busy_timeout_ms_ = busy_timeout_ms();
    last_error_.clear();
    last_sqlstate_.clear();
    if (owner_ != this_process()) {
        // Inherited across fork: the connection is the parent's, and so is
        // any batch.
        drop_connection();
        owner_ = this_process();
        batch_ = batch_state::none;
    }
    if (!connection_still_open()) {
        // A connection that goes takes the batch's transaction with it.
        if (batch_ == batch_state::began) {
            drop_connection();
            last_error_ = "the connection to the server broke in a write batch";
            note_connection_failure("the connection to the server broke", conninfo_, last_error_);
            return fail_batch(STATUS_CONNECTION_LOST);
        }
        int32_t status = connect();
        if (status != STATUS_OK) return status;
    }
    if (lock_timeout_set_ != call_busy_timeout_ms_) {
        // lock_timeout 0 would mean no limit; a busy timeout of 0 means
        // not waiting.
        int ms = call_busy_timeout_ms_ > 0 ? call_busy_timeout_ms_ : 1;
        std::string sql = "SET lock_timeout = '" + std::to_string(ms) + "ms'";
        int32_t status = run_text(sql.c_str());
        if (status != STATUS_OK) return status;
        lock_timeout_set_ = call_busy_timeout_ms_;
    }
    return STATUS_OK;
}

int32_t session::failure(PGresult *result) {
    const char *sqlstate = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    last_sqlstate_ = sqlstate ? sqlstate : "";
    last_error_ = one_line(result ? PQresultErrorMessage(result) : conn_ ? PQerrorMessage(conn_) : "no connection");
    int32_t status = result ? status_for_sqlstate(sqlstate) : STATUS_NO_MEMORY;
    if (result) PQclear(result);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK || status == STATUS_CONNECTION_LOST) {
        note_connection_failure("the connection to the server broke", conninfo_, last_error_);
        drop_connection();
        return STATUS_CONNECTION_LOST;
    }
    return status;
}

int32_t session::prepare(statement &stmt) {
    if (prepared_.count(stmt.name)) {
        stmt.prepared_in = epoch_;
        return STATUS_OK;
    }
    if (prepared_.size() >= MAX_PREPARED) {
        int32_t status = run_text("DEALLOCATE ALL");
        if (status != STATUS_OK) return status;
        prepared_.clear();
        epoch_ = next_epoch.fetch_add(1);
    }
    PGresult *result = PQprepare(conn_, stmt.name.c_str(), stmt.sql.c_str(), stmt.parameter_count, nullptr);
    if (PQresultStatus(result) != PGRES_COMMAND_OK) return failure(result);
    PQclear(result);
    prepared_.insert(stmt.name);
    stmt.prepared_in = epoch_;
    return STATUS_OK;
}

namespace {
// The arrays of binary parameters that libpq takes.
struct binary_parameters {
    const char *values[MAX_PARAMETERS];
    int lengths[MAX_PARAMETERS], formats[MAX_PARAMETERS];
    binary_parameters(const parameter *parameters, int count) {
        for (int i = 0; i < count; ++i) {
            values[i] = static_cast<const char *>(parameters[i].bytes);
            lengths[i] = parameters[i].length;
            formats[i] = 1;
        }
    }
};
} // namespace

int32_t session::take(PGresult *answer, query_result *result) {
    ExecStatusType state = PQresultStatus(answer);
    if (state != PGRES_COMMAND_OK && state != PGRES_TUPLES_OK) return failure(answer);
    if (result)
        result->reset(answer);
    else
        PQclear(answer);
    return STATUS_OK;
}

// Checks that a prepared statement can run with count parameters on the
// open connection, preparing it again where the connection is newer than
// its last prepare; STATUS_OK or the status that stops the run.
int32_t session::ready_to_run(statement &stmt, int count) {
    if (!conn_) return STATUS_CONNECTION_LOST;
    if (count > MAX_PARAMETERS || count != stmt.parameter_count) return STATUS_BAD_ARGUMENT;
    if (stmt.prepared_in != epoch_) return prepare(stmt);
    return STATUS_OK;
}

int32_t session::run(statement &stmt, const parameter *parameters, int count, query_result *result) {
    int32_t status = ready_to_run(stmt, count);
    if (status != STATUS_OK) return status;
    binary_parameters binary(parameters, count);
    return take(PQexecPrepared(conn_, stmt.name.c_str(), count, binary.values, binary.lengths, binary.formats, 1),
                result);
}

int32_t session::run_unprepared(const std::string &sql, const parameter *parameters, int count,
                                query_result *result) {
    if (!conn_) return STATUS_CONNECTION_LOST;
    // As many parameters as a definition has segments (some hundreds).
    std::vector<const char *> values;
    std::vector<int> lengths, formats(size_t(count), 1);
    for (int i = 0; i < count; ++i) {
        values.push_back(static_cast<const char *>(parameters[i].bytes));
        lengths.push_back(parameters[i].length);
    }
    return take(PQexecParams(conn_, sql.c_str(), count, nullptr, values.data(), lengths.data(), formats.data(), 1),
                result);
}

int32_t session::run_text(const char *sql, query_result *result) {
    if (!conn_) return STATUS_CONNECTION_LOST;
    return take(PQexec(conn_, sql), result);
}

int32_t session::commit() {
    if (!conn_) return STATUS_CONNECTION_LOST;
    return check_commit(PQexec(conn_, "COMMIT"));
}

int32_t session::check_commit(PGresult *answer) {
    query_result result;
    int32_t status = take(answer, &result);
    // COMMIT of a transaction the server had already failed answers
    // "ROLLBACK": nothing was written.
    if (status == STATUS_OK && std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0) {
        last_error_ = "the server rolled the transaction back";
        return STATUS_STORAGE_FAULT;
    }
    return status;
}

int32_t session::run_pipelined(const char *before, statement &stmt, const parameter *parameters, int count,
                               query_result *result, const char *after) {
    int32_t status = ready_to_run(stmt, count);
    if (status != STATUS_OK) return status;
    binary_parameters binary(parameters, count);
    if (!PQenterPipelineMode(conn_) ||
        (before && !PQsendQueryParams(conn_, before, 0, nullptr, nullptr, nullptr, nullptr, 0)) ||
        !PQsendQueryPrepared(conn_, stmt.name.c_str(), count, binary.values, binary.lengths, binary.formats, 1) ||
        (after && !PQsendQueryParams(conn_, after, 0, nullptr, nullptr, nullptr, nullptr, 0)) ||
        !PQpipelineSync(conn_)) {
        PQexitPipelineMode(conn_);
        return failure(nullptr);
    }
    // Each statement's results end with a null; the sync's result ends the
    // pipeline. A broken connection ends it too. After a failure the
    // server skips the statements to the sync (their results say so).
    const int queries = 1 + (before ? 1 : 0) + (after ? 1 : 0);
    PGresult *answers[3] = {nullptr, nullptr, nullptr};
    for (int query = 0; query <= queries;) {
        PGresult *answer = PQgetResult(conn_);
        if (!answer) {
            if (PQstatus(conn_) != CONNECTION_OK) break;
            ++query;
            continue;
        }
        if (PQresultStatus(answer) == PGRES_PIPELINE_SYNC) {
            PQclear(answer);
            break;
        }
        if (query < queries && !answers[query])
            answers[query] = answer;
        else
            PQclear(answer);
    }
    PQexitPipelineMode(conn_);
    // The answers in order, each taken (or cleared) once; the first that is
    // missing or failed decides.
    status = STATUS_OK;
    for (int query = 0; query < queries; ++query) {
        PGresult *answer = answers[query];
        const bool is_stmt = query == (before ? 1 : 0), is_commit = after && query == queries - 1 &&
                                                                    std::strcmp(after, "COMMIT") == 0;
        if (status != STATUS_OK) {
            if (answer) PQclear(answer);
        } else if (!answer) {
            status = failure(nullptr);
        } else if (is_commit) {
            status = check_commit(answer);
        } else {
            status = take(answer, is_stmt ? result : nullptr);
        }
    }
    return status;
}

int32_t session::begin_batch() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (batch_ != batch_state::none && owner_ == this_process()) return STATUS_BATCH_OPEN;
    batch_ = batch_state::open;
    batch_failure_ = STATUS_OK;
    return STATUS_OK;
}

int32_t session::commit_batch() {
    std::lock_guard<std::mutex> guard(mutex_);
    const batch_state state = owner_ == this_process() ? batch_ : batch_state::none;
    batch_ = batch_state::none;
    if (state == batch_state::failed) return batch_failure_;
    if (state != batch_state::began) return STATUS_OK;
    last_error_.clear();
    last_sqlstate_.clear();
    const int32_t status = commit();
    if (status != STATUS_OK) {
        roll_back();
        lock_timeout_set_ = -1; // set inside the transaction, maybe: gone with it
    }
    return status;
}

void session::abandon_batch() noexcept {
    std::lock_guard<std::mutex> guard(mutex_);
    const bool began = batch_ == batch_state::began && owner_ == this_process();
    batch_ = batch_state::none;
    if (!began) return;
    try {
        roll_back();
    } catch (...) {
        // Out of memory: the connection goes, which the server takes as a
        // rollback.
        drop_connection();
    }
    lock_timeout_set_ = -1;
}

int32_t session::fail_batch(int32_t status) {
    batch_ = batch_state::failed;
    batch_failure_ = status != STATUS_OK ? status : STATUS_STORAGE_FAULT;
    roll_back();
    lock_timeout_set_ = -1;
    return batch_failure_;
}

int32_t session::check_batch(int32_t status) {
    if (!conn_) return fail_batch(status != STATUS_OK ? status : STATUS_CONNECTION_LOST);
    if (PQtransactionStatus(conn_) != PQTRANS_INTRANS) return fail_batch(status);
    return status;
}

int32_t session::ready_to_write() {
    if (batch_ == batch_state::failed) return batch_failure_;
    if (batch_ != batch_state::open) return STATUS_OK;
    int32_t status = run_text("BEGIN");
    if (status == STATUS_OK) batch_ = batch_state::began;
    return status;
}

int32_t session::write_statement(statement &stmt, const parameter *parameters, int count, query_result *result) {
    if (!in_batch_transaction()) return run(stmt, parameters, count, result);
    int32_t status = run_pipelined("SAVEPOINT ostrin_write", stmt, parameters, count, result, "RELEASE ostrin_write");
    if (status != STATUS_OK) undo_write();
    return status;
}

int32_t session::begin_write(const std::string &sql, query_result *result) {
    const std::string text = (in_batch_transaction() ? "SAVEPOINT ostrin_write; " : "BEGIN; ") + sql;
    return run_text(text.c_str(), result);
}

int32_t session::finish_write(statement &stmt, const parameter *parameters, int count, query_result *result) {
    return run_pipelined(nullptr, stmt, parameters, count, result,
                         in_batch_transaction() ? "RELEASE ostrin_write" : "COMMIT");
}

void session::undo_write() {
    if (!in_batch_transaction()) return roll_back();
    if (!conn_) return;
    // Keeps the failure that led here for the caller.
    std::string error = last_error_, sqlstate = last_sqlstate_;
    // The savepoint may be gone already (RELEASE ran, and what failed came
    // after it): then the write's statements are rolled back with the
    // batch, which ends.
    if (run_text("ROLLBACK TO SAVEPOINT ostrin_write; RELEASE ostrin_write") != STATUS_OK && conn_) fail_batch(STATUS_STORAGE_FAULT);
    last_error_ = error;
    last_sqlstate_ = sqlstate;
}

int32_t session::end_stranded_transaction() {
    if (!stranded_.load(std::memory_order_acquire)) return STATUS_OK;
    std::lock_guard<std::mutex> guard(mutex_);
    stranded_.store(false, std::memory_order_release);
    if (!conn_ || owner_ != this_process()) return STATUS_OK;
    const PGTransactionStatusType state = PQtransactionStatus(conn_);
    if (state != PQTRANS_INTRANS && state != PQTRANS_INERROR) return STATUS_OK;
    // The batch's transaction goes with it, and so does the batch.
    if (batch_ == batch_state::began) {
        batch_ = batch_state::failed;
        batch_failure_ = STATUS_NO_MEMORY;
        lock_timeout_set_ = -1;
    }
    // A connection that cannot roll back is closed, which the server
    // takes as a rollback.
    PGresult *answer = PQexec(conn_, "ROLLBACK");
    if (PQresultStatus(answer) != PGRES_COMMAND_OK) drop_connection();
    PQclear(answer);
    return STATUS_OK;
}

void session::roll_back() {
    if (!conn_ || PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    std::string error = last_error_, sqlstate = last_sqlstate_;
    run_text("ROLLBACK");
    last_error_ = error;
    last_sqlstate_ = sqlstate;
}

bool session::retryable() const { return is_retryable_sqlstate(last_sqlstate_.c_str()); }

void session::pause_before_retry(int attempt) {
    // 1, 2, 4 ... 16 ms and a random part, so that writers that collided
    // do not collide again in step.
    static thread_local std::minstd_rand random(unsigned(getpid()) ^ unsigned(std::hash<std::thread::id>()(std::this_thread::get_id())));
    int base_us = 1000 << (attempt < 4 ? attempt : 4);
    std::this_thread::sleep_for(std::chrono::microseconds(base_us + int(random() % 1000)));
}

std::string last_connection_failure() {
    std::lock_guard<std::mutex> guard(last_failure->mutex);
    return last_failure->text;
}

namespace {
// The process's session, never destroyed (see never_destroyed.h): tables
// that a library's unload closes after the static destructors ran still
// find it, and the connection goes with the process.
struct session_registry {
    std::mutex mutex;
    std::shared_ptr<session> current;                 // guarded by mutex
    std::vector<std::shared_ptr<session>> inherited; // the parent's, after fork: kept whole, never destroyed
};
never_destroyed<session_registry> registry;

// A child of fork has one thread: the mutexes, which another thread of the
// parent may have held, start again unlocked.
void reset_in_child() {
    cached_pid.store(long(getpid()), std::memory_order_relaxed);
    new (&registry->mutex) std::mutex;
    new (&last_failure->mutex) std::mutex;
}
struct fork_handler {
    fork_handler() { pthread_atfork(nullptr, nullptr, reset_in_child); }
} install_fork_handler;
} // namespace

std::shared_ptr<session> process_session(const std::string &conninfo) {
    std::lock_guard<std::mutex> guard(registry->mutex);
    std::shared_ptr<session> &current = registry->current;
    if (current && current->owner() == this_process() && current->conninfo() == conninfo) return current;
    // The parent's session is kept whole: its mutex may be held by a thread
    // that does not exist here.
    if (current && current->owner() != this_process()) registry->inherited.push_back(current);
    current = std::make_shared<session>(conninfo);
    return current;
}

} // namespace ostrin_engine::server
