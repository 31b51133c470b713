// Reading the site's planning rules from its settings.
#include "site/site_rules.h"

#include "site/site_context.h"

#include <map>
#include <utility>

namespace kestrava_cli {

// Planning starts from the defaults; once a site is entered, its cached schedule rules and each
// valid grace window replace them, and the same cached rules put schedules into words.
site_planning site_planning_rules() {
    site_planning planning = default_site_planning();
    const site_context *site = entered_site();
    if (!site) return planning;
    planning.rules = site_rules();
    for (auto [key, window] : {std::make_pair(GRACE_SETTING, &planning.grace),
                               std::make_pair(COUNTER_GRACE_SETTING, &planning.counter_grace)}) {
        const std::string *kept = site->settings.find(key);
        // A kept value that fails its check leaves the default window standing.
        if (kept && check_grace_setting(key, *kept).empty()) *window = parse_grace(*kept);
    }
    return planning;
}

const schedule_rules &site_rules() {
    static std::map<std::string, std::string> read_from;
    static schedule_rules rules;
    static bool read = false;
    const site_context *site = entered_site();
    static const std::map<std::string, std::string> none;
    const std::map<std::string, std::string> &values = site ? site->settings.values() : none;
    // Empty settings equal the initial read_from, so read forces the first build; references
    // handed out earlier see later rebuilds in place.
    if (!read || values != read_from) {
        read_from = values;
        rules = schedule_rules::from_settings(values);
        read = true;
    }
    return rules;
}

std::string site_schedule_words(const schedule_view &schedule) { return schedule_words(site_rules(), schedule); }

} // namespace kestrava_cli
