// Text that respects Unicode, on French, German, CJK and emoji data:
// columns aligned by display width, --grep and --tech whatever the case
// and accents, descriptions in the order people expect, lengths told in
// characters and bytes.
#include "cli_support.h"

#include <gtest/gtest.h>

using namespace cli_test;
using kestrava_cli::json;

namespace {

using strings = std::vector<std::string>;

class CliUnicode : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.file("site");
        ASSERT_TRUE(run_each_in(data, {{"init"},
                                       {"group", "add", "ZUB", "Zubeh\xC3\xB6r"},
                                       {"group", "add", "SINK", "\xC3\x89vier et robinets"},
                                       {"group", "add", "WATER", "Eau chaude"},
                                       {"group", "add", "PUMP", "\xE6\xB0\xB4\xE6\xB3\xB5\xE6\x88\xBF"},
                                       {"group", "add", "TOOLS", "\xF0\x9F\x94\xA7 Werkzeug"},
                                       {"group", "add", "STREET", "Stra\xC3\x9F" "enpumpen"},
                                       {"item", "add", "SINK", "1", "--desc", "Joint \xC3\xA0 changer"},
                                       {"item", "add", "PUMP", "1", "--desc", "\xE6\xB0\xB4\xE6\xB3\xB5 \xF0\x9F\x94\xA7"},
                                       {"log", "add", "SINK", "1", "--at", "2026-02-01", "--backdate", "--comment",
                                        "\xC3\x89vier nettoy\xC3\xA9, joint chang\xC3\xA9", "--tech", "J\xC3\xA9"},
                                       {"log", "add", "PUMP", "1", "--at", "2026-02-02", "--backdate", "--comment",
                                        "\xE6\xB0\xB4\xE6\xB3\xB5\xE6\xAD\xA3\xE5\xB8\xB8 \xF0\x9F\x91\x8D", "--tech", "LI"},
                                       {"log", "add", "SINK", "1", "--at", "2026-02-03", "--backdate", "--comment",
                                        "STRASSE gefegt", "--tech", "je"}}));
    }
    run_result run(const strings &arguments) { return run_in(data, arguments); }
    scratch_directory dir;
    std::string data;
};

// Descriptions come in the order people expect (É among the E, ß as ss),
// not in their bytes' (É after Z); wide characters and emoji take two
// places, so the columns after them line up.
TEST_F(CliUnicode, GroupsInPeoplesOrderAlignedByDisplayWidth) {
    run_result listed = run({"group", "list"});
    ASSERT_EQ(listed.status, 0) << describe(listed);
    EXPECT_EQ(listed.out, "CODE    DESCRIPTION        UNIQUE\n"
                          "WATER   Eau chaude              3\n"
                          "SINK    \xC3\x89vier et robinets       2\n"
                          "STREET  Stra\xC3\x9F" "enpumpen           6\n"
                          "ZUB     Zubeh\xC3\xB6r                 1\n"
                          "PUMP    \xE6\xB0\xB4\xE6\xB3\xB5\xE6\x88\xBF                  4\n"
                          "TOOLS   \xF0\x9F\x94\xA7 Werkzeug             5\n");
    run_result items = run({"item", "list"});
    // Logging work set each item's time (its due is set by hand).
    EXPECT_TRUE(contains(items.out, "SINK    1  in use  Joint \xC3\xA0 changer  type 0, due set by hand  2026-02-03 "
                                    "00:00:00  -\n"))
        << items.out;
    EXPECT_TRUE(contains(items.out, "PUMP    1  in use  \xE6\xB0\xB4\xE6\xB3\xB5 \xF0\x9F\x94\xA7          type 0, due set by "
                                    "hand  2026-02-02 00:00:00  -\n"))
        << items.out;
}

