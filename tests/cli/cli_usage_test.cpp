// Usage errors and bad values: exit status 2, a message that names the
// problem, nothing on standard output and nothing written.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>

using namespace cli_test;

namespace {

// Bad command lines are kept as data: each usage_case goes through the one CliUsage test, which
// runs it on a small data directory and compares the directory's files before and after. PrintTo
// and case_name only serve Google Test, for its failure messages and test names. The tests after
// the table stand alone and make what directories they need; they cover the longest data
// directory, help, version, joined option values, listings without header and a closed pipe.
// Throughout, status 2 means that the command line was wrong and 1 that a well-formed command
// failed.
struct usage_case {
    std::vector<std::string> arguments;
    const char *message; // a part of what standard error must say
};

// Shows a case as the command line it runs, in failure messages.
void PrintTo(const usage_case &c, std::ostream *out) {
    *out << "kestrava";
    // The quotes keep an empty argument visible, as in kestrava 'group' 'add' '' 'Empty', and show
    // where one with spaces begins and ends.
    for (const std::string &argument : c.arguments) *out << " '" << argument << "'";
}

// A test name from a case's place and its first two words: 3_item_add.
std::string case_name(const ::testing::TestParamInfo<usage_case> &info) {
    // The index keeps the names unique, as Google Test requires, since many cases share their
    // first two words.
    std::string name = std::to_string(info.index);
    for (size_t i = 0; i < info.param.arguments.size() && i < 2; ++i) {
        name += '_';
        // Test names may hold only letters, digits and underscores, so other characters are
        // dropped: the case {"-x"} at index 32 becomes 32_x. The cast is needed because isalnum is
        // undefined for a negative char.
        for (char c : info.param.arguments[i])
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    return name;
}

// Holds no state of its own; GetParam() gives the test body the case it is run for.
class CliUsage : public ::testing::TestWithParam<usage_case> {};

// Each case runs on a data directory holding a group PUMPS with item 1, so
// that the command would change something if it got that far.
TEST_P(CliUsage, ExitsTwoWithAClearMessageAndWritesNothing) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_EQ(run_in(data, {"init"}).status, 0);
    ASSERT_EQ(run_in(data, {"group", "add", "PUMPS", "Pumps"}).status, 0);
    // Schedule type 6 with its three values makes this a counted item, so the bad `item count` and
    // `item set` cases aim at an item that could really take a count.
    ASSERT_EQ(run_in(data, {"item", "add", "PUMPS", "1", "--schedule", "6", "1", "2", "3"}).status, 0);
    // Taken after the setup commands, so that only what the command under test does can show up as
    // a change.
    const auto before = snapshot(data);

    run_result result = run_in(data, GetParam().arguments);
    EXPECT_EQ(result.status, 2) << describe(result);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << describe(result);
    // The message belongs on standard error alone; a script that reads standard output must get
    // nothing it could take for a result.
    EXPECT_EQ(result.out, "") << describe(result);
    // changes gives one line per path that differs, so a failure names the files touched instead
    // of dumping their bytes.
    EXPECT_EQ(changes(before, snapshot(data)), "") << describe(result);
}

// Many values lie just past a limit: 32768 and -32769 for an item id, 65536 for a 16-bit value,
// 4294967296 for a 32-bit one, 81 bytes for a description and 79 for a data directory. Keep them
// there when a limit moves, or the edge is no longer tested. The message need only be a part of
// what is printed, so several cases give just its telling words. The index is in the test's name,
// so a case put in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    BadInput, CliUsage,
    ::testing::Values(
        usage_case{{"group", "add", "ABCDEFGHI", "Nine bytes"}, "the group code \"ABCDEFGHI\" is too long: 9 characters, 9 bytes; at most 8 bytes"},
        usage_case{{"group", "add", "", "Empty"}, "the group code cannot be empty"},
        usage_case{{"group", "add", "PUMPS2", std::string(81, 'x')}, "is too long: 81 characters, 81 bytes; at most 80 bytes"},
        usage_case{{"group", "set", "PUMPS", "--code", "TOOLONGCODE"}, "the new group code \"TOOLONGCODE\" is too long"},
        usage_case{{"group", "set", "PUMPS"}, "needs --code NEW or --desc TEXT"},
        usage_case{{"item", "add", "PUMPS", "32768"}, "the item id 32768 is out of range (-32768 to 32767)"},
        usage_case{{"item", "add", "PUMPS", "-32769"}, "out of range (-32768 to 32767)"},
        usage_case{{"item", "count", "PUMPS", "70000", "5"}, "the item id 70000 is out of range"},
        usage_case{{"item", "count", "PUMPS", "1", "4294967296"}, "the count 4294967296 is out of range"},
        usage_case{{"item", "add", "PUMPS", "2", "--order", "65536"}, "the order 65536 is out of range"},
        usage_case{{"item", "add", "PUMPS", "2", "--schedule", "6", "1"}, "schedule type 6 takes 3 values, not 1"},
        usage_case{{"item", "add", "PUMPS", "2", "--schedule", "3", "65536"}, "out of range"},
        usage_case{{"item", "add", "PUMPS", "7", "--schedule", "3", "-1"},
                   "a 16-bit schedule value -1 is out of range (0 to 65535)"},
        usage_case{{"item", "set", "PUMPS", "1", "--schedule", "6", "1", "-2", "3"},
                   "a 32-bit schedule value -2 is out of range (0 to 4294967295)"},
        usage_case{{"item", "count", "PUMPS", "1", "-5"}, "the count -5 is out of range (0 to 4294967295)"},
        usage_case{{"item", "set", "PUMPS", "1", "--disabled", "--enabled"}, "not both"},
        usage_case{{"item", "add", "PUMPS", "x2"}, "must be a whole number"},
        usage_case{{"log", "add", "PUMPS", "1", "--at", "2025-02-30", "--backdate"}, "\"2025-02-30\" is no such local date or time"},
        usage_case{{"log", "add", "PUMPS", "1", "--at", "yesterday", "--backdate"}, "\"yesterday\" is not a time"},
        usage_case{{"log", "add", "PUMPS", "1", "--at", "@4294967296", "--backdate"}, "is not a time"},
        usage_case{{"log", "add", "PUMPS", "1", "--tech", "ABCDE"},
                   "the technician mark \"ABCDE\" is too long: 5 characters, 5 bytes; at most 4 bytes"},
        usage_case{{"log", "add", "PUMPS", "1", "--comment", "tab\there"},
                   "the comment \"tab\\x09here\" cannot hold control characters (\\x09 at byte 4)"},
        usage_case{{"log", "list", "PUMPS", "--from", "2026-02-01", "--to", "2026-01-01"}, "lies after"},
        usage_case{{"log", "show", "PUMPS", "2025-12-01"}, "missing arguments: expected GROUP_CODE TIME ITEM"},
        usage_case{{"group", "add", "A", "B", "C"}, "unexpected argument C"},
        usage_case{{"group", "list", "--colour"}, "unknown option --colour"},
        usage_case{{"group", "show", "--all"}, "unknown option --all"},
        usage_case{{"group", "show", "PUMPS", "--desc", "Pumps"}, "unexpected argument PUMPS"},
        usage_case{{"item", "add", "PUMPS", "2", "--desc"}, "option --desc needs a value"},
        usage_case{{"group", "remove", "PUMPS"}, "unknown subcommand group remove"},
        usage_case{{"frobnicate"}, "unknown command frobnicate"},
        usage_case{{"--bogus", "group", "list"}, "unknown option --bogus"},
        usage_case{{"-x"}, "unknown option -x"},
        usage_case{{"--format", "csv", "-o", "groups.csv", "group", "list"},
                   "-o is an option of listings: give it after the command (`kestrava log list -o FILE`)"},
        usage_case{{"--bom", "group", "list"}, "--bom is an option of listings: give it after the command (`kestrava log list --bom`)"},
        usage_case{{"group", "list", "--json=yes"}, "option --json takes no value"},
        usage_case{{"item", "list", "PUMPS", "--all=yes"}, "option --all takes no value"},
        usage_case{{"item", "add", "PUMPS", "2", "--orders=3"}, "unknown option --orders"},
        usage_case{{"--version", "extra"}, "unexpected argument extra"},
        usage_case{{"help", "log", "extra"}, "unexpected argument extra"},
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
    // The sizes are unsigned: with a base longer than 78 bytes, 78 - base.size() would wrap round
    // to a huge count. Below 70, at least 9 characters are left for the name.
    ASSERT_LT(base.size(), 70u);
    // The length counts the whole path, not the last name: a base of 20 bytes gets 58 letters here
    // and 59 in the path that is too long.
    const std::string fits = base + std::string(78 - base.size(), 'f');
    const std::string too_long = base + std::string(79 - base.size(), 'l');
    ASSERT_EQ(run_in(fits, {"init"}).status, 0);
    ASSERT_EQ(run_in(fits, {"group", "add", "PUMPS", "Pumps"}).status, 0);
    ASSERT_EQ(run_in(fits, {"item", "add", "PUMPS", "1"}).status, 0);
    // The month's table has the longest path used here, so the test has to go as far as logging:
    // /Kestrava/2025-12.DBF adds 21 bytes to the 78, and with the ending zero that makes exactly
    // 100.
    run_result logged = run_in(fits, {"log", "add", "PUMPS", "1", "--at", "2025-12-31", "--backdate"});
    EXPECT_EQ(logged.status, 0) << describe(logged);
    EXPECT_TRUE(std::filesystem::exists(fits + "/Kestrava/2025-12.DBF"));

    // One command that would create the directory and one that only reads it, since both have to
    // refuse the length.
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
        // The line break, the two spaces and the space after the name match only the command's own
        // line in the list, not the same word inside a sentence.
        EXPECT_NE(overview.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
        run_result help = run_kestrava({command, "--help"});
        EXPECT_EQ(help.status, 0) << describe(help);
        EXPECT_NE(help.out.find("example"), std::string::npos) << command << "\n" << help.out;
        // rfind with position 0 looks only at the very start, so this means that the help begins
        // with "usage:".
        EXPECT_EQ(help.out.rfind("usage:", 0), 0u) << command << "\n" << help.out;
        // `kestrava help X` and `kestrava X --help` must give the same text, byte for byte.
        EXPECT_EQ(run_kestrava({"help", command}).out, help.out) << command;
    }
    // Without arguments the usage goes to standard error with status 2, whereas help that was
    // asked for goes to standard output with 0.
    run_result none = run_kestrava({});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("usage: kestrava"), std::string::npos);
    // A script that asked for JSON gets its error document all the same.
    run_result none_json = run_kestrava({"--json"});
    EXPECT_EQ(none_json.status, 2);
    // The document repeats the process's own exit status, so a script can read it from the JSON
    // alone.
    EXPECT_EQ(parse_json(none_json).find("exit_status")->integer(), 2) << describe(none_json);
}

