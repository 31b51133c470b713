// The kestrava command on two workstations of one site, their tables on
// the test server: init makes the second one join the tables the first
// made, and what either writes the other lists; the data-directory check
// knows a server-backed directory; init refuses a server table that is not
// Kestrava's; a refused login names its cause; a site on the server reads
// no table from the files here; a listing that the server's going away
// cuts short ends its JSON document as incomplete.
#include "server_test_support.h"

#include "cli_support.h"
#include "kestrava_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace cli_test;

namespace {

class SiteCommand : public ::testing::Test {
  protected:
    // Runs the command in dir with the site's tables on the server.
    run_result in(const std::string &dir, std::vector<std::string> arguments, const std::string &extra = "") {
        arguments.insert(arguments.begin(), {"--data", dir});
        return run_kestrava(arguments, {{"OSTRIN_SERVER", schema.conninfo() + extra}});
    }
    std::string ok(const std::string &dir, const std::vector<std::string> &arguments) {
        run_result result = in(dir, arguments);
        EXPECT_EQ(result.status, 0) << describe(result);
        return result.out;
    }
    server_test::scratch_schema schema;
    scratch_directory site;
    const std::string a = site.file("a"), b = site.file("b");
};

TEST_F(SiteCommand, TwoWorkstationsInitedOnOneServerKeepOneLog) {
    EXPECT_TRUE(contains(ok(a, {"init"}), "KV2Group.DBF and KV2Item.DBF created"));
    EXPECT_TRUE(contains(ok(b, {"init"}), "KV2Group.DBF and KV2Item.DBF joined"));
    EXPECT_FALSE(fs::exists(a + "/KV2Group.DBF")) << "the group table is on the server";
    EXPECT_TRUE(fs::is_regular_file(b + "/KV2Log.DBF") && fs::is_directory(b + "/Kestrava"));

    ok(a, {"group", "add", "PUMPS", "Pumps"});
    ok(b, {"item", "add", "PUMPS", "1", "--desc", "Check seals"});
    ok(a, {"log", "add", "PUMPS", "1", "--at", "2026-04-03 10:00", "--backdate", "--comment", "Seals replaced", "--tech", "JM"});
    ok(b, {"log", "add", "PUMPS", "1", "--at", "2026-05-03 10:00", "--backdate", "--comment", "Seals checked"});
    const std::string expected = "TIME                 ITEM  DESCRIPTION  TECH  COMMENT\n"
                                 "2026-04-03 10:00:00     1  Check seals  JM    Seals replaced\n"
                                 "2026-05-03 10:00:00     1  Check seals        Seals checked\n";
    // Without a range: the months come from the server, each made by one
    // workstation only.
    EXPECT_EQ(ok(a, {"log", "list", "PUMPS"}), expected);
    EXPECT_EQ(ok(b, {"log", "list", "PUMPS"}), expected);
    EXPECT_FALSE(fs::exists(b + "/Kestrava/2026-04.DBF"));
    EXPECT_FALSE(fs::exists(a + "/Kestrava/2026-05.DBF"));
}

// The site's settings live on the server: every workstation reads the zone
// the first one kept, a second init joins it (and refuses another zone),
// a change on one is seen on the other, and no workstation keeps a file
// of settings.
TEST_F(SiteCommand, SettingsOnTheServerAreEveryWorkstations) {
    if (!fs::exists("/usr/share/zoneinfo/Europe/Paris")) GTEST_SKIP() << "no time zone data";
    EXPECT_TRUE(contains(ok(a, {"init", "--tz", "Europe/Paris"}), "the site's time zone is Europe/Paris, kept in the "
                                                                  "table KV2Site.DBF on the server"));
    run_result other_zone = in(b, {"init", "--tz", "Asia/Tokyo"});
    EXPECT_EQ(other_zone.status, 2) << describe(other_zone);
    EXPECT_TRUE(contains(other_zone.err, "keeps the zone Europe/Paris")) << describe(other_zone);
    EXPECT_FALSE(fs::exists(b)) << "nothing made";
    EXPECT_TRUE(contains(ok(b, {"init"}), "it works in the site's time zone Europe/Paris"));
    EXPECT_FALSE(fs::exists(a + "/kestrava-site.conf") || fs::exists(b + "/kestrava-site.conf"));

    ok(a, {"group", "add", "PUMPS", "Pumps"});
    ok(a, {"item", "add", "PUMPS", "1"});
    ok(a, {"log", "add", "PUMPS", "1", "--at", "2026-06-30T22:30:00Z", "--backdate", "--comment", "Late"});
    const std::string listed = "TIME                 ITEM  DESCRIPTION  TECH  COMMENT\n"
                               "2026-07-01 00:30:00     1                     Late\n";
    EXPECT_EQ(ok(b, {"log", "list", "PUMPS"}), listed);
    EXPECT_EQ(server_test::plain_sql(schema.conninfo(), "SELECT string_agg(name, ',') FROM ostrin_catalog WHERE "
                                                        "name LIKE 'Kestrava/%'"),
              "Kestrava/2026-07.DBF")
        << "filed in July, as in Paris, not in June, as in the workstations' UTC";

    ok(b, {"site", "set", "zone", "Europe/Berlin", "--force"});
    const kestrava_cli::json shown = parse_json(in(a, {"--json", "site", "show"}));
    EXPECT_EQ(shown.find("settings")->items().at(0).find("value")->text(), "Europe/Berlin");
    EXPECT_EQ(ok(a, {"log", "list", "PUMPS"}), listed) << "Berlin keeps Paris's clock";
}

// Two workstations changing the site's settings at once on the server:
// every change is kept, each key a record of its own.
TEST_F(SiteCommand, SettingsChangedAtOnceOnTwoWorkstationsAreEveryOneKept) {
    ok(a, {"init", "--tz", "UTC"});
    ok(b, {"init"});
    std::vector<std::unique_ptr<background_run>> runs;
    for (int type = 10; type < 26; ++type)
        runs.push_back(std::make_unique<background_run>(
            std::vector<std::string>{"--data", type % 2 ? a : b, "site", "set", "rule." + std::to_string(type), "none"},
            settings_list{{"OSTRIN_SERVER", schema.conninfo()}}));
    for (auto &run : runs) {
        const run_result result = run->wait();
        EXPECT_EQ(result.status, 0) << describe(result);
    }
    const kestrava_cli::json shown = parse_json(in(a, {"--json", "site", "show"}));
    std::vector<std::string> kept;
    for (const kestrava_cli::json &setting : shown.find("settings")->items())
        if (setting.find("value")->type() == kestrava_cli::json::kind::string)
            kept.push_back(setting.find("key")->text() + "=" + setting.find("value")->text());
    for (int type = 10; type < 26; ++type)
        EXPECT_NE(std::find(kept.begin(), kept.end(), "rule." + std::to_string(type) + "=none"), kept.end()) << type;
}

// A data directory that holds a site in files is refused with a server
// named, whose tables of the same names would hide them: the message names
// the files and the two ways out, and nothing is read or written.
TEST_F(SiteCommand, FilesOfASiteAreNeverHiddenByTheServer) {
    ASSERT_TRUE(make_pumps_directory(a, {{"log", "add", "PUMPS", "1", "--at", "2026-04-03 10:00", "--backdate"},
                                         {"log", "add", "PUMPS", "1", "--at", "2026-04-04 10:00", "--backdate"}}));
    // The server holds a site of its own, whose April is empty.
    ok(b, {"init"});
    ok(b, {"group", "add", "PUMPS", "Pumps on the server"});
    const tree_snapshot before = snapshot(a);
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"log", "list", "PUMPS"}, std::vector<std::string>{"group", "add", "FANS", "Fans"},
          std::vector<std::string>{"site", "show"}}) {
        const run_result refused = in(a, command);
        EXPECT_EQ(refused.status, 1) << describe(refused);
        EXPECT_TRUE(contains(refused.err, "holds a site of its own in files (KV2Group.DBF, KV2Item.DBF, "
                                          "kestrava-site.conf, Kestrava/2026-04.DBF (2 records))"))
            << describe(refused);
        EXPECT_TRUE(contains(refused.err, "`kestrava site migrate --to-server`, or unset OSTRIN_SERVER"))
            << describe(refused);
    }
    EXPECT_EQ(changes(before, snapshot(a)), "");
    EXPECT_EQ(ok(b, {"group", "list"}), "CODE   DESCRIPTION          UNIQUE\n"
                                        "PUMPS  Pumps on the server       1\n");
}

