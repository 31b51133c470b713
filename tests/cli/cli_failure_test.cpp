// Calls that the library refuses: exit status 1, the result's name and
// what it means, and any report the library posted echoed on stderr.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace cli_test;

namespace {

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Without tables the library loads but its gate refuses: the gate's report
// goes to stderr and into the message log, which `messages` then shows.
TEST(CliFailure, TablesNotOpenExitsOneWithTheGatesReport) {
    scratch_directory dir;
    run_result result = run_in(dir.path(), {"group", "list"});
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_TRUE(contains(result.err, "kestrava: report posted: Kestrava: Kestrava files not opened [0x80009C4C engine "
                                     "status 12 (file not found)]"))
        << describe(result);
    EXPECT_TRUE(contains(result.err, "RESULT_FAILED: the tables are not open: see `kestrava messages`"))
        << describe(result);
    EXPECT_EQ(result.out, "");

    run_result messages = run_in(dir.path(), {"messages"});
    EXPECT_EQ(messages.status, 0) << describe(messages);
    EXPECT_TRUE(contains(messages.out, "source Kestrava  0x80009C4C engine status 12 (file not found)\n"
                                       "    Kestrava files not opened\n"))
        << describe(messages);
}

// A month whose file is no table: the write fails, the library reports the
// month's path, and the message says the month could not be opened.
TEST(CliFailure, UnopenableMonthIsReportedWithItsPath) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_EQ(run_in(data, {"init"}).status, 0);
    ASSERT_EQ(run_in(data, {"group", "add", "PUMPS", "Pumps"}).status, 0);
    ASSERT_EQ(run_in(data, {"item", "add", "PUMPS", "1"}).status, 0);
    std::ofstream(data + "/Kestrava/2026-04.DBF") << "not a table";

    run_result result = run_in(data, {"log", "add", "PUMPS", "1", "--at", "2026-04-02"});
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_TRUE(contains(result.err, "report posted: Kestrava: " + data + "/Kestrava/2026-04.DBF [0x80009C5E engine "
                                     "status 30 (not a table file)]"))
        << describe(result);
    EXPECT_TRUE(contains(result.err, "RESULT_FAILED: the entry was not written: the month's table could not be "
                                     "opened or made"))
        << describe(result);

    run_result json = run_in(data, {"--json", "messages", "--since", "2000-01-01"});
    ASSERT_EQ(json.status, 0) << describe(json);
    const kestrava_cli::json doc = parse_json(json);
    const auto &messages = doc.find("messages")->items();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].find("code_hex")->text(), "0x80009C5E");
    EXPECT_EQ(messages[0].find("meaning")->text(), "engine status 30 (not a table file)");
    EXPECT_EQ(messages[0].find("text")->text(), data + "/Kestrava/2026-04.DBF");
}

// Without the Kestrava folder the month cannot be made: the file copy
// reports the runtime error under the host program's name, and `messages`
// explains the code as that error.
TEST(CliFailure, MissingLogFolderIsReportedAsARuntimeError) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_EQ(run_in(data, {"init"}).status, 0);
    ASSERT_EQ(run_in(data, {"group", "add", "PUMPS", "Pumps"}).status, 0);
    ASSERT_EQ(run_in(data, {"item", "add", "PUMPS", "1"}).status, 0);
    std::filesystem::remove(data + "/Kestrava");

    const std::vector<std::pair<std::string, std::string>> host = {{"OSTRIN_PROGRAM_NAME", "MAINTAIN"}};
    run_result result = run_kestrava({"--data", data, "log", "add", "PUMPS", "1", "--at", "2025-12-24"}, host);
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_TRUE(contains(result.err, "report posted: MAINTAIN: " + data + "/Kestrava/2025-12.DBF [0x85F5E102 runtime "
                                     "error 2 (No such file or directory)]"))
        << describe(result);
    run_result messages = run_in(data, {"messages"});
    EXPECT_TRUE(contains(messages.out, "sender MAINTAIN  source MAINTAIN  0x85F5E102 runtime error 2"))
        << describe(messages);
}

// Failures without a report say what is missing for this command, and a
// --json run gives its error as its one document.
TEST(CliFailure, RefusalsNameTheResultAndItsMeaningHere) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_EQ(run_in(data, {"init"}).status, 0);
    ASSERT_EQ(run_in(data, {"group", "add", "PUMPS", "Pumps"}).status, 0);
    ASSERT_EQ(run_in(data, {"item", "add", "PUMPS", "1", "--schedule", "4", "9"}).status, 0);
    ASSERT_EQ(run_in(data, {"log", "add", "PUMPS", "1", "--at", "2026-01-01"}).status, 0);
    struct refusal {
        std::vector<std::string> arguments;
        std::string message;
    };
    const refusal refusals[] = {
        {{"group", "show", "NOPE"}, "RESULT_NOT_FOUND: no group with code NOPE"},
        {{"group", "add", "PUMPS", "Again"}, "a group with code PUMPS exists already"},
        {{"item", "show", "PUMPS", "2"}, "RESULT_NOT_FOUND: no item 2 in group PUMPS"},
        {{"item", "add", "PUMPS", "1"}, "group PUMPS has an item 1 already"},
        {{"item", "count", "NOPE", "1", "5"}, "RESULT_NOT_FOUND: no group with code NOPE"},
        {{"item", "count", "PUMPS", "2", "5"}, "RESULT_NOT_FOUND: no item 2 in group PUMPS"},
        {{"item", "count", "PUMPS", "1", "5"}, "RESULT_WRONG_SCHEDULE: item 1 of group PUMPS does not have the "
                                               "counted schedule"},
        {{"log", "add", "PUMPS", "1", "--at", "2026-01-01"},
         "RESULT_FAILED: the entry was not written: group PUMPS has an entry for item 1 at 2026-01-01 00:00:00"},
        {{"log", "show", "PUMPS", "2026-02-01", "1"}, "RESULT_NOT_FOUND: no entry of group PUMPS for item 1"},
    };
    for (const refusal &r : refusals) {
        run_result result = run_in(data, r.arguments);
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_TRUE(contains(result.err, "kestrava: " + r.message)) << describe(result);
        EXPECT_FALSE(contains(result.err, "report posted")) << describe(result);
    }
    std::vector<std::string> with_json = {"--json", "group", "show", "NOPE"};
    run_result result = run_in(data, with_json);
    EXPECT_EQ(result.status, 1);
    kestrava_cli::json doc = parse_json(result);
    EXPECT_EQ(doc.find("error")->text(), "RESULT_NOT_FOUND: no group with code NOPE");
    EXPECT_EQ(doc.find("exit_status")->integer(), 1);
}

// A library that cannot be loaded is a failure, not a crash.
TEST(CliFailure, MissingLibraryExitsOne) {
    scratch_directory dir;
    run_result result = run_kestrava({"--data", dir.path(), "group", "list"}, {{"KESTRAVA_LIBRARY", dir.file("none.so")}});
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_TRUE(contains(result.err, "cannot load the Kestrava library " + dir.file("none.so"))) << describe(result);
}

// Output that cannot be written fails the command: a script must not take
// a cut-off listing for the whole.
TEST(CliFailure, OutputThatCannotBeWrittenExitsOne) {
    const std::string command = std::string(KESTRAVA_COMMAND) + " help >/dev/full 2>/dev/null";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace
