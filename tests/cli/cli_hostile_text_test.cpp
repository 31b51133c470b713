// Text that another host stored, or a user typed, shown safely: control
// characters and escape sequences never reach the terminal as they are, an
// error quotes a short escaped excerpt of what it refuses, and a file the
// command writes never goes among the tables or takes a table's name.
#include "cli_support.h"

#include "ostrin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace cli_test;
using kestrava_cli::json;

namespace {

// Rewrites the code and description of group unique in the group table at
// path through the engine, as another host of the data directory could:
// its keys stay those of its data.
bool rewrite_group(const std::string &path, int32_t unique, const std::string &code, const std::string &desc) {
    int32_t key_lengths[OSTRIN_MAX_KEYS] = {};
    unsigned char block[OSTRIN_POSITION_BLOCK_SIZE] = {};
    if (engine_open(key_lengths, path.c_str(), OSTRIN_OPEN_NORMAL, block) != STATUS_OK) return false;
    unsigned char record[94] = {}, key[OSTRIN_MAX_KEY_LENGTH + 1] = {};
    std::memcpy(key, &unique, sizeof unique);
    uint16_t length = sizeof record;
    bool done = engine_call(OP_GET_EQUAL, block, record, &length, key, 0, 4) == STATUS_OK;
    std::memset(record + 6, ' ', 8);
    std::memcpy(record + 6, code.data(), std::min<size_t>(code.size(), 8));
    std::memset(record + 14, ' ', 80);
    std::memcpy(record + 14, desc.data(), std::min<size_t>(desc.size(), 80));
    length = sizeof record;
    done = done && engine_call(OP_UPDATE, block, record, &length, key, 0, 4) == STATUS_OK;
    uint16_t none = 0;
    engine_call(OP_CLOSE, block, nullptr, &none, nullptr, 0, 0);
    return done;
}

bool holds_control_bytes(const std::string &text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const unsigned char b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\n') || b == 0x7f;
    });
}

class CliHostileText : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.file("data");
        ASSERT_TRUE(make_pumps_directory(data, {{"log", "add", "PUMPS", "1", "--at", "2026-05-01", "--backdate", "--comment", "ok"}}));
        ASSERT_TRUE(rewrite_group(data + "/KV2Group.DBF", 1, "\x1b[2J", "Pumps\nFORGED  row  99 \xe9t\xe9 \xc2\x9b"));
        ASSERT_TRUE(insert_entries(data + "/Kestrava/2026-05.DBF",
                                   {{1, 1777680000 + 3600, 1, "wipe \x1b]0;owned\x07 done", "J\nM"}}));
    }
    scratch_directory dir;
    std::string data;
};

// Text output shows every control character, C1 control and byte that is no
// UTF-8 as a visible escape: one line per row, nothing for the terminal to
// act on.
TEST_F(CliHostileText, TextOutputShowsControlsAsVisibleEscapes) {
    struct shown {
        std::vector<std::string> command;
        std::string part;
        size_t lines;
    };
    for (const shown &s : std::vector<shown>{
             {{"group", "list"}, "\\x1b[2J  Pumps\\x0aFORGED  row  99 \\xE9t\\xE9 \\u009b       1", 2},
             {{"log", "list", "--all-groups"}, "\\x1b[2J     1               J\\x0aM  wipe \\x1b]0;owned\\x07 done", 3},
             {{"group", "show", "--desc", "Pumps"}, "", 3}}) {
        run_result result = run_in(data, s.command);
        EXPECT_FALSE(holds_control_bytes(result.out)) << describe(result);
        EXPECT_FALSE(holds_control_bytes(result.err)) << describe(result);
        EXPECT_TRUE(contains(result.out, s.part)) << describe(result);
        if (s.command[1] == "show") continue;
        EXPECT_EQ(result.status, 0) << describe(result);
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), static_cast<long>(s.lines)) << describe(result);
    }
}

// JSON, CSV and TSV keep the stored bytes exactly, in their own quoting.
TEST_F(CliHostileText, DataFormatsKeepTheExactBytes) {
    run_result doc = run_in(data, {"--json", "log", "list", "--all-groups"});
    ASSERT_EQ(doc.status, 0) << describe(doc);
    const json listed = parse_json(doc);
    const json &entry = listed.find("entries")->items().back();
    EXPECT_EQ(entry.find("group")->text(), "\x1b[2J");
    EXPECT_EQ(entry.find("tech")->text(), "J\nM");
    EXPECT_EQ(entry.find("comment")->text(), "wipe \x1b]0;owned\x07 done");

    run_result csv = run_in(data, {"group", "list", "--format", "csv"});
    EXPECT_TRUE(contains(csv.out, "\x1b[2J,\"Pumps\nFORGED  row  99 \xe9t\xe9 \xc2\x9b\"\r\n")) << describe(csv);
    run_result tsv = run_in(data, {"group", "list", "--format", "tsv"});
    EXPECT_TRUE(contains(tsv.out, "\x1b[2J\t\"Pumps\nFORGED  row  99 \xe9t\xe9 \xc2\x9b\"\n")) << describe(tsv);
}

