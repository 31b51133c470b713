// A site's grace windows: checking and reading their settings, and the
// grace they give an occurrence.
#include "planning/site_planning.h"

#include "values/errors.h"
#include "values/integers.h"

namespace kestrava_cli {

namespace {

// The seconds of one unit of a timed rule's interval.
int64_t unit_seconds(rule_kind kind) {
    // The default case serves the two kinds counted in days. It would also catch the counter and
    // the absent rule, but grace_of never asks for those.
    switch (kind) {
    case rule_kind::hours_after_done: return 3600;
    case rule_kind::months_after_done:
    case rule_kind::months_from_due: return 2629746; // the mean Gregorian month
    default: return 86400;
    }
}

} // namespace

// Both refusals of a bad form give the same sentence, with the forms that suit the key, so the
// caller can show the result as it stands.
std::string check_grace_setting(const std::string &key, const std::string &value) {
    const bool counter = key == COUNTER_GRACE_SETTING;
    const std::string forms = counter ? "N% of the interval (0% to 100%) or a number of counter units (50)"
                                      : "N% of the interval (0% to 100%), Nd days (3d) or Nh hours (12h)";
    // This must come before value.back(), which needs a character to read.
    if (value.size() < 1) return key + " needs a value: " + forms;
    const char last = value.back();
    // For counter-grace a final d or h is no suffix, so it stays among the digits handed to
    // parse_integer.
    const bool suffixed = last == '%' || (!counter && (last == 'd' || last == 'h'));
    if (!counter && !suffixed) return "\"" + value + "\" is no grace window for " + key + ": " + forms;
    const std::string digits = suffixed ? value.substr(0, value.size() - 1) : value;
    // The two time limits are the same span: 3650 days of 24 hours are 87600 hours.
    const int64_t high = last == '%' ? 100 : last == 'd' ? 3650 : last == 'h' ? 87600 : UINT32_HIGH;
    try {
        // A bare "%" leaves no digits. That case and a leading sign are thrown into the catch
        // below, to be answered like a number out of range.
        if (digits.empty() || digits[0] == '+' || digits[0] == '-') throw usage_error("");
        parse_integer(digits, 0, high, key);
    } catch (const usage_error &) {
        return "\"" + value + "\" is no grace window for " + key + ": " + forms;
    }
    return "";
}

// Counts on a value that check_grace_setting has passed, since std::stoll throws when it finds no
// number. "10%" gives a share of 10, "12h" a fixed 43200 seconds, and "50" a fixed 50.
grace_window parse_grace(const std::string &value) {
    grace_window grace;
    const char last = value.empty() ? '%' : value.back();
    const bool suffixed = last == '%' || last == 'd' || last == 'h';
    const int64_t amount = std::stoll(suffixed ? value.substr(0, value.size() - 1) : value);
    grace.share = last == '%';
    grace.amount = last == 'd' ? amount * 86400 : last == 'h' ? amount * 3600 : amount;
    return grace;
}

site_planning default_site_planning() {
    site_planning planning;
    planning.grace = parse_grace(DEFAULT_GRACE);
    planning.counter_grace = parse_grace(DEFAULT_GRACE);
    return planning;
}

// A fixed amount is returned whatever the interval is; only a share depends on its length.
int64_t grace_of(const site_planning &planning, const item_rule &rule) {
    if (!rule.applies()) return 0;
    const grace_window &grace = rule.kind == rule_kind::counter ? planning.counter_grace : planning.grace;
    if (!grace.share) return grace.amount;
    const int64_t length = rule.kind == rule_kind::counter ? rule.interval : rule.interval * unit_seconds(rule.kind);
    // Multiplying before dividing keeps small intervals from losing their share: 15 counter units
    // at 10% give 150 / 100 = 1, where dividing first would give 0. For 30 days at 10% the result
    // is 259200 seconds, or 3 days.
    return length * grace.amount / 100;
}

} // namespace kestrava_cli