// A character that terminals draw as one is measured as one: an emoji
// sequence joined by zero-width joiners, an emoji with its skin tone and a
// flag take two places, and a Hangul syllable written as its jamo two.
TEST(CliUnicodeClusters, SequencesDrawnAsOneCharacterTakeItsPlaces) {
    scratch_directory dir;
    const std::string data = dir.file("site");
    ASSERT_TRUE(run_each_in(
        data, {{"init"},
               {"group", "add", "A", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 family"},
               {"group", "add", "B", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok"},
               {"group", "add", "C", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 France"},
               {"group", "add", "D", "\xE1\x84\x80\xE1\x85\xA1 hangul"},
               {"group", "add", "E", "plain"}}));
    const run_result listed = run_in(data, {"group", "list"});
    ASSERT_EQ(listed.status, 0) << describe(listed);
    EXPECT_EQ(listed.out, "CODE  DESCRIPTION  UNIQUE\n"
                          "E     plain             5\n"
                          "D     \xE1\x84\x80\xE1\x85\xA1 hangul         4\n"
                          "C     \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 France         3\n"
                          "B     \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok             2\n"
                          "A     \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 family         1\n");
}

// What a write echoes in one line pads its code and mark by display
// width too, so that what follows starts where it does for ASCII.
TEST_F(CliUnicode, OneLineEchoesPadByDisplayWidth) {
    const run_result group = run({"group", "add", "\xE6\xB0\xB4", "Eau"});
    EXPECT_EQ(group.out, "added group \xE6\xB0\xB4        Eau  (unique 7)\n") << describe(group);
    const run_result entry =
        run({"log", "add", "SINK", "1", "--at", "2026-02-04 10:00", "--backdate", "--comment", "ok", "--tech", "J\xC3\xA9"});
    EXPECT_TRUE(contains(entry.out, "2026-02-04 10:00:00  item 1       J\xC3\xA9    ok\n")) << describe(entry);
}

// --grep and --tech match whatever the case and the accents: "evier"
// finds "Évier", "strasse" finds "STRASSE", "straße" too, and "JE" both
// "Jé" and "je".
TEST_F(CliUnicode, GrepAndTechIgnoreCaseAndAccents) {
    const auto comments = [&](const strings &filter) {
        strings command = {"--json", "log", "list"};
        command.insert(command.end(), filter.begin(), filter.end());
        run_result result = run(command);
        EXPECT_EQ(result.status, 0) << describe(result);
        const json doc = parse_json(result);
        strings found;
        for (const json &entry : doc.find("entries")->items()) found.push_back(entry.find("comment")->text());
        return found;
    };
    EXPECT_EQ(comments({"--grep", "evier NETTOYE"}), (strings{"\xC3\x89vier nettoy\xC3\xA9, joint chang\xC3\xA9"}));
    EXPECT_EQ(comments({"--grep", "stra\xC3\x9F" "e"}), (strings{"STRASSE gefegt"}));
    EXPECT_EQ(comments({"--grep", "\xF0\x9F\x91\x8D"}), (strings{"\xE6\xB0\xB4\xE6\xB3\xB5\xE6\xAD\xA3\xE5\xB8\xB8 \xF0\x9F\x91\x8D"}));
    EXPECT_EQ(comments({"--tech", "JE"}), (strings{"\xC3\x89vier nettoy\xC3\xA9, joint chang\xC3\xA9", "STRASSE gefegt"}));
}

// A text longer than its field is refused with both figures, and the
// excerpt it quotes is never cut inside a character.
TEST_F(CliUnicode, LengthsInCharactersAndBytes) {
    std::string accents;
    for (int i = 0; i < 41; ++i) accents += "\xC3\xA9";
    run_result refused = run({"group", "add", "LONG", accents});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.err, "is too long: 41 characters, 82 bytes; at most 80 bytes")) << refused.err;
    std::string emoji;
    for (int i = 0; i < 70; ++i) emoji += "\xF0\x9F\x94\xA7";
    run_result cut = run({"item", "add", "SINK", "2", "--desc", emoji});
    EXPECT_EQ(cut.status, 2);
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "\xF0\x9F\x94\xA7";
    EXPECT_TRUE(contains(cut.err, "\"" + sixty + "...\" is too long: 70 characters, 280 bytes; at most 80 bytes"))
        << cut.err;
}

} // namespace