// An option that every subcommand takes stands once in the help, above
// the lists of the others' own: import's --separator.
TEST(CliHelp, AnOptionOfEverySubcommandStandsOnce) {
    const run_result help = run_kestrava({"help", "import"});
    ASSERT_EQ(help.status, 0) << describe(help);
    const auto count = [&](const std::string &part) {
        size_t n = 0;
        // Each search starts one character after the last match, so the loop moves on and ends
        // when find gives npos.
        for (size_t at = help.out.find(part); at != std::string::npos; at = help.out.find(part, at + 1)) ++n;
        return n;
    };
    // The part begins with a line break and ends with a space, so it counts the lines that
    // introduce the option and not mentions of it elsewhere.
    EXPECT_EQ(count("\n  --separator SEP "), 1u) << help.out;
    EXPECT_EQ(count("\n  --update "), 1u) << help.out;
    // The heading and the option are matched as one text, which shows that the option stands right
    // under the heading of the subcommands that take it.
    EXPECT_TRUE(contains(help.out, "\noptions of groups, items and log:\n  --separator SEP ")) << help.out;
    EXPECT_TRUE(contains(help.out, "\noptions of groups and items:\n  --update ")) << help.out;
}

// With --json, help is a document too: {"help": TEXT}, with the command
// it is for, or the list of commands.
TEST(CliHelp, JsonHelpIsADocument) {
    run_result overview = run_kestrava({"--json", "help"});
    ASSERT_EQ(overview.status, 0) << describe(overview);
    const kestrava_cli::json doc = parse_json(overview);
    ASSERT_NE(doc.find("commands"), nullptr) << overview.out;
    // The number and order of commands are fixed here: a new command changes the 14, and one put
    // before log changes the index 3 below.
    EXPECT_EQ(doc.find("commands")->items().size(), 14u);
    EXPECT_EQ(doc.find("commands")->items()[3].find("name")->text(), "log");
    EXPECT_TRUE(contains(doc.find("help")->text(), "usage: kestrava"));

    // --json counts both before the command and after it, and both ways of asking for help must
    // give the same document.
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"--json", "log", "--help"}, {"help", "log", "--json"}}) {
        run_result help = run_kestrava(command);
        ASSERT_EQ(help.status, 0) << describe(help);
        const kestrava_cli::json log = parse_json(help);
        ASSERT_NE(log.find("command"), nullptr) << help.out;
        EXPECT_EQ(log.find("command")->text(), "log");
        // The JSON holds the plain help unchanged, its line breaks included.
        EXPECT_EQ(log.find("help")->text(), run_kestrava({"log", "--help"}).out);
    }
}

