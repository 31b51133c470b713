// What a schedule means to the command. The library gives meaning to
// nothing in a schedule but the counted type and its count; the command,
// as the host, gives each schedule type a rule that sets the next due time
// when work is done. The site keeps the rule of each type in its settings
// ("rule.TYPE"), so that every workstation plans by the same rules; a type
// the site keeps none for follows its default.
#pragma once

#include "host/records.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrava_cli {

enum class rule_kind {
    none,              // no rule: the due time is set by hand
    days_after_done,   // every N days after the work is done
    hours_after_done,  // every N hours after the work is done
    months_after_done, // every N calendar months after the work is done
    days_from_due,     // every N days from the previous due date
    months_from_due,   // every N calendar months from the previous due date
    counter,           // due at a reading of the counter: the counted schedule
};

// The word a site's settings give a kind by ("days-after-done"), and what
// it means, for the help and the documents.
struct rule_kind_entry {
    rule_kind kind;
    const char *name;
    const char *meaning;
};
const std::vector<rule_kind_entry> &rule_kinds();
const char *rule_kind_name(rule_kind kind);
std::optional<rule_kind> rule_kind_named(const std::string &name);

// The rule of a schedule type when the site keeps none: 3 days after done,
// 4 hours after done, 5 months from the previous due, 6 the counter, any
// other none.
rule_kind default_rule(int32_t type);

// The family of site settings that hold the rules: "rule.3".
constexpr const char *RULE_SETTING_PREFIX = "rule.";
// "" when key ("rule.TYPE") may hold value (a kind's name), else why not:
// the type must be a schedule type, and carry what the kind needs (a value
// for the interval; the three values of the counted schedule for the
// counter).
std::string check_rule_setting(const std::string &key, const std::string &value);

// The rule of every schedule type at a site.
class schedule_rules {
  public:
    // The defaults, changed by the values of settings (key to value) whose
    // key is "rule.TYPE"; the values are checked already.
    static schedule_rules from_settings(const std::map<std::string, std::string> &settings);
    rule_kind kind_of(int32_t type) const;
    // The types whose rule is kind, among those that carry values (3 to 6)
    // and those the site names.
    std::vector<int32_t> types_of(rule_kind kind) const;

  private:
    std::map<int32_t, rule_kind> kept_;
};

// The rule an item follows: the kind of its schedule's type and the
// interval of its first value. For the counter, also the count and the
// reading at which it is next due.
struct item_rule {
    rule_kind kind = rule_kind::none;
    int32_t type = 0;
    int64_t interval = 0;
    int64_t count = 0;        // counter: the reading now
    int64_t next_reading = 0; // counter: the reading at which it is next due
    // False when nothing moves the due by itself: no rule, or an interval
    // of 0.
    bool applies() const { return kind != rule_kind::none && interval > 0; }
    bool is_counter() const { return kind == rule_kind::counter && applies(); }
    bool is_timed() const { return applies() && kind != rule_kind::counter; }
};
item_rule rule_of(const schedule_rules &rules, const schedule_view &schedule);

// A schedule in words, under the site's rules: "every 30 days after done",
// "every 12 months from the previous due", "every 500 on the counter, next
// at 1,500, now 1,320", "type 0, due set by hand". Where the words alone
// would not give the schedule back (another type has the same rule, or the
// type carries values the rule does not use), the type and its values
// follow: "every 30 days after done (type 4)".
std::string schedule_words(const schedule_rules &rules, const schedule_view &schedule);

// The schedule that words name under the site's rules, as schedule_words
// writes them; throws usage_error naming what does not fit.
schedule_view schedule_from_words(const schedule_rules &rules, const std::string &words);

// "1,500".
std::string grouped_number(int64_t value);

} // namespace kestrava_cli
