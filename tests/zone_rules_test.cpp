// The stand-in date library's reader of zone rules (its local time on
// Windows) against the C library's local time over the same zone files:
// every zone of a table, from 1970 to the end of the 32-bit times, at
// moments around every change of offset and across the years after the
// files' last transition, where the rule at their end takes over.
#include "zone_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string zone_file(const std::string &name) {
    std::ifstream in("/usr/share/zoneinfo/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ZoneRules : public ::testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        const char *tz = std::getenv("TZ");
        saved_ = tz ? tz : "";
        had_ = tz != nullptr;
        setenv("TZ", GetParam(), 1);
        tzset();
    }
    void TearDown() override {
        if (had_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

  private:
    std::string saved_;
    bool had_ = false;
};

TEST_P(ZoneRules, GiveTheCLibrarysOffsetAndDaylightTime) {
    horalib::zone_rules rules;
    ASSERT_TRUE(rules.load(zone_file(GetParam()))) << GetParam();
    int64_t checked = 0;
    // Every 10 hours and 7 minutes, so that the moments drift through every
    // hour of the day and meet each change within a day.
    for (int64_t t = 0; t <= 0xFFFFFFFFLL; t += 10 * 3600 + 7 * 60) {
        const std::time_t moment = static_cast<std::time_t>(t);
        std::tm local{};
        ASSERT_NE(localtime_r(&moment, &local), nullptr);
        int32_t offset = 0;
        bool dst = false;
        rules.local_at(t, offset, dst);
        ASSERT_EQ(offset, local.tm_gmtoff) << GetParam() << " at " << t;
        ASSERT_EQ(dst, local.tm_isdst > 0) << GetParam() << " at " << t;
        ++checked;
    }
    EXPECT_GT(checked, 100000);
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneRules,
                         ::testing::Values("UTC", "Europe/Paris", "America/New_York", "Australia/Sydney",
                                           "America/Santiago", "Asia/Kolkata", "Pacific/Chatham", "Africa/Casablanca",
                                           "America/St_Johns", "Europe/Dublin"),
                         [](const ::testing::TestParamInfo<const char *> &zone) {
                             std::string name = zone.param;
                             for (char &c : name)
                                 if (c == '/') c = '_';
                             return name;
                         });

TEST(ZoneRulesRule, ReadsAPosixRuleAlone) {
    horalib::zone_rules rules;
    ASSERT_TRUE(rules.load_rule("CET-1CEST,M3.5.0,M10.5.0/3"));
    int32_t offset = 0;
    bool dst = false;
    rules.local_at(1767225600, offset, dst); // 2026-01-01 00:00 UTC
    EXPECT_EQ(offset, 3600);
    EXPECT_FALSE(dst);
    rules.local_at(1782864000, offset, dst); // 2026-07-01 00:00 UTC
    EXPECT_EQ(offset, 7200);
    EXPECT_TRUE(dst);
    rules.local_at(1774746000, offset, dst); // 2026-03-29 01:00 UTC, the change itself
    EXPECT_EQ(offset, 7200);
    rules.local_at(1774745999, offset, dst); // a second before it
    EXPECT_EQ(offset, 3600);
}

TEST(ZoneRulesRule, RefusesWhatIsNoZone) {
    horalib::zone_rules rules;
    EXPECT_FALSE(rules.load("not a zone file"));
    EXPECT_FALSE(rules.load_rule("Europe/Paris"));
    EXPECT_FALSE(rules.load_rule("CET-1CEST,M13.5.0,M10.5.0"));
}

} // namespace
