// Usage errors and bad values: exit status 2, a message that names the
// problem, nothing on standard output and nothing written.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>

using namespace cli_test;

namespace {

struct usage_case {
    std::vector<std::string> arguments;
    const char *message; // a part of what standard error must say
};

// Shows a case as the command line it runs, in failure messages.
void PrintTo(const usage_case &c, std::ostream *out) {
    *out << "kestrava";
    for (const std::string &argument : c.arguments) *out << " '" << argument << "'";
}

// A test name from a case's place and its first two words: 3_item_add.
std::string case_name(const ::testing::TestParamInfo<usage_case> &info) {
    std::string name = std::to_string(info.index);
    for (size_t i = 0; i < info.param.arguments.size() && i < 2; ++i) {
        name += '_';
        for (char c : info.param.arguments[i])
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    return name;
}

class CliUsage : public ::testing::TestWithParam<usage_case> {};

// Each case runs on a data directory holding a group PUMPS with item 1, so
// that the command would change something if it got that far.
TEST_P(CliUsage, ExitsTwoWithAClearMessageAndWritesNothing) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_EQ(run_in(data, {"init"}).status, 0);
    ASSERT_EQ(run_in(data, {"group", "add", "PUMPS", "Pumps"}).status, 0);
    ASSERT_EQ(run_in(data, {"item", "add", "PUMPS", "1", "--schedule", "6", "1", "2", "3"}).status, 0);
    const auto before = snapshot(data);

    run_result result = run_in(data, GetParam().arguments);
    EXPECT_EQ(result.status, 2) << describe(result);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << describe(result);
    EXPECT_EQ(result.out, "") << describe(result);
    EXPECT_EQ(snapshot(data), before) << describe(result);
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, CliUsage,
    ::testing::Values(
        usage_case{{"group", "add", "ABCDEFGHI", "Nine bytes"}, "\"ABCDEFGHI\" is 9 bytes long; it holds at most 8"},
        usage_case{{"group", "add", "", "Empty"}, "the group code cannot be empty"},
        usage_case{{"group", "add", "PUMPS2", std::string(81, 'x')}, "holds at most 80"},
        usage_case{{"group", "set", "PUMPS", "--code", "TOOLONGCODE"}, "holds at most 8"},
        usage_case{{"group", "set", "PUMPS"}, "needs --code NEW or --desc TEXT"},
        usage_case{{"item", "add", "PUMPS", "32768"}, "the item id 32768 is out of range (-32768 to 32767)"},
        usage_case{{"item", "add", "PUMPS", "-32769"}, "out of range (-32768 to 32767)"},
        usage_case{{"item", "count", "PUMPS", "70000", "5"}, "the item id 70000 is out of range"},
        usage_case{{"item", "count", "PUMPS", "1", "4294967296"}, "the count 4294967296 is out of range"},
        usage_case{{"item", "add", "PUMPS", "2", "--order", "65536"}, "the order 65536 is out of range"},
        usage_case{{"item", "add", "PUMPS", "2", "--schedule", "6", "1"}, "schedule type 6 takes 3 values, not 1"},
        usage_case{{"item", "add", "PUMPS", "2", "--schedule", "3", "65536"}, "out of range"},
        usage_case{{"item", "set", "PUMPS", "1", "--disabled", "--enabled"}, "not both"},
        usage_case{{"item", "add", "PUMPS", "x2"}, "must be a whole number"},
        usage_case{{"log", "add", "PUMPS", "1", "--at", "2025-02-30"}, "\"2025-02-30\" is no such local date or time"},
        usage_case{{"log", "add", "PUMPS", "1", "--at", "yesterday"}, "\"yesterday\" is not a time"},
        usage_case{{"log", "add", "PUMPS", "1", "--at", "@4294967296"}, "is not a time"},
        usage_case{{"log", "add", "PUMPS", "1", "--tech", "ABCDE"}, "the technician mark \"ABCDE\" is 5 bytes"},
        usage_case{{"log", "add", "PUMPS", "1", "--comment", "tab\there"}, "cannot hold control characters"},
        usage_case{{"log", "list", "PUMPS", "--from", "2026-02-01", "--to", "2026-01-01"}, "lies after"},
        usage_case{{"log", "show", "PUMPS", "2025-12-01"}, "missing arguments: expected GROUP_CODE TIME ITEM"},
        usage_case{{"group", "add", "A", "B", "C"}, "unexpected argument C"},
        usage_case{{"group", "list", "--colour"}, "unknown option --colour"},
        usage_case{{"group", "show", "--all"}, "unknown option --all"},
        usage_case{{"group", "show", "PUMPS", "--desc", "Pumps"}, "unexpected argument PUMPS"},
        usage_case{{"item", "add", "PUMPS", "2", "--desc"}, "option --desc needs a value"},
        usage_case{{"group", "remove", "PUMPS"}, "unknown subcommand group remove"},
        usage_case{{"frobnicate"}, "unknown command frobnicate"},
        usage_case{{"group"}, "group needs a subcommand"},
        usage_case{{"help", "nothing"}, "no help on nothing"},
        usage_case{{"demo", "a", "b"}, "unexpected argument b"},
        usage_case{{"demo", std::string(79, 'd')}, "is too long: the library's paths leave 78 bytes"}),
    case_name);

// The library builds its paths in 100-byte buffers: a data directory of 78
// bytes still fits a month's table, one of 79 is refused before anything
// is made.
TEST(CliDataDirectory, LongestUsableLengthWorksAndLongerIsRefused) {
    scratch_directory dir;
    const std::string base = dir.path() + "/";
    ASSERT_LT(base.size(), 70u);
    const std::string fits = base + std::string(78 - base.size(), 'f');
    const std::string too_long = base + std::string(79 - base.size(), 'l');
    ASSERT_EQ(run_in(fits, {"init"}).status, 0);
    ASSERT_EQ(run_in(fits, {"group", "add", "PUMPS", "Pumps"}).status, 0);
    ASSERT_EQ(run_in(fits, {"item", "add", "PUMPS", "1"}).status, 0);
    run_result logged = run_in(fits, {"log", "add", "PUMPS", "1", "--at", "2025-12-31"});
    EXPECT_EQ(logged.status, 0) << describe(logged);
    EXPECT_TRUE(std::filesystem::exists(fits + "/Kestrava/2025-12.DBF"));

    for (const std::vector<std::string> &command : {std::vector<std::string>{"init"}, {"group", "list"}}) {
        run_result refused = run_in(too_long, command);
        EXPECT_EQ(refused.status, 2) << describe(refused);
        EXPECT_NE(refused.err.find("is too long: the library's paths leave 78 bytes for it"), std::string::npos)
            << describe(refused);
    }
    EXPECT_FALSE(std::filesystem::exists(too_long));
}

// `kestrava help` names every command, and each command's help gives an
// example of it.
TEST(CliHelp, EveryCommandHasHelpWithAnExample) {
    run_result overview = run_kestrava({"help"});
    ASSERT_EQ(overview.status, 0) << describe(overview);
    for (const char *command : {"init", "group", "item", "log", "messages", "table", "demo"}) {
        EXPECT_NE(overview.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
        run_result help = run_kestrava({command, "--help"});
        EXPECT_EQ(help.status, 0) << describe(help);
        EXPECT_NE(help.out.find("example"), std::string::npos) << command << "\n" << help.out;
        EXPECT_EQ(help.out.rfind("usage:", 0), 0u) << command << "\n" << help.out;
        EXPECT_EQ(run_kestrava({"help", command}).out, help.out) << command;
    }
    run_result none = run_kestrava({});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("usage: kestrava"), std::string::npos);
    // A script that asked for JSON gets its error document all the same.
    run_result none_json = run_kestrava({"--json"});
    EXPECT_EQ(none_json.status, 2);
    EXPECT_EQ(parse_json(none_json).find("exit_status")->integer(), 2) << describe(none_json);
}

} // namespace