// Every workstation's reports reach the site-wide table on the server, one
// row for a run of one report, and `messages` shows them all with their
// workstation's names; --here shows this workstation's only.
TEST_F(SiteCommand, MessagesOfEveryWorkstationAreTheSites) {
    ok(a, {"init"});
    ok(b, {"init"});
    ok(a, {"group", "add", "PUMPS", "Pumps"});
    ok(a, {"item", "add", "PUMPS", "1"});
    // With a template that is no table a workstation cannot make a month:
    // each write into a new month fails with a report.
    for (const std::string &dir : {a, b}) std::ofstream(dir + "/KV2Log.DBF", std::ios::trunc) << "no table";
    const auto fail_on = [&](const std::string &dir, const char *workstation, int times) {
        for (int i = 0; i < times; ++i) {
            run_result failed = run_kestrava({"--data", dir, "log", "add", "PUMPS", "1", "--at", "2026-08-01", "--backdate"},
                                             {{"OSTRIN_SERVER", schema.conninfo()}, {"OSTRIN_WORKSTATION", workstation}});
            ASSERT_EQ(failed.status, 1) << describe(failed);
        }
    };
    fail_on(a, "north", 50);
    fail_on(b, "south", 1);
    EXPECT_EQ(server_test::plain_sql(schema.conninfo(), "SELECT count(*) FROM ostrin_catalog WHERE name = "
                                                        "'ostrin-messages.DBF'"),
              "1");
    const std::string lines = read_file(a + "/ostrin-messages.jsonl");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;

    const kestrava_cli::json every = parse_json(run_kestrava({"--data", b, "--json", "messages"},
                                                            {{"OSTRIN_SERVER", schema.conninfo()},
                                                             {"OSTRIN_WORKSTATION", "south"}}));
    const std::vector<kestrava_cli::json> &rows = every.find("messages")->items();
    ASSERT_EQ(rows.size(), 2u) << every.dump();
    EXPECT_EQ(rows[0].find("workstation")->text(), "north");
    EXPECT_EQ(rows[0].find("repeated")->integer(), 49);
    EXPECT_TRUE(contains(rows[0].find("text")->text(), "2026-08.DBF")) << every.dump();
    EXPECT_EQ(rows[1].find("workstation")->text(), "south");

    const kestrava_cli::json here = parse_json(run_kestrava({"--data", b, "--json", "messages", "--here"},
                                                            {{"OSTRIN_SERVER", schema.conninfo()},
                                                             {"OSTRIN_WORKSTATION", "south"}}));
    ASSERT_EQ(here.find("messages")->items().size(), 1u) << here.dump();
    EXPECT_EQ(here.find("messages")->items()[0].find("workstation")->text(), "south");
}