// --version and -V name the command's version and the library it loaded,
// as text and as JSON, whatever the current directory holds.
TEST(CliConventions, VersionNamesTheCommandAndTheLibrary) {
    for (const char *option : {"--version", "-V"}) {
        run_result text = run_kestrava({option});
        ASSERT_EQ(text.status, 0) << describe(text);
        // Only the leading 1. is compared, so a new minor version does not break the test.
        EXPECT_EQ(text.out.rfind("kestrava 1.", 0), 0u) << text.out;
        EXPECT_TRUE(contains(text.out, "\nlibrary 1.")) << text.out;
        // The slash before the file name requires a path with a directory in it, so that the user
        // can see which copy of the library was loaded.
        EXPECT_TRUE(contains(text.out, "/libkestrava.so.1.")) << text.out;
    }
    run_result doc = run_kestrava({"--json", "--version"});
    ASSERT_EQ(doc.status, 0) << describe(doc);
    const kestrava_cli::json version = parse_json(doc);
    ASSERT_NE(version.find("library"), nullptr) << doc.out;
    // The command and the library must carry the same version, so the two have to be raised
    // together.
    EXPECT_EQ(version.find("command")->find("version")->text(), version.find("library")->find("version")->text());

    // It needs no data directory, not even one that would be too long.
    EXPECT_EQ(run_kestrava({"-V"}, {{"OSTRIN_DATA_DIR", std::string(90, 'x')}}).status, 0);

    scratch_directory dir;
    // The fresh directory is empty, so the library named is sure to be missing. The command line
    // is right, hence status 1 and not 2.
    run_result missing = run_kestrava({"--version"}, {{"KESTRAVA_LIBRARY", dir.file("none.so")}});
    EXPECT_EQ(missing.status, 1) << describe(missing);
    EXPECT_TRUE(contains(missing.err, "cannot load the Kestrava library")) << describe(missing);
}

