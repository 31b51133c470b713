// The rules of schedule types, and schedules in words.
#include "planning/schedule_rules.h"

#include "values/errors.h"
#include "values/integers.h"

#include <algorithm>
#include <set>

namespace kestrava_cli {

namespace {

// The types whose schedules carry values, which the timed rules read.
constexpr int32_t FIRST_VALUED_TYPE = 3, LAST_VALUED_TYPE = KESTRAVA_SCHEDULE_COUNTED;

// Reads a whole number of at most 10 digits, commas between groups of
// three allowed ("1,500"); false for anything else.
bool read_number(const std::string &text, int64_t &value) {
    // Thirteen characters hold ten digits and three commas, as in 4,294,967,295.
    if (text.empty() || text.size() > 13) return false;
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // In "1,500" three characters follow the comma, and in "1,500,000" seven and three: each
        // leaves 3 when divided by 4. "1500,000" passes as well; schedule_from_words refuses such
        // a form when it compares the words at its end.
        if (c == ',') {
            // A comma stands before each group of three digits.
            if (digits.empty() || (text.size() - i - 1) % 4 != 3) return false;
            continue;
        }
        if (c < '0' || c > '9') return false;
        digits += c;
    }
    // A leading zero is refused, though "0" itself is a number. Ten digits at most keep std::stoll
    // from overflowing.
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return false;
    value = std::stoll(digits);
    return true;
}

// The unit of a timed kind, and what follows "every N UNIT".
struct timed_words {
    rule_kind kind;
    const char *unit; // singular
    const char *after;
};
const timed_words TIMED[] = {
    {rule_kind::days_after_done, "day", "after done"},
    {rule_kind::hours_after_done, "hour", "after done"},
    {rule_kind::months_after_done, "month", "after done"},
    {rule_kind::days_from_due, "day", "from the previous due"},
    {rule_kind::months_from_due, "month", "from the previous due"},
};

// Gives null for counter and none, which have no row in TIMED.
const timed_words *timed_of(rule_kind kind) {
    for (const timed_words &t : TIMED)
        if (t.kind == kind) return &t;
    return nullptr;
}

// "every 30 days after done", "every day after done".
std::string every(const timed_words &t, int64_t interval) {
    return "every " + (interval == 1 ? std::string(t.unit) : grouped_number(interval) + " " + t.unit + "s") + " " +
           t.after;
}

// "30, 0, 500": values as a list.
std::string value_list(const std::vector<int64_t> &values) {
    std::string text;
    // Written without commas inside a number, since a comma parts the values here; read_value_list
    // keeps to the same form.
    for (int64_t v : values) text += (text.empty() ? "" : ", ") + std::to_string(v);
    return text;
}

// Reads "a, b, c" into values; false when it is not such a list.
bool read_value_list(const std::string &text, std::vector<int64_t> &values) {
    values.clear();
    for (size_t start = 0;;) {
        // "30, 0, 500" is cut at positions 2 and 5 into 30, 0 and 500. An empty text or a trailing
        // ", " leaves an empty part, which read_number refuses.
        const size_t comma = text.find(", ", start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int64_t value = 0;
        if (part.find(',') != std::string::npos || !read_number(part, value)) return false;
        values.push_back(value);
        if (comma == std::string::npos) return true;
        start = comma + 2;
    }
}

bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
bool starts_with(const std::string &text, const std::string &start) { return text.compare(0, start.size(), start) == 0; }

} // namespace

const std::vector<rule_kind_entry> &rule_kinds() {
    static const std::vector<rule_kind_entry> kinds = {
        {rule_kind::days_after_done, "days-after-done", "every N days after the work is done"},
        {rule_kind::hours_after_done, "hours-after-done", "every N hours after the work is done"},
        {rule_kind::months_after_done, "months-after-done",
         "every N calendar months after the work is done (the same day, or the month's last)"},
        {rule_kind::days_from_due, "days-from-due", "every N days from the previous due date"},
        {rule_kind::months_from_due, "months-from-due",
         "every N calendar months from the previous due date (the same day, or the month's last)"},
        {rule_kind::counter, "counter",
         "due at a reading of the counter: every N (the first value) after the reading at service (the third "
         "value is the reading at which it is next due, the second the reading now)"},
        {rule_kind::none, "none", "no rule: the due time is set by hand"},
    };
    return kinds;
}

const char *rule_kind_name(rule_kind kind) {
    for (const rule_kind_entry &entry : rule_kinds())
        if (entry.kind == kind) return entry.name;
    return "none";
}

std::optional<rule_kind> rule_kind_named(const std::string &name) {
    for (const rule_kind_entry &entry : rule_kinds())
        if (name == entry.name) return entry.kind;
    return std::nullopt;
}

rule_kind default_rule(int32_t type) {
    switch (type) {
    case 3: return rule_kind::days_after_done;
    case 4: return rule_kind::hours_after_done;
    case 5: return rule_kind::months_from_due;
    case KESTRAVA_SCHEDULE_COUNTED: return rule_kind::counter;
    default: return rule_kind::none;
    }
}

// Returns an empty text when the setting holds, or else the message to show. The key must begin
// with RULE_SETTING_PREFIX, which is cut off unread; from_settings tests that first.
std::string check_rule_setting(const std::string &key, const std::string &value) {
    const std::string type_text = key.substr(std::string(RULE_SETTING_PREFIX).size());
    int64_t type = 0;
    try {
        type = parse_integer(type_text, INT16_LOW, INT16_HIGH, "the schedule type");
    } catch (const usage_error &) {
        return "\"" + key + "\" names no schedule type: rule.TYPE takes a type from -32768 to 32767 (rule.3)";
    }
    // The type must be written as the plain number, so that one type cannot stand under two keys,
    // such as rule.3 and rule.03.
    if (type_text != std::to_string(type))
        return "\"" + key + "\" names the type as " + type_text + ": write it rule." + std::to_string(type);
    const std::optional<rule_kind> kind = rule_kind_named(value);
    if (!kind) {
        std::string names;
        for (const rule_kind_entry &entry : rule_kinds()) names += (names.empty() ? "" : ", ") + std::string(entry.name);
        return "\"" + value + "\" is no rule (the rules: " + names + ")";
    }
    const int32_t t = static_cast<int32_t>(type);
    // rule_of reads three values for a counter, so another type is refused here even if it holds
    // some.
    if (*kind == rule_kind::counter && t != KESTRAVA_SCHEDULE_COUNTED)
        return "the counter needs the three values of the counted schedule, type " +
               std::to_string(KESTRAVA_SCHEDULE_COUNTED) + "; type " + type_text + " holds " +
               std::to_string(schedule_value_count(t));
    if (*kind != rule_kind::none && *kind != rule_kind::counter && schedule_value_count(t) == 0)
        return "rule " + value + " takes its interval from the schedule's first value, and type " + type_text +
               " holds none (types 3 to 6 hold values)";
    return "";
}

schedule_rules schedule_rules::from_settings(const std::map<std::string, std::string> &settings) {
    schedule_rules rules;
    const std::string prefix = RULE_SETTING_PREFIX;
    for (const auto &[key, value] : settings) {
        // A setting that fails the check is passed over without an error, and its type keeps its
        // default rule.
        if (!starts_with(key, prefix) || !check_rule_setting(key, value).empty()) continue;
        rules.kept_[static_cast<int32_t>(std::stol(key.substr(prefix.size())))] = *rule_kind_named(value);
    }
    return rules;
}

rule_kind schedule_rules::kind_of(int32_t type) const {
    auto kept = kept_.find(type);
    // A kept none counts as well: it takes away the default rule of its type.
    return kept == kept_.end() ? default_rule(type) : kept->second;
}

std::vector<int32_t> schedule_rules::types_of(rule_kind kind) const {
    // Types with values are asked one by one, since they may follow the rule by default; kept_
    // then adds types outside that range. The set drops those found twice and puts them in rising
    // order.
    std::set<int32_t> types;
    for (int32_t t = FIRST_VALUED_TYPE; t <= LAST_VALUED_TYPE; ++t)
        if (kind_of(t) == kind) types.insert(t);
    for (const auto &[type, kept] : kept_)
        if (kept == kind) types.insert(type);
    return {types.begin(), types.end()};
}

// Reads the schedule's values by the type's rule. A counter without exactly three values, or a
// timed rule without a first one, falls back to none, so callers must go by the kind returned here
// and not by kind_of alone.
item_rule rule_of(const schedule_rules &rules, const schedule_view &schedule) {
    item_rule rule;
    rule.type = schedule.type;
    rule.kind = rules.kind_of(schedule.type);
    if (rule.kind == rule_kind::counter) {
        if (schedule.values.size() != 3) {
            rule.kind = rule_kind::none;
            return rule;
        }
        // The order is interval, count, next reading: 500, 1320, 1500 means every 500, now at
        // 1,320, next at 1,500.
        rule.interval = schedule.values[0];
        rule.count = schedule.values[1];
        rule.next_reading = schedule.values[2];
        return rule;
    }
    if (rule.kind != rule_kind::none) {
        if (schedule.values.empty()) rule.kind = rule_kind::none;
        else rule.interval = schedule.values[0];
    }
    return rule;
}

std::string grouped_number(int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value), text;
    // 1234567 gets a comma before index 1, with six digits left, and before index 4, with three
    // left.
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return (value < 0 ? "-" : "") + text;
}