// A report posted during an import, whose write batch is one transaction
// on the server, stays in this workstation's log, where `messages` shows
// it: in the site-wide table its row (and its repeats after it) went with
// the batch when the import stopped.
TEST_F(SiteCommand, AReportOfAStoppedImportIsNeverLostWithItsBatch) {
    ok(a, {"init"});
    ok(a, {"group", "add", "PUMPS", "Pumps"});
    ok(a, {"item", "add", "PUMPS", "1"});
    // No month can be made from a template that is no table.
    std::ofstream(a + "/KV2Log.DBF", std::ios::trunc) << "no table";
    std::ofstream(site.file("log.csv")) << "time,group,item,comment\n2026-08-01T10:00:00+00:00,PUMPS,1,Seals\n";
    const run_result stopped = in(a, {"import", "log", site.file("log.csv")});
    EXPECT_EQ(stopped.status, 1) << describe(stopped);
    EXPECT_TRUE(contains(stopped.err, "none of the rows of")) << describe(stopped);
    const run_result again = in(a, {"log", "add", "PUMPS", "1", "--at", "2026-08-02", "--backdate"});
    EXPECT_EQ(again.status, 1) << describe(again);

    const kestrava_cli::json shown = parse_json(in(a, {"--json", "messages"}));
    const std::vector<kestrava_cli::json> &rows = shown.find("messages")->items();
    ASSERT_EQ(rows.size(), 1u) << shown.dump();
    EXPECT_TRUE(contains(rows[0].find("text")->text(), "/Kestrava/2026-08.DBF")) << shown.dump();
    EXPECT_EQ(rows[0].find("repeated")->integer(), 1) << shown.dump();
}