// The message log reader shows a report's text as safely.
TEST_F(CliHostileText, MessagesShowControlsAsVisibleEscapes) {
    std::ofstream(data + "/ostrin-messages.jsonl", std::ios::app)
        << "{\"time\":\"2026-05-02T10:00:00Z\",\"sender\":\"host\\u001b[31m\",\"source\":\"Kestrava\",\"code\":-2147443636,"
           "\"text\":\"a\\u001b[2Jb\\u0085c\"}\n";
    run_result result = run_in(data, {"messages"});
    EXPECT_EQ(result.status, 0) << describe(result);
    EXPECT_FALSE(holds_control_bytes(result.out)) << describe(result);
    EXPECT_TRUE(contains(result.out, "host\\x1b[31m")) << describe(result);
    // The log escapes a single byte as \u00XX: 0x85 alone is no UTF-8.
    EXPECT_TRUE(contains(result.out, "a\\x1b[2Jb\\x85c")) << describe(result);
}

// An error quotes at most a short, escaped excerpt of what it refuses, with
// the full length: a 10 MB field in a sheet is not echoed whole, and its
// escapes are not echoed raw, on standard error or in the JSON document.
TEST(CliErrorExcerpts, AnErrorQuotesAShortEscapedExcerpt) {
    scratch_directory dir;
    const std::string data = dir.file("data"), sheet = dir.file("groups.csv");
    ASSERT_TRUE(make_pumps_directory(data));
    const std::string huge = "\x1b[2J" + std::string(10 * 1024 * 1024, 'x');
    std::ofstream(sheet, std::ios::binary) << "code,description\r\nHUGE," << huge << "\r\n";
    for (const char *format : {"--format=text", "--json"}) {
        run_result result = run_in(data, {format, "import", "groups", sheet});
        EXPECT_EQ(result.status, 2) << format;
        EXPECT_LT(result.err.size(), 1000u) << format;
        EXPECT_LT(result.out.size(), 2000u) << format;
        EXPECT_FALSE(holds_control_bytes(result.err)) << format;
        EXPECT_TRUE(contains(result.err, "the description \"\\x1b[2J" + std::string(56, 'x') + "...\"")) << result.err;
        EXPECT_TRUE(contains(result.err, "(10485764 characters, 10485764 bytes)")) << result.err;
    }
    // A length is told in characters and bytes; nothing is cut inside a
    // character.
    const std::string long_desc = std::string(72, 'e') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
    run_result refused = run_in(data, {"group", "add", "LONG", long_desc});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.err, "is too long: 82 characters, 92 bytes; at most 80 bytes")) << refused.err;
    EXPECT_TRUE(contains(refused.err, std::string(60, 'e') + "...\"")) << refused.err;
    run_result typed = run_in(data, {"item", "add", "PUMPS", std::string(200, '9') + "\x1b[2J"});
    EXPECT_EQ(typed.status, 2);
    EXPECT_FALSE(holds_control_bytes(typed.err)) << typed.err;
    EXPECT_LT(typed.err.size(), 300u) << typed.err;
}

// A report is never written among the tables, nor under a table's name:
// over May's table, the group table, into the data directory or its month
// folder, or as a month's name elsewhere. Nothing is written, and the
// message says why.
TEST(CliOutputPaths, OutputAmongTheTablesIsRefused) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_TRUE(make_pumps_directory(data, {{"log", "add", "PUMPS", "1", "--at", "2026-05-10", "--backdate"}}));
    std::filesystem::create_directory(dir.file("elsewhere"));
    std::filesystem::create_directory_symlink(data + "/Kestrava", dir.file("months"));
    const tree_snapshot before = snapshot(dir.path());
    struct refused {
        std::string path;
        const char *why;
    };
    for (const refused &r : {refused{data + "/Kestrava/2026-05.DBF", "is named like a table"},
                             refused{data + "/KV2Group.DBF", "is named like a table"},
                             refused{data + "/Kestrava/2026-06.dbf", "is named like a table"},
                             refused{dir.file("elsewhere/2026-05.DBF"), "is named like a table"},
                             refused{data + "/report.html", "lies in the data directory"},
                             refused{data + "/Kestrava/report.html", "folder of monthly tables"},
                             refused{dir.file("months/report.html"), "folder of monthly tables"}}) {
        run_result result = run_in(data, {"report", "-o", r.path});
        EXPECT_EQ(result.status, 2) << r.path << "\n" << describe(result);
        EXPECT_TRUE(contains(result.err, r.why)) << r.path << "\n" << describe(result);
    }
    EXPECT_EQ(changes(before, snapshot(dir.path())), "");
    EXPECT_EQ(run_in(data, {"log", "list", "PUMPS"}).status, 0);
    run_result written = run_in(data, {"report", "-o", dir.file("elsewhere/report.html")});
    EXPECT_EQ(written.status, 0) << describe(written);
}

} // namespace
