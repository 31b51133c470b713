// The connection to a real server: unique numbers under concurrent
// processes (with serialization failures tried again), lock waits bounded
// by the busy timeout, a server that crashes and comes back, logins the
// server refuses, forked children, the session's settings, and the
// connection string as it may be shown.
#include "server_test_support.h"

#include "engine/server_store/connection_settings.h"
#include "engine/server_store/catalog.h"
#include "engine/server_store/server_table.h"
#include "engine_test_support.h"

#include <libpq-fe.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include <unistd.h>

using namespace ostrin_engine::server;
using namespace server_test;
using engine_test::make_record;
using engine_test::test_record;

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Makes and opens the test table "t.DBF" through db.
void make_table(session &db, server_table &table) {
    ostrin_table_def def = engine_test::test_table_def();
    ASSERT_EQ(server_create(db, "t.DBF", def), STATUS_OK);
    ASSERT_EQ(server_open(db, "t.DBF", table), STATUS_OK);
}

// Inserts record n (0 to 9999), whose unique number the store assigns and
// whose keys without duplicates are made from n; the assigned number into
// *assigned.
int32_t insert_numbered(session &db, server_table &table, int n, int32_t *assigned = nullptr) {
    const std::string tag = std::to_string(n);
    test_record r = make_record(0, int16_t(n), 2, tag, 0, tag);
    int64_t id = 0;
    int32_t status = server_insert(db, table, reinterpret_cast<uint8_t *>(&r), id);
    if (assigned) *assigned = r.unique;
    return status;
}

// The first field of sql's first row, run through db inside a call.
std::string through_session(session &db, const char *sql) {
    query_result result;
    EXPECT_EQ(db.call([&] { return db.run_text(sql, &result); }), STATUS_OK) << db.last_error();
    return result.rows() > 0 ? PQgetvalue(result.get(), 0, 0) : "";
}

// Another program's session holding a lock in an open transaction until
// released or destroyed.
class lock_holder {
  public:
    lock_holder(const std::string &conninfo, const std::string &lock_sql) : conn_(PQconnectdb(conninfo.c_str())) {
        EXPECT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
        run("BEGIN");
        run(lock_sql.c_str());
    }
    ~lock_holder() { PQfinish(conn_); }
    void release() { run("COMMIT"); }

  private:
    void run(const char *sql) {
        PGresult *result = PQexec(conn_, sql);
        EXPECT_TRUE(PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK)
            << sql << ": " << PQresultErrorMessage(result);
        PQclear(result);
    }
    PGconn *conn_;
};

// ---- Unique numbers under concurrent writers ----------------------------

struct isolation_case {
    const char *name;
    const char *options; // session settings in the connection string
    const char *shown;   // default_transaction_isolation as the server then shows it
    bool collides;       // writers collide on the high-water mark and are tried again
};
void PrintTo(const isolation_case &c, std::ostream *out) { *out << c.name; }

class ServerConcurrentWriters : public ::testing::TestWithParam<isolation_case> {};

const isolation_case isolation_cases[] = {
    {"ReadCommitted", "", "read committed", false},
    // "repeatable\ read" in the options: one value with a space in it.
    {"RepeatableRead", "-c default_transaction_isolation=repeatable\\\\ read", "repeatable read", true},
    {"Serializable", "-c default_transaction_isolation=serializable", "serializable", true},
};

