// Corrections with an audit trail: the log stays append-only; a void entry
// takes a wrong entry out of every view and export, amend voids and writes
// the corrected entry, --show-voided and log history show both.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace cli_test;
using kestrava_cli::json;

namespace {

class Corrections : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(make_site_directory(data)); }
    std::string ok(const std::vector<std::string> &arguments) {
        const run_result result = run_in(data, arguments);
        EXPECT_EQ(result.status, 0) << describe(result);
        return result.out;
    }
    scratch_directory dir;
    const std::string data = dir.file("data");
};

TEST_F(Corrections, VoidedEntriesLeaveEveryViewAndStayInTheLog) {
    const std::string due_before = ok({"due", "--at", "2026-03-31", "--no-header"});
    ASSERT_TRUE(contains(due_before, "Seal replaced")) << due_before;
    EXPECT_TRUE(contains(ok({"log", "void", "PUMPS", "1", "--at", "2026-03-05 07:30", "--reason", "logged twice",
                             "--tech", "RS"}),
                         "its void is logged at 2026-03-05 07:30:01, \"VOID 2026-03-05T07:30:00Z logged twice\""));

    const std::string listed = ok({"log", "list", "PUMPS", "--no-header"});
    EXPECT_FALSE(contains(listed, "Seal replaced") || contains(listed, "VOID")) << listed;
    const std::string sheet = ok({"log", "list", "--all-groups", "--format", "csv"});
    EXPECT_FALSE(contains(sheet, "Seal replaced") || contains(sheet, "VOID")) << sheet;
    const std::string shown = ok({"log", "list", "PUMPS", "--show-voided"});
    EXPECT_TRUE(contains(shown, "JM    Seal replaced                           voided by the entry at 2026-03-05 07:30:01"))
        << shown;
    EXPECT_TRUE(contains(shown, "RS    VOID 2026-03-05T07:30:00Z logged twice  voids the entry at 2026-03-05 07:30:00"))
        << shown;

    // The item's last entry is the one before; the summary counts neither.
    const std::string due_after = ok({"due", "--at", "2026-03-31", "--no-header"});
    EXPECT_TRUE(contains(due_after, "2026-01-10 08:00:00  JM  Seals dry, no leak")) << due_after;
    EXPECT_FALSE(contains(due_after, "Seal replaced")) << due_after;
    const json summary = parse_json(run_in(data, {"--json", "summary", "--from", "2025-12-01", "--to", "2026-03-31"}));
    EXPECT_EQ(summary.find("total")->integer(), 5);
    const json with_voided = parse_json(
        run_in(data, {"--json", "summary", "--from", "2025-12-01", "--to", "2026-03-31", "--show-voided"}));
    EXPECT_EQ(with_voided.find("total")->integer(), 7);

    // Nothing was taken out of the table: the entry reads back by its key.
    EXPECT_TRUE(contains(ok({"log", "show", "PUMPS", "2026-03-05 07:30", "1"}), "comment: Seal replaced"));
    EXPECT_EQ(ok({"log", "history", "PUMPS", "1", "--no-header"}),
              "2026-01-10 08:00:00  entry   JM  Seals dry, no leak\n"
              "2026-03-05 07:30:00  voided  JM  Seal replaced                           voided by the entry at "
              "2026-03-05 07:30:01\n"
              "2026-03-05 07:30:01  void    RS  VOID 2026-03-05T07:30:00Z logged twice  voids the entry at "
              "2026-03-05 07:30:00\n");

    for (const std::vector<std::string> &refused :
         {std::vector<std::string>{"log", "void", "PUMPS", "1", "--at", "2026-03-05 07:30", "--reason", "again"},
          std::vector<std::string>{"log", "void", "PUMPS", "1", "--at", "2026-03-05 07:30:01", "--reason", "a void"},
          std::vector<std::string>{"log", "void", "PUMPS", "1", "--at", "2026-03-05 07:30"},
          std::vector<std::string>{"log", "amend", "PUMPS", "1", "--at", "2026-01-10 08:00", "--reason", "nothing"}}) {
        const run_result result = run_in(data, refused);
        EXPECT_EQ(result.status, 2) << describe(result);
    }
    EXPECT_EQ(run_in(data, {"log", "void", "PUMPS", "1", "--at", "2026-03-06", "--reason", "none there"}).status, 1);
}

// amend voids an entry and writes it corrected in one command, the
// corrected entry at the next second free after the void; the void of an
// entry at a month's last second stays in its month, the second before
// it, and takes it out of every listing that holds it.
TEST_F(Corrections, AmendWritesTheCorrectedEntryAndVoidsReachAcrossAMonthsEnd) {
    const json amended = parse_json(run_in(data, {"--json", "log", "amend", "FANS", "1", "--at", "2026-01-12 09:00",
                                                  "--reason", "wrong mark", "--tech", "JM", "--comment",
                                                  "Belts tightened, two replaced", "--next-due", "2026-02-12"}));
    ASSERT_NE(amended.find("corrected"), nullptr) << amended.dump();
    EXPECT_EQ(amended.find("corrected")->find("time")->find("local")->text(), "2026-01-12 09:00:02");
    EXPECT_EQ(ok({"log", "list", "FANS", "--no-header"}), "2025-12-20 12:00:00  1  Belts  JM  Old round\n"
                                                          "2026-01-12 09:00:02  1  Belts  JM  Belts tightened, two "
                                                          "replaced\n");
    EXPECT_TRUE(contains(ok({"item", "show", "FANS", "1"}), "due:      2026-02-12 00:00:00"));

    ASSERT_EQ(run_in(data, {"log", "add", "BOILER", "1", "--at", "2026-01-31 23:59:59", "--backdate", "--comment",
                            "Late"})
                  .status,
              0);
    ASSERT_EQ(run_in(data, {"log", "void", "BOILER", "1", "--at", "2026-01-31 23:59:59", "--reason", "not done"}).status,
              0);
    EXPECT_EQ(ok({"log", "list", "BOILER", "--to", "2026-01-31"}), "no entries of group BOILER\n");
    EXPECT_EQ(ok({"log", "list", "BOILER", "--from", "2026-01-31 23:59:59", "--to", "2026-02-01"}),
              "no entries of group BOILER\n");
    EXPECT_TRUE(contains(ok({"log", "list", "BOILER", "--to", "2026-01-31", "--show-voided"}),
                         "voided by the entry at 2026-01-31 23:59:58"));
}

} // namespace