// Every option takes its value joined with '=' as well as after it.
TEST(CliConventions, OptionsTakeJoinedValues) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    // Calls run_kestrava directly, because run_in would pass --data and the directory as two
    // arguments and the joined form would go untested.
    ASSERT_EQ(run_kestrava({"--data=" + data, "init"}).status, 0);
    ASSERT_EQ(run_kestrava({"--data=" + data, "group", "add", "PUMPS", "Pumps"}).status, 0);
    // Only the first value of --schedule is joined and the other three follow as arguments of
    // their own; value_3 being 3 below shows that none was lost or shifted. The comma and space in
    // --desc must stay in the value.
    run_result added = run_kestrava({"--json", "--data=" + data, "item", "add", "PUMPS", "2", "--desc=Seals, main",
                                     "--schedule=6", "1", "2", "3", "--due=2026-01-15"});
    ASSERT_EQ(added.status, 0) << describe(added);
    const kestrava_cli::json doc = parse_json(added);
    ASSERT_NE(doc.find("added"), nullptr) << added.out;
    // A reference into doc, so doc has to outlive it.
    const kestrava_cli::json &item = *doc.find("added");
    EXPECT_EQ(item.find("description")->text(), "Seals, main");
    EXPECT_EQ(item.find("value_3")->integer(), 3);
    // A date without a time means midnight, and the clean environment sets TZ=UTC, so the local
    // time is the same on every machine.
    EXPECT_EQ(item.find("due")->find("local")->text(), "2026-01-15 00:00:00");
}

