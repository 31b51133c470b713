// A password in OSTRIN_SERVER never shows, whatever is wrong with the
// address: a table of malformed addresses (an unclosed or empty IPv6
// bracket, a character after one, an unencoded '@' in the password, a bad
// %-escape, a query or a keyword/value string libpq cannot parse) and of
// well-formed ones (the test server joined, a login refused), each with a
// password of its own, checked against every surface the command has:
// standard error and output of a listing, its --json error, the message
// log file, `kestrava messages`, `kestrava init` and `kestrava --version`.
#include "server_test_support.h"

#include "cli_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace cli_test;

namespace {

struct address_case {
    const char *name;
    // The address; $SERVER stands for the test server's connection string
    // and $SERVICE, $OPTIONS for its parts, as a URI's query takes them.
    const char *address;
    // Texts that must show nowhere: the password, and its pieces where an
    // '@' in it splits it.
    std::vector<std::string> secrets;
    bool connects; // the address reaches the test server and logs in
};
void PrintTo(const address_case &c, std::ostream *out) { *out << c.name; }

const address_case address_cases[] = {
    {"UnclosedBracket", "postgresql://kestrava:Unclosed7Bracket@[::1/kestrava", {"Unclosed7Bracket"}, false},
    {"CharacterAfterBracket", "postgresql://kestrava:AfterBracket8@[::1]x/kestrava", {"AfterBracket8"}, false},
    {"EmptyBracket", "postgresql://kestrava:EmptyHost9@[]/kestrava", {"EmptyHost9"}, false},
    {"UnencodedAtInPassword", "postgresql://kestrava:Split@Secret4@localhost:1/kestrava", {"Split", "Secret4"},
     false},
    {"UnencodedAtInUser", "postgresql://us@er:PortTail5@localhost/kestrava", {"PortTail5"}, false},
    {"BadEscapeInPassword", "postgresql://kestrava:Escape%zz6@localhost/kestrava", {"Escape%zz6", "Escape"}, false},
    {"QueryWithoutValue", "postgresql://kestrava:Query2@localhost/kestrava?sslmode", {"Query2"}, false},
    {"PasswordInBadQuery", "postgresql://localhost/kestrava?password=InQuery1&bad", {"InQuery1"}, false},
    {"KeywordWithoutValue", "host=localhost password=Bare3 user", {"Bare3"}, false},
    {"UnterminatedQuote", "host=localhost password='Quoted 16 dbname=kestrava", {"Quoted 16"}, false},
    {"WellFormedKeywords", "$SERVER password=WellFormed10", {"WellFormed10"}, true},
    {"WellFormedUri", "postgresql://kestrava:UriForm12@/kestrava?service=$SERVICE&options=$OPTIONS",
     {"UriForm12"}, true},
    {"LoginRefused", "$SERVER user=nobody_here password=Refused11", {"Refused11"}, false},
};

class ServerSecrets : public ::testing::TestWithParam<address_case> {
  protected:
    // The case's address on the test server's scratch schema.
    std::string address() const {
        std::string text = GetParam().address;
        const std::string server = schema.conninfo();
        replace(text, "$SERVER", server);
        replace(text, "$SERVICE", part("service"));
        replace(text, "$OPTIONS", "-c%20search_path%3D" + schema.name());
        return text;
    }
    // A keyword's value in the test server's connection string.
    static std::string part(const std::string &keyword) {
        std::istringstream words(server_test::test_server());
        for (std::string word; words >> word;)
            if (word.rfind(keyword + "=", 0) == 0) return word.substr(keyword.size() + 1);
        return "";
    }
    static void replace(std::string &text, const std::string &from, const std::string &to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    static std::string contents(const std::string &path) {
        std::ifstream file(path);
        std::stringstream all;
        all << file.rdbuf();
        return all.str();
    }

    server_test::scratch_schema schema;
    scratch_directory dir;
};

TEST_P(ServerSecrets, PasswordShowsOnNoSurface) {
    const address_case &c = GetParam();
    const std::string files = dir.file("files"), joined = dir.file("joined");
    // A data directory whose tables are on the server: the template and the
    // month folder are here, the group and item tables are looked for there.
    ASSERT_EQ(run_kestrava({"--data", files, "init"}).status, 0);
    for (const char *kept_on_server : {"KV2Group.DBF", "KV2Item.DBF", "kestrava-site.conf"})
        std::filesystem::remove(files + "/" + kept_on_server);
    const settings_list on_server = {{"OSTRIN_SERVER", address()}};

    struct surface {
        std::string name, text;
    };
    std::vector<surface> surfaces;
    auto run = [&](const std::string &name, const std::vector<std::string> &arguments) {
        run_result result = run_kestrava(arguments, on_server);
        surfaces.push_back({name, result.out + result.err});
        return result;
    };
    const run_result init = run("init", {"--data", joined, "init"});
    EXPECT_EQ(init.status, c.connects ? 0 : 1) << init.out << init.err;
    run("--version", {"--data", joined, "--version"});
    const run_result list = run("group list", {"--data", c.connects ? joined : files, "group", "list"});
    EXPECT_EQ(list.status, c.connects ? 0 : 1) << list.out << list.err;
    if (!c.connects) {
        const char *cause = c.name == std::string("LoginRefused") ? "login refused" : "server unreachable";
        EXPECT_NE(list.err.find(cause), std::string::npos) << "the listing names the cause it found: " << list.err;
    }
    run("--json group list", {"--data", files, "--json", "group", "list"});
    run("messages", {"--data", files, "messages"});
    run("--json messages", {"--data", files, "--json", "messages"});
    surfaces.push_back({"message log", contents(files + "/ostrin-messages.jsonl")});
    if (!c.connects) {
        EXPECT_NE(surfaces.back().text.find("\"detail\""), std::string::npos)
            << "the message log tells why the connection failed";
    }

    for (const surface &s : surfaces)
        for (const std::string &secret : c.secrets)
            EXPECT_EQ(s.text.find(secret), std::string::npos) << s.name << " shows \"" << secret << "\":\n" << s.text;
}

INSTANTIATE_TEST_SUITE_P(Addresses, ServerSecrets, ::testing::ValuesIn(address_cases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
