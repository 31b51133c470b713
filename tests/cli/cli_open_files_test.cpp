// Views over more months than the process may keep files open for: the
// engine keeps idle only as many months as the limit of open files leaves
// room for, lets them go when an open meets the limit, and the views list
// every month whole, at a limit of 32 descriptors with 49 months and at the
// default limit with 300.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace cli_test;

namespace {

class CliOpenFiles : public ::testing::Test {
  protected:
    // A data directory with group PUMPS, item 1 and one entry in each of
    // months months from January 2001 on, imported as history.
    void make_months(int months) {
        data = dir.file("data");
        ASSERT_TRUE(make_pumps_directory(data));
        std::string sheet = "time,group,item,description,tech,comment\n";
        for (int m = 0; m < months; ++m) {
            char time[32];
            std::snprintf(time, sizeof time, "%04d-%02d-05T08:00:00+00:00", 2001 + m / 12, 1 + m % 12);
            sheet += std::string(time) + ",PUMPS,1,,AK,Round " + std::to_string(m) + "\n";
        }
        const std::string file = dir.file("history.csv");
        std::ofstream(file) << sheet;
        ASSERT_EQ(run_in(data, {"import", "log", file}).status, 0);
        last_day = std::to_string(2001 + (months - 1) / 12) + "-" + (((months - 1) % 12 + 1) < 10 ? "0" : "") +
                   std::to_string((months - 1) % 12 + 1) + "-28";
    }
    // Runs the command with the open file limit (-1: as inherited).
    run_result run(const std::vector<std::string> &command, long long open_files) {
        run_options options;
        options.open_file_limit = open_files;
        std::vector<std::string> all = {"--data", data};
        all.insert(all.end(), command.begin(), command.end());
        return run_kestrava(all, options);
    }
    // Checks that the log of every month is listed, and the summary of the
    // months made without a failure.
    void expect_every_month_listed(int months, long long open_files) {
        const run_result listing = run({"log", "list", "--all-groups", "--format", "csv"}, open_files);
        EXPECT_EQ(listing.status, 0) << describe(listing);
        size_t lines = 0;
        for (char c : listing.out) lines += c == '\n';
        EXPECT_EQ(lines, size_t(months) + 1) << describe(listing);
        EXPECT_TRUE(contains(listing.out, ",Round " + std::to_string(months - 1))) << describe(listing);
        EXPECT_FALSE(contains(listing.err, "I/O error")) << describe(listing);
        const run_result summary = run({"summary", "--from", "2001-01-01", "--to", last_day}, open_files);
        EXPECT_EQ(summary.status, 0) << describe(summary);
        EXPECT_TRUE(contains(summary.out, "PUMPS")) << describe(summary);
    }
    scratch_directory dir;
    std::string data, last_day;
};

TEST_F(CliOpenFiles, FortyNineMonthsAreListedWholeUnderThirtyTwoDescriptors) {
    make_months(49);
    expect_every_month_listed(49, 32);
}

TEST_F(CliOpenFiles, ThreeHundredMonthsAreListedWholeAtTheDefaultLimit) {
    make_months(300);
    expect_every_month_listed(300, -1);
}

} // namespace
