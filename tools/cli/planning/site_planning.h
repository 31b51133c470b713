// A site's planning rules: the rule of each schedule type and the grace
// windows of compliance, with the settings that hold the windows and how
// they are read. site/site_rules.h reads them for the site entered.
#pragma once

#include "planning/schedule_rules.h"

#include <cstdint>
#include <string>

namespace kestrava_cli {

// How long after its due time work still counts as done on time: a share
// of the interval, or a fixed amount (seconds for the timed rules, counter
// units for the counter).
struct grace_window {
    bool share = true;
    int64_t amount = 10; // percent of the interval, or seconds, or counter units
};

// The settings that hold the grace windows.
constexpr const char *GRACE_SETTING = "grace";
constexpr const char *COUNTER_GRACE_SETTING = "counter-grace";
// Their default: a tenth of the interval.
constexpr const char *DEFAULT_GRACE = "10%";

// "" when value suits the grace setting key, else why not: "N%" (0 to 100)
// for either; "Nd" or "Nh" (days or hours) for grace; a number of counter
// units for counter-grace.
std::string check_grace_setting(const std::string &key, const std::string &value);
// The window a checked value gives.
grace_window parse_grace(const std::string &value);

struct site_planning {
    schedule_rules rules;
    grace_window grace;         // for the timed rules
    grace_window counter_grace; // for the counter
};

// The planning of a site that keeps no settings of it: the default rules,
// each grace window a tenth of the interval.
site_planning default_site_planning();

// The grace of an occurrence of rule: seconds for a timed rule (a share of
// its interval, a month counted as 30.436875 days), counter units for the
// counter.
int64_t grace_of(const site_planning &planning, const item_rule &rule);

} // namespace kestrava_cli
