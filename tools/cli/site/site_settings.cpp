// The keys of the site settings and their text form.
#include "site/site_settings.h"

#include "planning/schedule_rules.h"
#include "planning/site_planning.h"
#include "site/site_zone.h"

namespace kestrava_cli {

namespace {

// Spaces and tabs off both ends.
std::string trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // A carriage return is dropped at the end only, so "zone = UTC" read from a file with CRLF
    // line ends loses it.
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// True when name is a key's name: letters, digits and "_-." only, starting
// with a letter.
bool key_name_shape(const std::string &name) {
    if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.'))
            return false;
    return true;
}

} // namespace

const std::vector<setting_key> &setting_keys() {
    // Built once on the first call and never changed, so the pointers find_setting_key hands out
    // stay valid while the program runs.
    static const std::vector<setting_key> keys = {
        {ZONE_SETTING,
         "the site's time zone: every workstation reads, shows and files times in it, whatever its own TZ",
         "an IANA time zone name (Europe/Paris, America/New_York, UTC)", "",
         [](const std::string &, const std::string &value) { return check_zone_name(value); }},
        {RULE_SETTING_PREFIX,
         "the rule of schedule type TYPE (rule.3, rule.6): what sets an item's next due time when work is done",
         "days-after-done, hours-after-done, months-after-done, days-from-due, months-from-due, counter or none", "",
         check_rule_setting,
         {{"rule.3", rule_kind_name(default_rule(3))},
          {"rule.4", rule_kind_name(default_rule(4))},
          {"rule.5", rule_kind_name(default_rule(5))},
          {"rule.6", rule_kind_name(default_rule(6))}}},
        {GRACE_SETTING,
         "how long after its due time work still counts as done on time, for the timed rules (compliance)",
         "N% of the interval, Nd days or Nh hours (10%, 3d, 12h)", DEFAULT_GRACE, check_grace_setting},
        {COUNTER_GRACE_SETTING,
         "how far past its due reading work still counts as done on time, for the counter (compliance)",
         "N% of the interval or a number of counter units (10%, 50)", DEFAULT_GRACE, check_grace_setting},
    };
    return keys;
}

const setting_key *find_setting_key(const std::string &key) {
    for (const setting_key &declared : setting_keys()) {
        // A family needs at least one character after its prefix: with "rule." (5 bytes), "rule.3"
        // (6 bytes) matches and "rule." alone does not. Other names must match whole.
        const bool family = !declared.name.empty() && declared.name.back() == '.';
        if (family ? key.size() > declared.name.size() && key.compare(0, declared.name.size(), declared.name) == 0
                   : key == declared.name)
            return &declared;
    }
    return nullptr;
}

// The tests stop at the first failure, so the setting's own check sees only a non-empty value
// within the width, without control characters or outer spaces.
std::string check_setting(const std::string &key, const std::string &value) {
    const setting_key *declared = find_setting_key(key);
    if (!declared) {
        std::string known;
        for (const setting_key &k : setting_keys()) known += (known.empty() ? "" : ", ") + k.name;
        return "\"" + key + "\" is not a site setting (the settings: " + known + ")";
    }
    // A family matches on its prefix alone, so "rule.a b" gets this far and is stopped here. The
    // width matters because the table store copies the key into a fixed 32-byte field.
    if (!key_name_shape(key) || key.size() > SETTING_NAME_WIDTH)
        return "\"" + key + "\" is not a key's name (letters, digits, '_', '-', '.', at most " +
               std::to_string(SETTING_NAME_WIDTH) + " bytes)";
    if (value.empty()) return key + " needs a value: " + declared->form;
    if (value.size() > SETTING_VALUE_WIDTH)
        return "the value of " + key + " is " + std::to_string(value.size()) + " bytes long; at most " +
               std::to_string(SETTING_VALUE_WIDTH) + " are kept";
    // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be negative and
    // count as below 0x20. A line break let through would split the KEY = VALUE line in the file.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f) return "the value of " + key + " holds a control character";
    // Outer spaces would not survive: the file is trimmed when read, and the table pads its fields
    // with spaces and strips them again.
    if (value != trimmed(value)) return "the value of " + key + " begins or ends with a space";
    return declared->check ? declared->check(key, value) : "";
}

const std::string *site_settings::find(const std::string &key) const {
    auto found = values_.find(key);
    return found == values_.end() ? nullptr : &found->second;
}

std::string site_settings::value(const std::string &key) const {
    if (const std::string *kept = find(key)) return *kept;
    const setting_key *declared = find_setting_key(key);
    if (!declared) return "";
    // A key outside member_defaults falls back to the declaration's own default: "rule.3" gets its
    // rule's name, "rule.7" gets "".
    auto member = declared->member_defaults.find(key);
    return member == declared->member_defaults.end() ? declared->default_value : member->second;
}

std::string settings_text(const site_settings &settings) {
    std::string text = "# Kestrava site settings: the same for every workstation of the site.\n"
                       "# Change them with `kestrava site set KEY VALUE`; `kestrava site show` lists them.\n";
    for (const auto &[key, value] : settings.values()) text += key + " = " + value + "\n";
    return text;
}

site_settings parse_settings_text(const std::string &text, const std::string &source,
                                  std::vector<std::string> &problems) {
    site_settings settings;
    std::map<std::string, size_t> seen;
    size_t line_number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // The last line may lack a newline; end is then the text's size and start moves past it,
        // which ends the loop.
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        ++line_number;
        if (line.empty() || line[0] == '#') continue;
        const std::string where = source + " line " + std::to_string(line_number) + ": ";
        // Split at the first '=', so a value may hold more of them: "a = b=c" gives key "a" and
        // value "b=c".
        const size_t equals = line.find('=');
        const std::string key = equals == std::string::npos ? "" : trimmed(line.substr(0, equals));
        if (equals == std::string::npos || !key_name_shape(key)) {
            problems.push_back(where + "\"" + line + "\" is not KEY = VALUE");
            continue;
        }
        const std::string value = trimmed(line.substr(equals + 1));
        if (auto earlier = seen.emplace(key, line_number); !earlier.second) {
            problems.push_back(where + key + " is set on line " + std::to_string(earlier.first->second) + " too");
            continue;
        }
        // An unknown key skips the check but is still set, because the file store writes the whole
        // file back from this result and would otherwise drop it.
        if (find_setting_key(key)) {
            const std::string problem = check_setting(key, value);
            if (!problem.empty()) {
                problems.push_back(where + problem);
                continue;
            }
        }
        settings.set(key, value);
    }
    return settings;
}

} // namespace kestrava_cli