TEST_F(SiteCommand, DataDirectoryCheckKnowsAServerBackedDirectory) {
    // Never inited here: no template.
    run_result never = in(a, {"group", "list"});
    EXPECT_EQ(never.status, 1);
    EXPECT_TRUE(contains(never.err, "is not a data directory (no KV2Log.DBF): run `kestrava init` first"))
        << describe(never);
    EXPECT_FALSE(fs::exists(a));
    // A template here, but the server has no tables.
    fs::create_directories(a);
    run_result made = run_kestrava({"--data", a, "init"}); // as files, no server
    ASSERT_EQ(made.status, 0) << describe(made);
    fs::remove(a + "/KV2Group.DBF");
    fs::remove(a + "/KV2Item.DBF");
    fs::remove(a + "/kestrava-site.conf");
    run_result empty = in(a, {"group", "list"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(contains(empty.err, "is not a data directory (no KV2Group.DBF on the server")) << describe(empty);

    ok(b, {"init"});
    EXPECT_EQ(ok(b, {"group", "list"}), "no groups\n");
}

TEST_F(SiteCommand, InitRefusesAServerTableThatIsNotKestravasAndMakesNothing) {
    {
        // Another program made an item table of another definition.
        server_test::scoped_setting server("OSTRIN_SERVER", schema.conninfo().c_str()), data("OSTRIN_DATA_DIR",
                                                                                               b.c_str());
        const ostrin_table_def other = kestrava_tables::group_table_def();
        ASSERT_EQ(ostrin_create_table((b + "/KV2Item.DBF").c_str(), &other), STATUS_OK);
    }
    run_result refused = in(b, {"init"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "holds a KV2Item.DBF that is not Kestrava's table")) << describe(refused);
    EXPECT_FALSE(fs::exists(b)) << "nothing made";
    EXPECT_EQ(server_test::plain_sql(schema.conninfo(), "SELECT count(*) FROM ostrin_catalog"), "1");
}

// Makes a table file at path on this machine, whatever OSTRIN_SERVER says,
// holding records (each def.record_length bytes); false when it cannot.
bool make_local_table(const std::string &path, const ostrin_table_def &def,
                      const std::vector<std::string> &records) {
    if (ostrin_create_table_file(path.c_str(), &def) != STATUS_OK) return false;
    int32_t key_lengths[OSTRIN_MAX_KEYS] = {};
    uint8_t block[OSTRIN_POSITION_BLOCK_SIZE] = {}, key[OSTRIN_MAX_KEY_LENGTH + 1] = {};
    if (ostrin_open_table_file(key_lengths, path.c_str(), OSTRIN_OPEN_NORMAL, block) != STATUS_OK) return false;
    bool done = true;
    for (std::string record : records) {
        record.resize(def.record_length, ' ');
        uint16_t length = def.record_length;
        done = done && ostrin_engine_call(OP_INSERT, block, record.data(), &length, key, 0, key_lengths[0]) ==
                           STATUS_OK;
    }
    uint16_t none = 0;
    ostrin_engine_call(OP_CLOSE, block, nullptr, &none, nullptr, 0, 0);
    return done;
}

// A site on the server reads its tables there only: a file here named like
// a table the server lacks (settings kept in a table, the site's messages)
// is never taken for the site's. `table FILE` shows the file named, inside
// the data directory or not, and never the server's table of that name.
TEST_F(SiteCommand, ASiteOnTheServerReadsNoTableFromFilesHereAndTableShowsTheFileNamed) {
    const std::string elsewhere = site.file("elsewhere");
    const ostrin_table_def groups = kestrava_tables::group_table_def();
    std::string pumps(94, ' '), fans(94, ' ');
    pumps.replace(0, 4, std::string("\x01\0\0\0", 4)).replace(4, 2, std::string(2, '\0')).replace(6, 5, "PUMPS");
    fans.replace(0, 4, std::string("\x02\0\0\0", 4)).replace(4, 2, std::string(2, '\0')).replace(6, 4, "FANS");
    {
        // A site on the server made before sites kept settings: its group
        // and item tables there, its template here.
        server_test::scoped_setting server("OSTRIN_SERVER", schema.conninfo().c_str()), data("OSTRIN_DATA_DIR",
                                                                                               a.c_str());
        fs::create_directories(a + "/Kestrava");
        fs::create_directories(elsewhere);
        const ostrin_table_def items = kestrava_tables::item_table_def(), log = kestrava_tables::log_table_def();
        ASSERT_EQ(ostrin_create_table((a + "/KV2Group.DBF").c_str(), &groups), STATUS_OK);
        ASSERT_EQ(ostrin_create_table((a + "/KV2Item.DBF").c_str(), &items), STATUS_OK);
        ASSERT_EQ(ostrin_create_table_file((a + "/KV2Log.DBF").c_str(), &log), STATUS_OK);
        // Files here of names the server lacks, with records: the settings
        // table (a key's name in 32 bytes, its value after it) and the
        // site's messages.
        ostrin_table_def settings{};
        settings.record_length = 512;
        settings.key_count = 1;
        settings.keys[0].segment_count = 1;
        settings.keys[0].segments[0] = {0, 32, OSTRIN_SEGMENT_BYTES};
        ASSERT_TRUE(make_local_table(a + "/KV2Site.DBF", settings,
                                     {"zone" + std::string(28, ' ') + "Asia/Tokyo"}));
        ostrin_table_def message_table{};
        ostrin_message_table_def(&message_table);
        ostrin_site_message message{};
        std::memcpy(message.text, "a message from no server", 24);
        std::memcpy(message.workstation, "nowhere", 7);
        ASSERT_TRUE(make_local_table(a + "/" + OSTRIN_MESSAGE_TABLE_NAME, message_table,
                                     {std::string(reinterpret_cast<const char *>(&message), sizeof message)}));
        ASSERT_TRUE(make_local_table(elsewhere + "/KV2Group.DBF", groups, {pumps, fans}));
    }
    const kestrava_cli::json shown = parse_json(in(a, {"--json", "site", "show"}));
    EXPECT_EQ(shown.find("kept")->integer(), 0) << shown.dump();
    EXPECT_FALSE(contains(shown.dump(), "Asia/Tokyo")) << shown.dump();
    const run_result messages = in(a, {"messages"});
    EXPECT_EQ(messages.status, 0) << describe(messages);
    EXPECT_FALSE(contains(messages.out, "a message from no server")) << describe(messages);

    // The server's group table holds one group; a copy of the file
    // elsewhere, of two, lies here under its name. (A write would make the
    // settings table on the server, which a file of records of its name
    // here refuses.)
    fs::remove(a + "/KV2Site.DBF");
    ok(a, {"group", "add", "BOILER", "Boiler"});
    fs::copy_file(elsewhere + "/KV2Group.DBF", a + "/KV2Group.DBF");
    for (const std::string &file : {a + "/KV2Group.DBF", elsewhere + "/KV2Group.DBF"}) {
        const std::string text = ok(a, {"table", file});
        EXPECT_TRUE(contains(text, "records: 2\n")) << text;
        EXPECT_TRUE(contains(text, "     1  PUMPS\n     2  FANS\n")) << text;
    }
    EXPECT_TRUE(contains(ok(a, {"table", a + "/KV2Log.DBF"}), "records: 0\n"));
}

TEST_F(SiteCommand, RefusedLoginNamesTheCauseAndNeverThePassword) {
    ok(a, {"init"});
    run_result refused = in(a, {"group", "list"}, " user=nobody password=sekrit");
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "login refused by the server")) << describe(refused);
    EXPECT_TRUE(contains(refused.err, "role \"nobody\" does not exist")) << describe(refused);
    EXPECT_FALSE(contains(refused.err + refused.out + read_file(a + "/ostrin-messages.jsonl"), "sekrit"));
    run_result messages = in(a, {"messages"});
    EXPECT_TRUE(contains(messages.out, "role \"nobody\" does not exist")) << describe(messages);
}

} // namespace

