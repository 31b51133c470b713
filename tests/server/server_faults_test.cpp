// A site's tables on a server when things go wrong: writers killed in the
// middle of a call, the server stopped at once during writes and started
// again under the same host process, a server that refuses the login or
// lacks the database, catalog or record tables that are not what the
// engine made, and a file with records where the server has no table.
#include "site_support.h"

#include "kestrava_tables.h"
#include "support/log_times.h"
#include "support/records.h"

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace site_test;

namespace {

using clock_type = std::chrono::steady_clock;

// The "code" member of a message-log line that reports engine status.
std::string logged_code(int32_t status) {
    return "\"code\":" + std::to_string(int32_t(0x80000000u | uint32_t(40000 + status)));
}

// Writers on two workstations, each killed with SIGKILL at a random moment
// of its writing (groups, their changes, items, entries into months it may
// be creating), round after round: every write acknowledged before a kill
// is there afterwards, and no number was given twice.
TEST(SiteFaults, WritersKilledMidCallLoseNoAcknowledgedWrite) {
    site s;
    const std::string dirs[] = {s.add_workstation(), s.add_workstation()};
    constexpr int KILLS = 12;
    std::mt19937 random(20260417);
    for (int k = 0; k < KILLS; ++k) {
        pid_t writers[2];
        for (int w = 0; w < 2; ++w) {
            writers[w] = fork();
            ASSERT_GE(writers[w], 0);
            if (writers[w] == 0)
                write_rounds(dirs[w], s.root() + "/acks", 2 * k + w, -1, 2034, 1 + k % 6, 3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + random() % 200));
        for (pid_t writer : writers) {
            kill(writer, SIGKILL);
            int status = 0;
            ASSERT_EQ(waitpid(writer, &status, 0), writer);
            EXPECT_TRUE(WIFSIGNALED(status)) << "a writer ended before it was killed: " << status;
        }
    }
    const std::vector<acknowledgement> acknowledged = acknowledgements::read(s.root() + "/acks");
    ASSERT_GT(acknowledged.size(), size_t(KILLS)) << "the writers wrote next to nothing before they were killed";
    load_library(dirs[0]);
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    expect_acknowledged(handle, acknowledged);
    kestrava_release_handle(handle);
    unload_library();
    std::printf("site faults: %d writers killed mid-call, %zu acknowledged writes, all present\n", 2 * KILLS,
                acknowledged.size());
}

// The server is stopped at once (pg_ctl stop -m immediate) while this host
// process writes, and started again: each call made meanwhile returns a
// result within the busy timeout, and after the restart the same loaded
// library writes again, with every write acknowledged before the stop in
// place.
TEST(SiteFaults, ServerStoppedDuringWritesAndStartedAgainLeavesTheHostWorking) {
    server_test::private_server server;
    site s(server.conninfo());
    const std::string dir = s.add_workstation();
    server_test::scoped_setting timeout("OSTRIN_BUSY_TIMEOUT_MS", "1000");
    load_library(dir);
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);

    std::vector<acknowledgement> acknowledged;
    int serial = 0;
    // One group and one entry of a month of its own; the longest either
    // call took, in seconds.
    auto write_some = [&](bool &all_ok) {
        double longest = 0;
        all_ok = true;
        for (int call = 0; call < 2; ++call) {
            const auto started = clock_type::now();
            ++serial;
            int result;
            if (call == 0) {
                result = write_new_group(handle, "G" + std::to_string(serial), "written");
                if (result == KESTRAVA_RESULT_OK) acknowledged.push_back({written::group, group_unique(handle), 0, 0});
            } else {
                const uint32_t time = month_time(2035, 1, serial % 24) + uint32_t(serial);
                result = write_log_entry(handle, time, 3, 1);
                if (result == KESTRAVA_RESULT_OK) acknowledged.push_back({written::entry, 3, int32_t(time), 1});
            }
            all_ok = all_ok && result == KESTRAVA_RESULT_OK;
            longest = std::max(longest, std::chrono::duration<double>(clock_type::now() - started).count());
        }
        return longest;
    };
    bool ok = false;
    for (int i = 0; i < 10; ++i) {
        write_some(ok);
        ASSERT_TRUE(ok) << "before the stop";
    }
    const size_t before_stop = acknowledged.size();

    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        server.crash();
    });
    // Writing on through the stop until calls fail, then a while more.
    double longest_failing = 0;
    int failing_rounds = 0;
    for (int i = 0; i < 2000 && failing_rounds < 5; ++i) {
        const double longest = write_some(ok);
        if (!ok) {
            ++failing_rounds;
            longest_failing = std::max(longest_failing, longest);
        }
    }
    stopper.join();
    EXPECT_EQ(failing_rounds, 5) << "calls kept succeeding with the server stopped";
    // The busy timeout and libpq's connect timeout (at least 2 s) bound a
    // call; 10 s is far past both, and far short of a hang.
    EXPECT_LT(longest_failing, 10.0) << "a call during the outage took too long";
    server.restart();
    write_some(ok);
    EXPECT_TRUE(ok) << "the first calls after the restart, in the same host process";
    kestrava_release_handle(handle);
    unload_library();

    load_library(dir);
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    expect_acknowledged(handle, acknowledged);
    kestrava_release_handle(handle);
    unload_library();
    std::printf("site faults: %zu writes acknowledged before the stop, %zu in all, calls during the outage took at "
                "most %.2f s\n",
                before_stop, acknowledged.size(), longest_failing);
}

