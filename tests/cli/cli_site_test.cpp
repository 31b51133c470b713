// The site's settings and its time zone through the command, on real data
// directories: init keeps the zone, `site set` checks a value and replaces
// the file whole, a directory made before sites kept settings gets its zone
// at its first write, and workstations of different TZ file and show an
// entry alike.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace cli_test;
using kestrava_cli::json;
namespace fs = std::filesystem;

namespace {

// The zone kept in the data directory's settings file, "" when none.
std::string kept_zone(const std::string &data) {
    const std::string text = read_file(data + "/kestrava-site.conf");
    const size_t at = text.find("\nzone = ");
    if (at == std::string::npos) return "";
    return text.substr(at + 8, text.find('\n', at + 8) - at - 8);
}

// Every file of the folder, by name.
std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class SiteSettings : public ::testing::Test {
  protected:
    scratch_directory dir;
    const std::string data = dir.file("data");
};

// init keeps the workstation's zone, or --tz; a zone that cannot be named
// or does not exist is refused before anything is made.
TEST_F(SiteSettings, InitKeepsTheWorkstationZoneOrTheOneGiven) {
    if (!fs::exists("/usr/share/zoneinfo/Europe/Paris")) GTEST_SKIP() << "no time zone data";
    struct init_case {
        const char *tz;
        std::vector<std::string> options;
        int status;
        const char *zone; // kept, or in the message
    };
    const init_case cases[] = {
        {"Europe/Paris", {}, 0, "Europe/Paris"},
        {":Europe/Paris", {}, 0, "Europe/Paris"},
        {"UTC", {"--tz", "Asia/Tokyo"}, 0, "Asia/Tokyo"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {}, 2, "give it with --tz NAME"},
        {"UTC", {"--tz", "Mars/Olympus"}, 2, "there is no time zone \"Mars/Olympus\""},
        {"UTC", {"--tz", "../../etc/passwd"}, 2, "is not the name of a time zone"},
        {"UTC", {"--tz", "right/UTC"}, 2, "is not a zone a site can use"},
    };
    for (const init_case &c : cases) {
        fs::remove_all(data);
        std::vector<std::string> line = {"--data", data, "init"};
        line.insert(line.end(), c.options.begin(), c.options.end());
        const run_result made = run_kestrava(line, settings_list{{"TZ", c.tz}});
        EXPECT_EQ(made.status, c.status) << c.tz << "\n" << describe(made);
        if (c.status == 0) {
            EXPECT_EQ(kept_zone(data), c.zone) << c.tz;
            EXPECT_TRUE(contains(made.out, std::string("the site's time zone is ") + c.zone)) << describe(made);
            const json shown = parse_json(run_in(data, {"--json", "site", "show"}));
            ASSERT_NE(shown.find("settings"), nullptr);
            EXPECT_EQ(shown.find("settings")->items().at(0).find("value")->text(), c.zone);
        } else {
            EXPECT_TRUE(contains(made.err, c.zone)) << describe(made);
            EXPECT_FALSE(fs::exists(data)) << c.tz << ": nothing is made";
        }
    }
}

// `site set` keeps a checked value by replacing the file whole, leaving no
// temporary beside it; a bad key or value is refused and changes nothing;
// the zone of a site whose log holds months is changed only with --force.
TEST_F(SiteSettings, SetChecksTheValueAndReplacesTheFileWhole) {
    if (!fs::exists("/usr/share/zoneinfo/Europe/Paris")) GTEST_SKIP() << "no time zone data";
    ASSERT_TRUE(make_pumps_directory(data));
    const std::vector<std::string> before = names_in(data);
    const run_result set = run_in(data, {"site", "set", "zone", "Europe/Paris"});
    EXPECT_EQ(set.status, 0) << describe(set);
    EXPECT_EQ(kept_zone(data), "Europe/Paris");
    EXPECT_EQ(names_in(data), before) << "no temporary file is left";

    const std::string file = read_file(data + "/kestrava-site.conf");
    for (const std::vector<std::string> &refused :
         {std::vector<std::string>{"site", "set", "zone", "Europe/Pariss"},
          std::vector<std::string>{"site", "set", "zone", ""},
          std::vector<std::string>{"site", "set", "colour", "blue"},
          std::vector<std::string>{"site", "set", "zone"}}) {
        const run_result result = run_in(data, refused);
        EXPECT_EQ(result.status, 2) << describe(result);
        EXPECT_EQ(read_file(data + "/kestrava-site.conf"), file);
    }

    ASSERT_EQ(run_in(data, {"log", "add", "PUMPS", "1", "--at", "2026-05-31 23:30", "--backdate"}).status, 0);
    const run_result moved = run_in(data, {"site", "set", "zone", "Asia/Tokyo"});
    EXPECT_EQ(moved.status, 2) << describe(moved);
    EXPECT_TRUE(contains(moved.err, "holds months filed by its zone Europe/Paris")) << describe(moved);
    EXPECT_EQ(kept_zone(data), "Europe/Paris");
    EXPECT_EQ(run_in(data, {"site", "set", "zone", "Asia/Tokyo", "--force"}).status, 0);
    EXPECT_EQ(kept_zone(data), "Asia/Tokyo");
}

// A data directory made before sites kept settings: reads leave it as it
// is, its first write keeps the zone in use, with one notice, and the next
// write says nothing more.
TEST_F(SiteSettings, OldDirectoryGetsItsZoneAtItsFirstWrite) {
    ASSERT_TRUE(make_pumps_directory(data));
    fs::remove(data + "/kestrava-site.conf");
    const run_result listed = run_in(data, {"group", "list"});
    EXPECT_EQ(listed.status, 0) << describe(listed);
    EXPECT_EQ(listed.err, "");
    EXPECT_FALSE(fs::exists(data + "/kestrava-site.conf")) << "a read writes nothing";
    const run_result shown = run_in(data, {"site", "show"});
    EXPECT_TRUE(contains(shown.out, "not made yet")) << describe(shown);

    const run_result first = run_in(data, {"log", "add", "PUMPS", "1", "--at", "2026-01-10 08:00", "--backdate"});
    EXPECT_EQ(first.status, 0) << describe(first);
    EXPECT_EQ(first.err, "kestrava: this site's time zone is now UTC, this workstation's, kept in " + data +
                             "/kestrava-site.conf (`kestrava site set zone NAME` changes it)\n");
    EXPECT_EQ(kept_zone(data), "UTC");
    const run_result second = run_in(data, {"group", "add", "FANS", "Fans"});
    EXPECT_EQ(second.status, 0) << describe(second);
    EXPECT_EQ(second.err, "");
}

// Processes changing the settings at once: every change is kept, each
// read, made and written whole under the directory's lock.
TEST_F(SiteSettings, ChangesMadeAtOnceAreEveryOneKept) {
    ASSERT_EQ(run_in(data, {"init"}).status, 0);
    std::vector<std::unique_ptr<background_run>> runs;
    for (int type = 10; type < 26; ++type)
        runs.push_back(std::make_unique<background_run>(
            std::vector<std::string>{"--data", data, "site", "set", "rule." + std::to_string(type), "none"}));
    for (auto &run : runs) {
        const run_result result = run->wait();
        EXPECT_EQ(result.status, 0) << describe(result);
    }
    const std::string file = read_file(data + "/kestrava-site.conf");
    for (int type = 10; type < 26; ++type)
        EXPECT_TRUE(contains(file, "\nrule." + std::to_string(type) + " = none\n")) << file;
    EXPECT_TRUE(contains(file, "\nzone = UTC\n")) << file;
}

// A directory that keeps no zone yet, its first writes racing a change of
// the zone: the zone set stays the site's, whichever came first, and a
// write that worked in the workstation's zone meanwhile says so.
TEST_F(SiteSettings, ZoneSetWhileWritesPinTheirsIsKept) {
    if (!fs::exists("/usr/share/zoneinfo/Asia/Tokyo")) GTEST_SKIP() << "no time zone data";
    for (int round = 0; round < 4; ++round) {
        scratch_directory scratch;
        const std::string site = scratch.file("data");
        ASSERT_TRUE(make_pumps_directory(site));
        fs::remove(site + "/kestrava-site.conf");
        std::vector<std::unique_ptr<background_run>> writers;
        for (int n = 0; n < 6; ++n)
            writers.push_back(std::make_unique<background_run>(
                std::vector<std::string>{"--data", site, "group", "add", "G" + std::to_string(n), "Group"}));
        const run_result set = run_in(site, {"site", "set", "zone", "Asia/Tokyo"});
        EXPECT_EQ(set.status, 0) << describe(set);
        for (auto &writer : writers) {
            const run_result result = writer->wait();
            EXPECT_EQ(result.status, 0) << describe(result);
            EXPECT_FALSE(contains(result.err, "is now UTC") && contains(result.err, "was set to")) << describe(result);
        }
        EXPECT_EQ(kept_zone(site), "Asia/Tokyo") << "round " << round;
    }
}

// A value edited by hand that is no zone fails the commands that work on
// the data, naming the file and its line, and `site set` mends it.
TEST_F(SiteSettings, HandEditedValueThatIsNoZoneFailsUntilMended) {
    ASSERT_TRUE(make_pumps_directory(data));
    std::ofstream(data + "/kestrava-site.conf") << "# edited\nzone = Europe/Nowhere\n";
    const run_result refused = run_in(data, {"group", "list"});
    EXPECT_EQ(refused.status, 1) << describe(refused);
    EXPECT_TRUE(contains(refused.err, data + "/kestrava-site.conf line 2: there is no time zone \"Europe/Nowhere\""))
        << describe(refused);
    EXPECT_EQ(run_in(data, {"site", "show"}).status, 1);
    EXPECT_EQ(run_in(data, {"site", "set", "zone", "UTC"}).status, 0);
    EXPECT_EQ(run_in(data, {"group", "list"}).status, 0);
}

// Two workstations of different TZ on one site: the entry that one writes
// is filed in the month of the site's zone and both show it alike, each
// told once which zone the site works in.
TEST_F(SiteSettings, WorkstationsOfDifferentZonesFileAndShowAlike) {
    if (!fs::exists("/usr/share/zoneinfo/Pacific/Auckland")) GTEST_SKIP() << "no time zone data";
    ASSERT_EQ(run_kestrava({"--data", data, "init", "--tz", "Pacific/Auckland"}).status, 0);
    const settings_list utc = {{"TZ", "UTC"}}, new_york = {{"TZ", "America/New_York"}};
    ASSERT_EQ(run_kestrava({"--data", data, "group", "add", "PUMPS", "Pumps"}, utc).status, 0);
    ASSERT_EQ(run_kestrava({"--data", data, "item", "add", "PUMPS", "1"}, utc).status, 0);
    // 20:00 UTC on 31 March is 09:00 on 1 April in Auckland; a clock time
    // typed without an offset is the site's.
    const run_result a = run_kestrava(
        {"--data", data, "log", "add", "PUMPS", "1", "--at", "2026-03-31T20:00:00Z", "--backdate", "--comment", "Offset"}, utc);
    EXPECT_EQ(a.status, 0) << describe(a);
    EXPECT_EQ(a.err, "kestrava: this site's times are in its zone Pacific/Auckland (this workstation's is UTC)\n");
    const run_result b =
        run_kestrava({"--data", data, "log", "add", "PUMPS", "1", "--at", "2026-04-01 10:00", "--backdate", "--comment", "Local"},
                     new_york);
    EXPECT_EQ(b.status, 0) << describe(b);
    EXPECT_TRUE(fs::exists(data + "/Kestrava/2026-04.DBF"));
    EXPECT_FALSE(fs::exists(data + "/Kestrava/2026-03.DBF")) << "filed by the month of the site's zone";

    const std::vector<std::string> list = {"--data", data, "log", "list", "PUMPS"};
    const run_result from_utc = run_kestrava(list, utc), from_new_york = run_kestrava(list, new_york);
    EXPECT_EQ(from_utc.out, "TIME                 ITEM  DESCRIPTION  TECH  COMMENT\n"
                            "2026-04-01 09:00:00     1                     Offset\n"
                            "2026-04-01 10:00:00     1                     Local\n")
        << describe(from_utc);
    EXPECT_EQ(from_new_york.out, from_utc.out);
    EXPECT_EQ(from_new_york.status, 0) << describe(from_new_york);
}

} // namespace
