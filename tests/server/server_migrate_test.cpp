// Moving a site between the files of a data directory and the test server
// with `kestrava site migrate`: both ways, every record checked, the local
// files moved out of the way and never read again, a rerun a no-op, an
// interrupted migration finished by running it again, and a server that
// holds another site refused before anything is written.
#include "server_test_support.h"

#include "cli_support.h"
#include "kestrava_tables.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace cli_test;
using kestrava_cli::json;

namespace {

class SiteMigrate : public ::testing::Test {
  protected:
    settings_list on_server() const { return {{"OSTRIN_SERVER", schema.conninfo()}}; }
    // Runs the command in dir, with the server named or not.
    run_result in(const std::string &dir, std::vector<std::string> arguments, bool server) {
        arguments.insert(arguments.begin(), {"--data", dir});
        return run_kestrava(arguments, server ? on_server() : settings_list{});
    }
    // What the site's views show, which a migration must keep.
    std::string views(const std::string &dir, bool server) {
        std::string shown;
        for (const std::vector<std::string> &view :
             {std::vector<std::string>{"group", "list"}, std::vector<std::string>{"item", "list", "--all"},
              std::vector<std::string>{"log", "list", "--all-groups"},
              std::vector<std::string>{"site", "show", "--no-header"}}) {
            const run_result result = in(dir, view, server);
            EXPECT_EQ(result.status, 0) << describe(result);
            shown += result.out;
        }
        return shown;
    }
    server_test::scratch_schema schema;
    scratch_directory root;
    const std::string a = root.file("a"), b = root.file("b");
};

// The checksums of a migration's JSON document, by table.
std::map<std::string, std::string> checksums(const json &doc) {
    std::map<std::string, std::string> sums;
    for (const json &table : doc.find("tables")->items())
        sums[table.find("name")->text()] = table.find("checksum")->text();
    return sums;
}

TEST_F(SiteMigrate, ToTheServerAndBackKeepsEveryRecord) {
    ASSERT_TRUE(make_site_directory(a));
    const std::string before = views(a, false);

    const run_result moved = in(a, {"--json", "site", "migrate", "--to-server"}, true);
    ASSERT_EQ(moved.status, 0) << describe(moved);
    const json doc = parse_json(moved);
    std::map<std::string, uint32_t> records;
    for (const json &table : doc.find("tables")->items()) {
        records[table.find("name")->text()] = uint32_t(table.find("records")->integer());
        EXPECT_EQ(table.find("added")->integer(), table.find("records")->integer()) << table.dump();
    }
    EXPECT_EQ(records, (std::map<std::string, uint32_t>{{"KV2Group.DBF", 3},
                                                        {"KV2Item.DBF", 6},
                                                        {"Kestrava/2025-12.DBF", 1},
                                                        {"Kestrava/2026-01.DBF", 2},
                                                        {"Kestrava/2026-02.DBF", 2},
                                                        {"Kestrava/2026-03.DBF", 1},
                                                        {"kestrava-site.conf", 1}}));
    // The local files went out of the way, and the server's tables are read.
    const std::string folder = a + "/moved-to-server";
    EXPECT_EQ(doc.find("moved_to")->text(), folder);
    for (const char *name : {"KV2Group.DBF", "KV2Item.DBF", "kestrava-site.conf", "Kestrava/2026-02.DBF"}) {
        EXPECT_FALSE(fs::exists(a + "/" + name)) << name;
        EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
    }
    EXPECT_TRUE(fs::exists(a + "/KV2Log.DBF")) << "the template stays: months are made from it";
    EXPECT_EQ(views(a, true), before);

    const run_result again = in(a, {"--json", "site", "migrate", "--to-server"}, true);
    EXPECT_EQ(again.status, 0) << describe(again);
    EXPECT_TRUE(parse_json(again).find("already_there")->integer());

    // Another workstation takes the site back into files of its own.
    ASSERT_EQ(in(b, {"init"}, true).status, 0);
    const run_result back = in(b, {"--json", "site", "migrate", "--to-files"}, true);
    ASSERT_EQ(back.status, 0) << describe(back);
    std::map<std::string, std::string> to_server = checksums(doc), to_files = checksums(parse_json(back));
    to_server.erase("kestrava-site.conf");
    to_files.erase("KV2Site.DBF");
    EXPECT_EQ(to_files, to_server) << "every record the same on both sides";
    EXPECT_EQ(views(b, false), before);
    const run_result refused = in(b, {"group", "list"}, true);
    EXPECT_EQ(refused.status, 1) << "with the server still named, the files are refused, never hidden";

    const run_result no_op = in(b, {"--json", "site", "migrate", "--to-files"}, true);
    ASSERT_EQ(no_op.status, 0) << describe(no_op);
    const json no_op_doc = parse_json(no_op);
    for (const json &table : no_op_doc.find("tables")->items())
        EXPECT_EQ(table.find("added")->integer(), 0) << table.dump();
}

// A migration stopped by Ctrl-C in the middle of a table stops between two
// records, leaves none of that table's records on the server (each table
// is one commit) and moves nothing, and says that a rerun writes them; the
// rerun finishes.
TEST_F(SiteMigrate, InterruptedMigrationIsFinishedByARerun) {
    ASSERT_TRUE(make_pumps_directory(a));
    // A month of many entries, written through the engine.
    constexpr uint32_t entries = 3000;
    {
        const std::string month = a + "/Kestrava/2026-05.DBF";
        const ostrin_table_def def = kestrava_tables::log_table_def();
        ASSERT_EQ(ostrin_create_table_file(month.c_str(), &def), STATUS_OK);
        uint8_t block[OSTRIN_POSITION_BLOCK_SIZE];
        int32_t key_lengths[OSTRIN_MAX_KEYS];
        server_test::scoped_setting fast("OSTRIN_SYNC", "normal");
        ASSERT_EQ(ostrin_open_table_file(key_lengths, month.c_str(), OSTRIN_OPEN_NORMAL, block), STATUS_OK);
        for (uint32_t i = 0; i < entries; ++i) {
            uint8_t record[96];
            std::memset(record, ' ', sizeof record);
            const int32_t group = 1, item = 1;
            const uint32_t at = 1777593600u + i * 60; // from 2026-05-01 00:00 UTC
            std::memcpy(record, &group, 4);
            std::memcpy(record + 4, &at, 4);
            std::memcpy(record + 8, &item, 4);
            uint8_t key[12];
            uint16_t length = sizeof record;
            ASSERT_EQ(ostrin_engine_call(OP_INSERT, block, record, &length, key, 0, key_lengths[0]), STATUS_OK);
        }
        uint16_t length = 0;
        ostrin_engine_call(OP_CLOSE, block, nullptr, &length, nullptr, 0, 0);
    }
    // The month's record table on the server ("" before it is made).
    const auto month_table = [&]() -> std::string {
        if (server_test::plain_sql(schema.conninfo(), "SELECT to_regclass('ostrin_catalog') IS NULL") == "t")
            return "";
        const std::string id = server_test::plain_sql(
            schema.conninfo(), "SELECT coalesce(max(id), 0) FROM ostrin_catalog WHERE name = 'Kestrava/2026-05.DBF'");
        return id == "0" ? "" : "ostrin_records_" + id;
    };
    const auto copied = [&] {
        const std::string table = month_table();
        return table.empty() ? 0L : std::stol(server_test::plain_sql(schema.conninfo(), "SELECT count(*) FROM " + table));
    };
    // Whether another session writes the month's records (holds the lock
    // that inserts take, until its commit).
    const auto being_written = [&] {
        const std::string table = month_table();
        return !table.empty() &&
               server_test::plain_sql(schema.conninfo(),
                                      "SELECT count(*) FROM pg_locks WHERE relation = to_regclass('" + table +
                                          "') AND mode = 'RowExclusiveLock' AND pid <> pg_backend_pid()") != "0";
    };
    {
        background_run migrating({"--data", a, "site", "migrate", "--to-server"}, on_server());
        while (migrating.running() && !being_written()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        migrating.signal(SIGINT);
        const run_result stopped = migrating.wait();
        EXPECT_EQ(stopped.status, 130) << describe(stopped);
        EXPECT_TRUE(contains(stopped.err, "interrupted by Ctrl-C (SIGINT) between two rows: ")) << describe(stopped);
        EXPECT_TRUE(contains(stopped.err, "none of the records of Kestrava/2026-05.DBF copied to the server "))
            << describe(stopped);
        EXPECT_TRUE(contains(stopped.err, " was written (they are written together or not at all); a rerun of the "
                                          "same command writes them"))
            << describe(stopped);
    }
    EXPECT_EQ(copied(), 0) << "nothing of the month under way";
    EXPECT_TRUE(fs::exists(a + "/KV2Group.DBF")) << "nothing moved";

    const run_result rerun = in(a, {"--json", "site", "migrate", "--to-server"}, true);
    ASSERT_EQ(rerun.status, 0) << describe(rerun);
    const json rerun_doc = parse_json(rerun);
    for (const json &table : rerun_doc.find("tables")->items())
        if (table.find("name")->text() == "Kestrava/2026-05.DBF") {
            EXPECT_EQ(table.find("records")->integer(), entries);
            EXPECT_EQ(table.find("added")->integer(), entries);
        }
    EXPECT_EQ(copied(), long(entries));
}

// A server that holds another site is refused before anything is written,
// naming what lies there; the local site stays as it was.
TEST_F(SiteMigrate, ServerHoldingAnotherSiteIsRefusedAndNothingWritten) {
    ASSERT_EQ(in(b, {"init"}, true).status, 0);
    ASSERT_EQ(in(b, {"group", "add", "OTHER", "Another site's group"}, true).status, 0);
    ASSERT_TRUE(make_pumps_directory(a));
    const tree_snapshot before = snapshot(a);
    const run_result refused = in(a, {"site", "migrate", "--to-server"}, true);
    EXPECT_EQ(refused.status, 1) << describe(refused);
    EXPECT_TRUE(contains(refused.err, "1 record in KV2Group.DBF that the files of " + a + " do not")) << describe(refused);
    EXPECT_TRUE(contains(refused.err, "group OTHER \"Another site's group\" (unique 1)")) << describe(refused);
    EXPECT_EQ(changes(before, snapshot(a)), "");
    EXPECT_EQ(in(b, {"item", "list", "--all"}, true).out, "no items in any group\n");
}

} // namespace