// A server that answers but refuses the login, or has no such database, or
// none that answers: the library loads, and its first gated call fails
// with the gate's report, whose code names the cause and whose detail in
// the message log says what the server said, without the password.
struct refusal_case {
    const char *name;
    const char *extra;          // added to the test server's connection string
    int32_t status;             // the engine status in the report's code
    const char *detail;         // a part of the logged detail
};
void PrintTo(const refusal_case &c, std::ostream *out) { *out << c.name; }

const refusal_case refusals[] = {
    {"UnknownRole", " user=nobody password=sekrit", STATUS_LOGIN_REFUSED, "role \\\"nobody\\\" does not exist"},
    {"MissingDatabase", " dbname=nowhere password=sekrit", STATUS_LOGIN_REFUSED,
     "database \\\"nowhere\\\" does not exist"},
    {"NoServerThere", " host=/nonexistent password=sekrit", STATUS_SERVER_UNREACHABLE, "No such file or directory"},
};

class SiteRefusedLogin : public ::testing::TestWithParam<refusal_case> {};

TEST_P(SiteRefusedLogin, FirstGatedCallReportsTheCauseWithoutThePassword) {
    const refusal_case &c = GetParam();
    site s;
    const std::string dir = s.add_workstation();
    server_test::scoped_setting refused("OSTRIN_SERVER", (s.conninfo() + c.extra).c_str());
    load_library(dir);
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    EXPECT_EQ(write_new_group(handle, "G", "refused"), KESTRAVA_RESULT_FAILED);
    kestrava_release_handle(handle);
    unload_library();
    const std::vector<std::string> lines = message_log_lines(dir);
    ASSERT_EQ(lines.size(), 1u);
    const std::string &line = lines[0];
    EXPECT_NE(line.find("Kestrava files not opened"), std::string::npos) << line;
    EXPECT_NE(line.find(logged_code(c.status)),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(c.detail), std::string::npos) << line;
    EXPECT_EQ(line.find("sekrit"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Cases, SiteRefusedLogin, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<refusal_case> &param) { return param.param.name; });

// Catalog or record tables changed behind the engine's back are refused as
// a foreign or damaged table file is: a month at its open (reported with
// the month's path), the group table at the library's load (reported by the
// gate).
struct hostile_case {
    const char *name;
    const char *table; // the catalog name tampered with
    const char *sql;   // run with $ID replaced by its catalog id
    int32_t status;
};
void PrintTo(const hostile_case &c, std::ostream *out) { *out << c.name; }

const hostile_case hostile_tables[] = {
    {"MonthSegmentPastTheRecord", "Kestrava/2036-02.DBF",
     "UPDATE ostrin_catalog_segments SET length = 200 WHERE table_id = $ID", STATUS_NOT_A_TABLE},
    {"MonthKeyRowMissing", "Kestrava/2036-02.DBF", "DELETE FROM ostrin_catalog_segments WHERE table_id = $ID",
     STATUS_NOT_A_TABLE},
    {"MonthRecordTableMissing", "Kestrava/2036-02.DBF", "DROP TABLE ostrin_records_$ID", STATUS_DAMAGED},
    {"MonthRecordTableOfAnotherShape", "Kestrava/2036-02.DBF", "ALTER TABLE ostrin_records_$ID ADD COLUMN extra int",
     STATUS_NOT_A_TABLE},
    {"GroupKeyCountBelowItsKeyRows", "KV2Group.DBF", "UPDATE ostrin_catalog SET key_count = 2 WHERE id = $ID",
     STATUS_NOT_A_TABLE},
};

class SiteHostileTable : public ::testing::TestWithParam<hostile_case> {};

TEST_P(SiteHostileTable, IsRefusedAndReported) {
    const hostile_case &c = GetParam();
    site s;
    const std::string dir = s.add_workstation();
    const uint32_t february = utc_time(2036, 2, 10);
    load_library(dir);
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    ASSERT_EQ(write_log_entry(handle, february, 1, 1), KESTRAVA_RESULT_OK);
    kestrava_release_handle(handle);
    unload_library();

    std::string sql = c.sql;
    const std::string id = s.sql(std::string("SELECT id FROM ostrin_catalog WHERE name = '") + c.table + "'");
    sql.replace(sql.find("$ID"), 3, id);
    s.sql(sql);

    load_library(dir);
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    const bool month = std::string(c.table).rfind("Kestrava/", 0) == 0;
    EXPECT_EQ(kestrava_log_readby_timestamp(handle, 1, february, 1), KESTRAVA_RESULT_FAILED);
    kestrava_release_handle(handle);
    unload_library();
    const std::vector<std::string> lines = message_log_lines(dir);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(month ? dir + "/Kestrava/2036-02.DBF" : "Kestrava files not opened"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(logged_code(c.status)),
              std::string::npos)
        << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, SiteHostileTable, ::testing::ValuesIn(hostile_tables),
                         [](const ::testing::TestParamInfo<hostile_case> &param) { return param.param.name; });

// A month's table file with entries, kept from before the site's tables
// moved to the server, where the server has no such month: the library's
// write is refused with the month reported, the file is never copied over,
// and a read is a failure, not "no entry".
TEST(SiteFaults, MonthFileWithEntriesWhereTheServerHasNoneIsNeverReplaced) {
    site s;
    const std::string dir = s.add_workstation();
    const std::string month = dir + "/Kestrava/2037-06.DBF";
    const uint32_t june = utc_time(2037, 6, 2);
    {
        // Written as files, before OSTRIN_SERVER was set.
        server_test::scoped_setting files("OSTRIN_SERVER", "");
        const ostrin_table_def def = kestrava_tables::log_table_def();
        ASSERT_EQ(ostrin_create_table(month.c_str(), &def), STATUS_OK);
        uint8_t block[OSTRIN_POSITION_BLOCK_SIZE] = {}, record[96] = {}, key[12] = {};
        int32_t key_lengths[OSTRIN_MAX_KEYS] = {};
        ASSERT_EQ(engine_open(key_lengths, month.c_str(), 0, block), STATUS_OK);
        std::memcpy(record + 4, &june, 4);
        uint16_t length = 96;
        ASSERT_EQ(engine_call(OP_INSERT, block, record, &length, key, 0, 12), STATUS_OK);
        engine_call(OP_CLOSE, block, nullptr, &length, nullptr, 0, 0);
    }
    const std::string before = contents_of(month);
    load_library(dir);
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    EXPECT_EQ(write_log_entry(handle, june + 60, 0, 0), KESTRAVA_RESULT_FAILED);
    EXPECT_EQ(kestrava_log_readby_timestamp(handle, 0, june, 0), KESTRAVA_RESULT_FAILED);
    kestrava_release_handle(handle);
    unload_library();
    EXPECT_EQ(contents_of(month), before);
    EXPECT_EQ(s.sql("SELECT count(*) FROM ostrin_catalog WHERE name = 'Kestrava/2037-06.DBF'"), "0");
    const std::vector<std::string> lines = message_log_lines(dir);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string &line : lines) {
        EXPECT_NE(line.find(month), std::string::npos) << line;
        EXPECT_NE(line.find(logged_code(STATUS_LOCAL_TABLE)),
                  std::string::npos)
            << line;
    }
}

} // namespace
