// The site's settings: a small record of named values that belongs to the
// site, not to a workstation, so that every workstation of the site works
// by the same rules (its time zone first of all). Each key is declared
// once below with the check of its values; the record is kept with the
// data (site_settings_store.h).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrava_cli {

// One key the settings may hold. A name that ends in '.' declares a family
// of keys: "rule." stands for "rule.3", "rule.6" and so on, each checked by
// the family's check with its whole name.
struct setting_key {
    std::string name;
    std::string meaning;       // one line for `site show --help` and the docs
    std::string form;          // how a value is written: "an IANA time zone name (Europe/Paris)"
    std::string default_value; // what holds when the site keeps none; "" for no default
    // "" when value suits key (its whole name), else why not, as a sentence.
    std::function<std::string(const std::string &key, const std::string &value)> check;
    // A family's members that hold a default of their own, by whole name:
    // `site show` lists them whether kept or not.
    std::map<std::string, std::string> member_defaults = {};
};

// Every key, in the order `site show` lists them. Add a key here, with its
// check, to give the site a setting.
const std::vector<setting_key> &setting_keys();

// The declaration that key falls under, or nullptr for an unknown key.
const setting_key *find_setting_key(const std::string &key);

// Longest key name and value the settings keep (a value is one line of
// text without control characters; the server's table holds each key in a
// fixed-width record).
constexpr size_t SETTING_NAME_WIDTH = 32;
constexpr size_t SETTING_VALUE_WIDTH = 480;

// "" when key may be set to value: a known key and a value of its form,
// within the widths; else why not.
std::string check_setting(const std::string &key, const std::string &value);

// The key that holds the site's time zone.
constexpr const char *ZONE_SETTING = "zone";

// The values a site keeps, by key.
class site_settings {
  public:
    // The value kept for key, or nullptr.
    const std::string *find(const std::string &key) const;
    // The value kept for key, else its declared default ("" when none).
    std::string value(const std::string &key) const;
    void set(const std::string &key, const std::string &value) { values_[key] = value; }
    const std::map<std::string, std::string> &values() const { return values_; }
    bool empty() const { return values_.empty(); }

  private:
    std::map<std::string, std::string> values_;
};

// The text form of the settings file: comment lines starting with '#', and
// one "KEY = VALUE" line a key, in key order.
std::string settings_text(const site_settings &settings);

// Reads the text form. A line that is not "KEY = VALUE", a key given twice,
// and a known key whose value does not suit it are added to problems as
// "SOURCE line N: ...", and left out; an unknown key is kept (a later
// version of the command may know it).
site_settings parse_settings_text(const std::string &text, const std::string &source,
                                  std::vector<std::string> &problems);

} // namespace kestrava_cli