// --no-header leaves every listing's rows alone, for scripts; the text
// columns line up by the places a terminal gives each character.
TEST(CliConventions, ListingsAlignByDisplayWidthAndDropTheirHeader) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_TRUE(run_each_in(data, {{"init"},
                                   {"group", "add", "WIDE", "\xe6\xb0\xb4\xe6\xb3\xb5"}, // two wide characters
                                   {"group", "add", "MARKS", "Pumpe\xcc\x81n"},          // a combining mark
                                   {"group", "add", "PLAIN", "Plain"},
                                   {"item", "add", "WIDE", "1", "--desc", "\xc3\x9c" "berdruck"},
                                   {"log", "add", "WIDE", "1", "--at", "2026-01-05", "--backdate", "--comment", "ok"}}));
    run_result groups = run_in(data, {"group", "list"});
    ASSERT_EQ(groups.status, 0) << describe(groups);
    // The numbers line up at the 19th place after the code column: Plain takes 5 places and 13
    // spaces, the word with the combining mark 6 and 12, the two wide characters 4 and 14.
    // Counting bytes or code points would shift the last two rows.
    EXPECT_EQ(groups.out, "CODE   DESCRIPTION  UNIQUE\n"
                          "PLAIN  Plain             3\n"
                          "MARKS  Pumpe\xcc\x81n            2\n"
                          "WIDE   \xe6\xb0\xb4\xe6\xb3\xb5              1\n");

    // Written by hand so that the time and the code are known. The code appears below as its 32
    // bits in hex: -2147443636 is -2147483648 + 40012, and 40012 is 9C4C, which gives 0x80009C4C.
    std::ofstream(data + "/ostrin-messages.jsonl")
        << "{\"time\":\"2026-01-05T10:00:00Z\",\"sender\":\"kestrava\",\"source\":\"Kestrava\",\"code\":-2147443636,"
           "\"text\":\"Kestrava files not opened\"}\n";
    // Without a header the columns are only as wide as their data: Plain is padded to the 6 places
    // of the widest description plus 2 between columns, not to the 11 of the word DESCRIPTION. The
    // log row has four spaces before ok because the empty technician column still has its gap on
    // both sides.
    const std::vector<std::pair<std::vector<std::string>, std::string>> headerless = {
        {{"group", "list"}, "PLAIN  Plain   3\n"},
        {{"item", "list", "WIDE"}, "1  in use  \xc3\x9c" "berdruck  type 0, due set by hand  2026-01-05 00:00:00  -\n"},
        {{"log", "list", "WIDE"}, "2026-01-05 00:00:00  1  \xc3\x9c" "berdruck    ok\n"},
        {{"messages"}, "2026-01-05 10:00:00  -  kestrava  Kestrava  0x80009C4C  engine status 12 (file not found)  "
                       "Kestrava files not opened\n"}};
    for (const auto &listing : headerless) {
        std::vector<std::string> command = listing.first;
        command.push_back("--no-header");
        run_result result = run_in(data, command);
        EXPECT_EQ(result.status, 0) << describe(result);
        EXPECT_TRUE(contains(result.out, listing.second)) << describe(result);
        // These are words of the header lines, in capitals; no row made above contains them, so
        // finding one means that a header was printed.
        EXPECT_FALSE(contains(result.out, "TIME") || contains(result.out, "CODE  ")) << describe(result);
    }
}

// With SIGPIPE ignored, a reader that stops reading (`kestrava group list
// | head -1`) ends the command without a message; the output was not all
// written, so the status is 1.
TEST(CliConventions, ClosedPipeEndsQuietly) {
    run_options gone;
    gone.reader_gone = true;
    // help needs no data directory and writes to standard output, so the closed pipe is the only
    // thing that can go wrong.
    run_result result = run_kestrava({"help"}, gone);
    // With SIGPIPE ignored the write fails with an error instead of killing the process, so the
    // command ends by itself; death by a signal would give -1 here.
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_EQ(result.err, "") << describe(result);
}

} // namespace
