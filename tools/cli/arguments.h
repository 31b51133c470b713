// Parsing of a command's own arguments: positional values and --options,
// with integer values checked against the range of the field they fill.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrava_cli {

// How many values an option takes.
enum class option_arity {
    flag,     // no value: --all
    one,      // one value: --desc TEXT
    variadic, // one or more, up to the next --option: --schedule TYPE [VALUE...]
};

struct option_spec {
    const char *name; // with its dashes: "--desc"
    option_arity arity;
    const char *short_name = nullptr; // a one-letter form that stands for it: "-o"
};

// A command's arguments split into positionals and options. Each option may
// be given once; a repeated or unknown option is a usage error.
struct parsed_arguments {
    std::vector<std::string> positionals;
    std::map<std::string, std::vector<std::string>> options;

    bool has(const std::string &name) const { return options.count(name) != 0; }
    // The single value of an option of arity one; fallback when absent.
    std::string value(const std::string &name, const std::string &fallback = "") const;
};

// Splits arguments by specs. An option's first value may be joined to it
// with '=' (--desc=TEXT, --schedule=6 1 2 3). An argument "--" ends the
// options: everything after it is positional, so a description may begin
// with dashes. Throws usage_error for an unknown or repeated option, a
// missing value, or a value joined to a flag.
parsed_arguments parse_arguments(const std::vector<std::string> &arguments, const std::vector<option_spec> &specs);

// Throws usage_error unless there are exactly count positionals; names
// lists them for the message ("GROUP_CODE ID").
void expect_positionals(const parsed_arguments &parsed, size_t count, const char *names);

// Parses a whole decimal integer (optional sign) within [low, high]; what
// names the value in the message. Throws usage_error otherwise.
int64_t parse_integer(const std::string &text, int64_t low, int64_t high, const std::string &what);

// Ranges of the stored fields that the command fills.
constexpr int64_t INT16_LOW = -32768, INT16_HIGH = 32767;
constexpr int64_t UINT16_HIGH = 65535;
constexpr int64_t INT32_LOW = -2147483648LL, INT32_HIGH = 2147483647LL;
constexpr int64_t UINT32_HIGH = 4294967295LL;

} // namespace kestrava_cli