std::string schedule_words(const schedule_rules &rules, const schedule_view &schedule) {
    const item_rule rule = rule_of(rules, schedule);
    const std::string type = std::to_string(schedule.type);
    if (!rule.applies())
        return "type " + type + (schedule.values.empty() ? "" : " (" + value_list(schedule.values) + ")") +
               ", due set by hand";
    const std::vector<int32_t> same = rules.types_of(rule.kind);
    // The type is left out only when types_of finds it alone under the rule, which is how
    // schedule_from_words gets it back. With days_after_done on types 3 and 4, the words for both
    // carry the type.
    const bool type_needed = same.size() != 1 || same.front() != schedule.type;
    if (rule.kind == rule_kind::counter)
        return "every " + grouped_number(rule.interval) + " on the counter, next at " +
               grouped_number(rule.next_reading) + ", now " + grouped_number(rule.count) +
               (type_needed ? " (type " + type + ")" : "");
    const std::string words = every(*timed_of(rule.kind), rule.interval);
    // The words tell just the first value, so further ones are written out: "every 30 days after
    // done (type 3: 30, 0, 500)".
    if (schedule.values.size() > 1) return words + " (type " + type + ": " + value_list(schedule.values) + ")";
    return words + (type_needed ? " (type " + type + ")" : "");
}