namespace {

// A listing that a failure cuts short in the middle ends the JSON document
// it began: the entries written so far, then "complete": false with the
// failure and the exit status, one document that parses. The server goes
// away while `log list` streams: the command waits at a full pipe after
// its first rows until the server is down.
TEST(SiteListing, AListingCutShortEndsItsJsonDocumentAsIncomplete) {
    server_test::private_server server;
    scratch_directory site;
    const std::string dir = site.file("a");
    const settings_list on_server = {{"OSTRIN_SERVER", server.conninfo()}};
    ASSERT_TRUE(run_each_in(dir,
                            {{"init"},
                             {"group", "add", "PUMPS", "Pumps"},
                             {"group", "add", "FANS", "Fans"},
                             {"item", "add", "PUMPS", "1"},
                             {"item", "add", "FANS", "1"}},
                            on_server));
    // 3,000 entries seven hours apart from 2024-01-01 UTC, the groups in
    // turn: far more than a pipe holds.
    constexpr uint32_t FIRST = 1704067200, STEP = 7 * 3600;
    constexpr int ENTRIES = 3000;
    std::string sheet = "time,group,item,comment\n";
    for (int i = 0; i < ENTRIES; ++i)
        sheet += "@" + std::to_string(FIRST + uint32_t(i) * STEP) + "," + (i % 2 ? "PUMPS" : "FANS") + ",1,round " +
                 std::to_string(i) + "\n";
    std::ofstream(site.file("log.csv")) << sheet;
    ASSERT_TRUE(run_each_in(dir, {{"import", "log", site.file("log.csv")}}, on_server));

    background_run listing({"--data", dir, "--json", "log", "list", "--all-groups"}, on_server, true);
    ASSERT_FALSE(listing.read_output(1).empty()) << "the listing printed nothing";
    server.crash();
    const run_result cut = listing.wait();
    EXPECT_EQ(cut.status, 1) << cut.err;
    kestrava_cli::json doc;
    ASSERT_TRUE(kestrava_cli::json::parse(cut.out, doc))
        << "not one JSON document; it ends: " << cut.out.substr(cut.out.size() > 600 ? cut.out.size() - 600 : 0);
    ASSERT_NE(doc.find("complete"), nullptr) << cut.err;
    EXPECT_EQ(doc.find("complete")->type(), kestrava_cli::json::kind::boolean);
    EXPECT_EQ(doc.find("complete")->integer(), 0);
    EXPECT_EQ(doc.find("exit_status")->integer(), 1);
    ASSERT_NE(doc.find("error"), nullptr);
    EXPECT_TRUE(contains(cut.err, "kestrava: " + doc.find("error")->text() + "\n")) << describe(cut);
    // The error names the server's failure that the command knows of, not
    // only what could not be read.
    const std::string error = doc.find("error")->text();
    EXPECT_TRUE((contains(error, "; the library reported a failure on ") &&
                 (contains(error, " (server unreachable): ") || contains(error, " (connection to the server lost): "))) ||
                contains(error, "; the connection to the server failed in this run: "))
        << describe(cut);
    // What it wrote are the first entries, in their order.
    const std::vector<kestrava_cli::json> &entries = doc.find("entries")->items();
    EXPECT_GT(entries.size(), 0u);
    EXPECT_LT(entries.size(), size_t(ENTRIES));
    for (size_t i = 0; i < entries.size(); ++i)
        ASSERT_EQ(entries[i].find("time")->find("seconds")->integer(), int64_t(FIRST) + int64_t(i) * STEP) << i;
}

} // namespace