TEST_P(ServerConcurrentWriters, NeverTakeAUniqueNumberTwice) {
    constexpr int PROCESSES = 8, INSERTS = 40;
    scratch_schema schema;
    const std::string conninfo = schema.conninfo(GetParam().options);
    {
        session db(conninfo);
        server_table table;
        make_table(db, table);
    }
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    bool all_done = in_processes(PROCESSES, [&](int process) {
        session mine(conninfo);
        server_table table;
        if (server_open(mine, "t.DBF", table) != STATUS_OK) return false;
        for (int i = 0; i < INSERTS; ++i) {
            int32_t number = 0;
            if (insert_numbered(mine, table, process * INSERTS + i, &number) != STATUS_OK) return false;
            if (write(pipe_ends[1], &number, sizeof number) != sizeof number) return false;
        }
        int32_t retries = -int32_t(mine.retries()) - 1; // negative: told apart from numbers
        return write(pipe_ends[1], &retries, sizeof retries) == sizeof retries;
    });
    close(pipe_ends[1]);
    std::set<int32_t> numbers;
    int64_t taken = 0, retries = 0;
    for (int32_t value; read(pipe_ends[0], &value, sizeof value) == sizeof value;) {
        if (value > 0) {
            numbers.insert(value);
            ++taken;
        } else {
            retries += -int64_t(value) - 1;
        }
    }
    close(pipe_ends[0]);
    EXPECT_TRUE(all_done);
    EXPECT_EQ(taken, PROCESSES * INSERTS);
    EXPECT_EQ(numbers.size(), size_t(PROCESSES * INSERTS)) << "a number was handed out twice";
    EXPECT_EQ(*numbers.rbegin(), PROCESSES * INSERTS) << "a rolled-back attempt gives no number away";
    EXPECT_EQ(plain_sql(conninfo, "SELECT count(*) FROM ostrin_records_1"), std::to_string(PROCESSES * INSERTS));
    EXPECT_EQ(plain_sql(conninfo, "SHOW default_transaction_isolation"), GetParam().shown);
    if (GetParam().collides) {
        EXPECT_GT(retries, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Isolation, ServerConcurrentWriters, ::testing::ValuesIn(isolation_cases),
                         [](const auto &p) { return std::string(p.param.name); });

// ---- Lock waits ---------------------------------------------------------

struct lock_case {
    const char *name;
    const char *lock; // "@" stands for the record table
    bool write;       // the call blocked is an insert (else a read)
    int32_t status;   // what it returns while the lock is held
};
void PrintTo(const lock_case &c, std::ostream *out) { *out << c.name; }

class ServerLockWait : public ::testing::TestWithParam<lock_case> {};

const lock_case lock_cases[] = {
    {"HighWaterMarkRowLockedStopsAnInsert", "SELECT 1 FROM ostrin_catalog FOR UPDATE", true, STATUS_BUSY},
    {"TableLockedForAllStopsARead", "LOCK TABLE @ IN ACCESS EXCLUSIVE MODE", false, STATUS_BUSY},
    {"TableLockedForWritesLetsAReadPass", "LOCK TABLE @ IN EXCLUSIVE MODE", false, STATUS_OK},
    {"TableLockedForWritesStopsAnInsert", "LOCK TABLE @ IN EXCLUSIVE MODE", true, STATUS_BUSY},
};

TEST_P(ServerLockWait, EndsWithinTheBusyTimeout) {
    scoped_setting timeout("OSTRIN_BUSY_TIMEOUT_MS", "300");
    scratch_schema schema;
    session db(schema.conninfo());
    server_table table;
    make_table(db, table);
    std::string lock = GetParam().lock;
    if (size_t at = lock.find('@'); at != std::string::npos) lock.replace(at, 1, records_table_name(table.id));
    lock_holder holder(schema.conninfo(), lock);
    auto operation = [&] {
        row_set batch;
        return GetParam().write ? insert_numbered(db, table, 1)
                                : server_read(db, table, read_from::first, 0, nullptr, 0, 10, batch);
    };
    auto start = clock_type::now();
    EXPECT_EQ(operation(), GetParam().status) << db.last_error();
    double waited = seconds_since(start);
    if (GetParam().status == STATUS_BUSY) {
        EXPECT_GE(waited, 0.25);
    }
    EXPECT_LT(waited, 3.0);
    holder.release();
    EXPECT_EQ(operation(), STATUS_OK) << "once the lock is gone";
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerLockWait, ::testing::ValuesIn(lock_cases),
                         [](const auto &p) { return std::string(p.param.name); });

// ---- A server that crashes and comes back -------------------------------

TEST(ServerOutage, CallsFailWithoutHangingAndTheSameSessionGoesOnAfterTheRestart) {
    scoped_setting timeout("OSTRIN_BUSY_TIMEOUT_MS", "10000");
    private_server server;
    session db(server.conninfo());
    server_table table;
    make_table(db, table);
    for (int n : {1, 2, 3}) ASSERT_EQ(insert_numbered(db, table, n), STATUS_OK);

    // A call under way when the server goes down fails with a status of
    // its own, at once: not after the busy timeout.
    {
        lock_holder holder(server.conninfo(), "SELECT 1 FROM ostrin_catalog FOR UPDATE");
        auto blocked = std::async(std::launch::async, [&] { return insert_numbered(db, table, 4); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto start = clock_type::now();
        server.crash();
        EXPECT_EQ(blocked.get(), STATUS_CONNECTION_LOST) << db.last_error();
        EXPECT_LT(seconds_since(start), 3.0);
    }
    // Calls while it is down fail fast, saying the server cannot be reached.
    for (int i = 0; i < 3; ++i) {
        auto start = clock_type::now();
        row_set batch;
        EXPECT_EQ(server_read(db, table, read_from::first, 0, nullptr, 0, 10, batch), STATUS_SERVER_UNREACHABLE);
        EXPECT_FALSE(db.last_error().empty());
        EXPECT_LT(seconds_since(start), 3.0);
    }
    // After the restart the same session (the same process, nothing
    // reloaded) goes on, and every acknowledged write is there.
    server.restart();
    ASSERT_EQ(insert_numbered(db, table, 5), STATUS_OK) << db.last_error();
    row_set batch;
    ASSERT_EQ(server_read(db, table, read_from::first, 3, nullptr, 0, 100, batch), STATUS_OK);
    std::string tags;
    for (size_t i = 0; i < batch.count(); ++i) tags += char(batch.record(i)[16]);
    EXPECT_EQ(tags, "1235") << "the four acknowledged, not the one under way at the crash";

    // A connection lost while idle (a restart between two calls) is
    // replaced before the next call, which then succeeds.
    uint64_t opened = db.connections_opened();
    server.crash();
    server.restart();
    EXPECT_EQ(insert_numbered(db, table, 6), STATUS_OK) << db.last_error();
    EXPECT_EQ(db.connections_opened(), opened + 1);
}

// ---- Logins ------------------------------------------------------------

struct login_case {
    const char *name;
    const char *settings; // added to the test server's connection string
    int32_t status;
    const char *named; // the error names this
};
void PrintTo(const login_case &c, std::ostream *out) { *out << c.name; }

class ServerLogin : public ::testing::TestWithParam<login_case> {};

const login_case login_cases[] = {
    {"UnknownRoleIsRefused", " user=nobody_such password=hunter2", STATUS_LOGIN_REFUSED, "nobody_such"},
    {"MissingDatabaseIsRefused", " dbname=no_such_log password=hunter2", STATUS_LOGIN_REFUSED, "no_such_log"},
    {"MissingSocketIsUnreachable", " host=/nonexistent-ostrin-socket-dir password=hunter2",
     STATUS_SERVER_UNREACHABLE, "/nonexistent-ostrin-socket-dir"},
};

TEST_P(ServerLogin, FailsTheFirstCallWithItsCauseAndNoPassword) {
    session db(test_server() + GetParam().settings);
    server_table table;
    EXPECT_EQ(server_open(db, "KV2Group.DBF", table), GetParam().status);
    EXPECT_NE(db.last_error().find(GetParam().named), std::string::npos) << db.last_error();
    EXPECT_EQ(db.last_error().find("hunter2"), std::string::npos) << db.last_error();
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerLogin, ::testing::ValuesIn(login_cases),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(ServerConninfo, IsShownWithoutItsPassword) {
    const struct {
        const char *conninfo, *shown;
    } cases[] = {
        {"host=db.site dbname=kestrava user=kv password=hunter2", "user=kv dbname=kestrava host=db.site"},
        {"postgresql://kv:hunter2@db.site:5433/kestrava?sslmode=require",
         "user=kv dbname=kestrava host=db.site port=5433 sslmode=require"},
        {"host='unterminated password=hunter2", "(unreadable connection string)"},
        // libpq ends the user information at the first '@': the password's
        // tail would show as the host.
        {"postgresql://kv:hunter@2@db.site/kestrava", "user=kv dbname=kestrava host=****@db.site"},
    };
    for (const auto &c : cases) EXPECT_EQ(shown_conninfo(c.conninfo), c.shown);
}

// ---- Forked children ---------------------------------------------------

TEST(ServerFork, AChildOpensItsOwnConnectionAndLeavesTheParentsAlone) {
    scratch_schema schema;
    std::shared_ptr<session> parent = process_session(schema.conninfo());
    server_table table;
    make_table(*parent, table);
    ASSERT_EQ(insert_numbered(*parent, table, 1), STATUS_OK);
    const std::string backend = through_session(*parent, "SELECT pg_backend_pid()");

    bool child_ok = in_processes(1, [&](int) {
        std::shared_ptr<session> own = process_session(schema.conninfo());
        server_table mine;
        bool ok = own != parent && server_open(*own, "t.DBF", mine) == STATUS_OK &&
                  insert_numbered(*own, mine, 2) == STATUS_OK;
        // The parent's session object, used here all the same, connects
        // anew rather than speak on the parent's connection.
        ok = ok && insert_numbered(*parent, table, 3) == STATUS_OK &&
             through_session(*parent, "SELECT pg_backend_pid()") != backend;
        return ok;
    });
    EXPECT_TRUE(child_ok);
    ASSERT_EQ(insert_numbered(*parent, table, 4), STATUS_OK) << parent->last_error();
    EXPECT_EQ(through_session(*parent, "SELECT pg_backend_pid()"), backend) << "the parent's connection lives on";
    uint32_t count = 0;
    ASSERT_EQ(server_count(*parent, table, count), STATUS_OK);
    EXPECT_EQ(count, 4u);
}

// ---- Session settings --------------------------------------------------

TEST(ServerSettings, CommitsStayDurableAndLockWaitsFollowTheBusyTimeout) {
    scoped_setting timeout("OSTRIN_BUSY_TIMEOUT_MS", "1234");
    scratch_schema schema;
    const struct {
        const char *options, *synchronous_commit;
    } cases[] = {{"", "on"}, {"-c synchronous_commit=off", "on"}, {"-c synchronous_commit=remote_apply", "remote_apply"}};
    for (const auto &c : cases) {
        session db(schema.conninfo(c.options));
        EXPECT_EQ(through_session(db, "SHOW synchronous_commit"), c.synchronous_commit) << c.options;
        EXPECT_EQ(through_session(db, "SHOW lock_timeout"), "1234ms");
    }
    scoped_setting no_wait("OSTRIN_BUSY_TIMEOUT_MS", "0");
    session db(schema.conninfo());
    EXPECT_EQ(through_session(db, "SHOW lock_timeout"), "1ms") << "0 means not waiting, never waiting forever";
}

} // namespace