// Takes the words apart into type and values, has parse_schedule check them, and then writes the
// result back with schedule_words to compare. The steps in between can therefore be loose about
// spelling: what is not the exact form is refused at the end with the form to use. A change to the
// wording in schedule_words must be made here too.
schedule_view schedule_from_words(const schedule_rules &rules, const std::string &words) {
    const std::string quoted = "the rule \"" + words + "\"";
    const auto no_rule = [&]() -> usage_error {
        return usage_error(quoted + " is no schedule in words (\"every 30 days after done\", \"every 3 months from "
                                    "the previous due\", \"every 500 on the counter, next at 1,500, now 1,320\", "
                                    "\"type 0, due set by hand\")");
    };
    std::string text = words;
    std::optional<int32_t> type;
    std::vector<int64_t> values;
    bool values_given = false;
    const auto take_type = [&](const std::string &number) {
        int64_t t = 0;
        if (!read_number(number.substr(number[0] == '-' ? 1 : 0), t)) throw no_rule();
        if (number[0] == '-') t = -t;
        if (t < INT16_LOW || t > INT16_HIGH) throw usage_error(quoted + " names type " + number + ", not a schedule type");
        type = static_cast<int32_t>(t);
    };

    schedule_view schedule;
    if (starts_with(text, "type ") && ends_with(text, ", due set by hand")) {
        text = text.substr(5, text.size() - 5 - std::string(", due set by hand").size());
        const size_t open = text.find(" (");
        if (open != std::string::npos) {
            if (!ends_with(text, ")") || !read_value_list(text.substr(open + 2, text.size() - open - 3), values))
                throw no_rule();
            values_given = true;
            text = text.substr(0, open);
        }
        // The rule of the type is not looked at here: if one applies, schedule_words writes other
        // words and the comparison at the end refuses these.
        take_type(text);
        schedule.type = *type;
        schedule.values = values;
    } else {
        // A type, and its values, after the words.
        if (ends_with(text, ")")) {
            // The type comes off the end before the rest is matched, since the patterns below test
            // how the text ends. "(type 3: 30, 0, 500)" gives type 3 and three values.
            const size_t open = text.rfind(" (type ");
            if (open == std::string::npos) throw no_rule();
            std::string inside = text.substr(open + 7, text.size() - open - 8);
            const size_t colon = inside.find(": ");
            if (colon != std::string::npos) {
                if (!read_value_list(inside.substr(colon + 2), values)) throw no_rule();
                values_given = true;
                inside = inside.substr(0, colon);
            }
            take_type(inside);
            text = text.substr(0, open);
        }
        if (!starts_with(text, "every ")) throw no_rule();
        text = text.substr(6);
        std::optional<rule_kind> kind;
        int64_t interval = 1, next = 0, now = 0;
        const std::string counter = " on the counter, next at ";
        const size_t on_counter = text.find(counter);
        if (on_counter != std::string::npos) {
            const std::string rest = text.substr(on_counter + counter.size());
            const size_t now_at = rest.find(", now ");
            // In "500 on the counter, next at 1,500, now 1,320" the numbers are 500, 1,500 and
            // 1,320. now_at must be tested before it is used to cut, as the order of these
            // conditions ensures.
            if (!read_number(text.substr(0, on_counter), interval) || now_at == std::string::npos ||
                !read_number(rest.substr(0, now_at), next) || !read_number(rest.substr(now_at + 6), now))
                throw no_rule();
            kind = rule_kind::counter;
        } else {
            for (const timed_words &t : TIMED) {
                // Several kinds share an ending, so a row whose unit does not fit gives way to the
                // next. "30 days after done" leaves "30 days", which matches the row for days.
                const std::string after = std::string(" ") + t.after;
                if (!ends_with(text, after)) continue;
                std::string counted = text.substr(0, text.size() - after.size());
                // The singular has no number; "1 days" passes below as interval 1, but is refused
                // at the end, where it is written "day".
                if (counted == t.unit) {
                    interval = 1;
                } else {
                    const size_t space = counted.find(' ');
                    if (space == std::string::npos || counted.substr(space + 1) != std::string(t.unit) + "s" ||
                        !read_number(counted.substr(0, space), interval))
                        continue;
                }
                kind = t.kind;
                break;
            }
        }
        if (!kind) throw no_rule();
        if (!type) {
            // Without a type in the words, the rule must belong to exactly one type at this site;
            // none or several is an error, not a guess.
            const std::vector<int32_t> types = rules.types_of(*kind);
            if (types.empty())
                throw usage_error(quoted + " is rule " + rule_kind_name(*kind) + ", which no schedule type follows "
                                  "at this site (kestrava site show lists the rules)");
            if (types.size() > 1) {
                std::string names;
                for (int32_t t : types) names += (names.empty() ? "" : ", ") + std::to_string(t);
                throw usage_error(quoted + " fits the types " + names + ", which all follow rule " +
                                  rule_kind_name(*kind) + ": add the type, as \"" + words + " (type " +
                                  std::to_string(types.front()) + ")\"");
            }
            type = types.front();
        }
        // Settings can change which rule a type follows, so a type given in the words must follow
        // the rule they state.
        if (rules.kind_of(*type) != *kind)
            throw usage_error(quoted + " is rule " + rule_kind_name(*kind) + ", but type " + std::to_string(*type) +
                              " follows rule " + rule_kind_name(rules.kind_of(*type)) + " at this site");
        schedule.type = *type;
        // A list of values wins over the numbers in the words: "every 30 days after done (type 3:
        // 45, 0)" is taken as 45, and refused at the latest when it is written back with 45.
        // Without a list, a counter's values go in as interval, now, next, although the words put
        // next before now.
        if (values_given) schedule.values = values;
        else if (*kind == rule_kind::counter) schedule.values = {interval, now, next};
        else schedule.values = {interval};
    }
    // The values, checked as --schedule checks them.
    std::vector<std::string> arguments = {std::to_string(schedule.type)};
    for (int64_t v : schedule.values) arguments.push_back(std::to_string(v));
    try {
        schedule = parse_schedule(arguments);
    } catch (const usage_error &e) {
        throw usage_error(quoted + ": " + e.what());
    }
    const std::string written = schedule_words(rules, schedule);
    // "every 1500 hours after done" is refused in favour of "every 1,500 hours after done", so
    // that a schedule has one form in words.
    if (written != words) throw usage_error(quoted + " reads as the schedule \"" + written + "\": write it so");
    return schedule;
}

} // namespace kestrava_cli
