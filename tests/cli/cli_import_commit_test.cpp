// An import of the log over three months whose commit fails at the second
// month's flush, after the first month committed: the command says which
// months hold their rows and which do not, the months hold just that, and
// the same import run again writes the rest.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace cli_test;

namespace {

#ifdef FAILING_SYNC_LIBRARY
TEST(ImportCommit, FlushFailingAfterAMonthCommittedSaysWhichMonthsWereWritten) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_TRUE(make_pumps_directory(data, {}));
    // One entry a day at noon, from 2025-01-01: 31, 28 and 31 in the three
    // months, committed in that order. The second month's log is flushed
    // twice: as the batch writes it out (its header), and at its commit,
    // which fails.
    const std::string sheet = dir.file("log.csv");
    {
        std::ofstream out(sheet, std::ios::binary);
        out << "time,group,item,tech,comment\n";
        for (int day = 0; day < 90; ++day)
            out << "@" << 1735689600LL + 43200 + day * 86400LL << ",PUMPS,1,IM,Entry of day " << day << "\n";
    }
    // A command built with AddressSanitizer wants its runtime loaded first.
    const char *asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
    const run_result failed = run_kestrava({"--data", data, "import", "log", sheet},
                                           {{"LD_PRELOAD", FAILING_SYNC_LIBRARY},
                                            {"FAILING_SYNC_OF", "/2025-02.DBF-wal"},
                                            {"FAILING_SYNC_PASSES", "1"},
                                            {"ASAN_OPTIONS", asan_options}});
    EXPECT_EQ(failed.status, 1) << describe(failed);
    EXPECT_TRUE(contains(failed.err, "the import of " + sheet + " was written in part: committing the 90 rows of " +
                                         sheet + " failed part-way"))
        << describe(failed);
    EXPECT_TRUE(contains(failed.err, "written: month 2025-01 (31 rows); not written: month 2025-02 (28 rows), "
                                     "month 2025-03 (31 rows)"))
        << describe(failed);
    EXPECT_TRUE(contains(failed.err, "a rerun of the same command finds the rows written present and writes the rest"))
        << describe(failed);
    EXPECT_FALSE(contains(failed.err, "none of them was written")) << describe(failed);

    const run_result listed = run_in(data, {"log", "list", "PUMPS", "--from", "2025-01-01", "--to", "2025-12-31", "--no-header"});
    EXPECT_EQ(listed.status, 0) << describe(listed);
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 31) << describe(listed);

    const run_result rerun = run_in(data, {"import", "log", sheet});
    EXPECT_EQ(rerun.status, 0) << describe(rerun);
    EXPECT_EQ(rerun.out, "imported " + sheet + ": 59 entries added, 31 already present\n") << describe(rerun);
}
#endif

} // namespace
