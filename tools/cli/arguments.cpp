// Argument splitting and integer checks for the kestrava command.
#include "arguments.h"

#include "errors.h"

#include <cerrno>
#include <cstdlib>

namespace kestrava_cli {

// The fallback also covers an option that is present without values, as a flag is; of several
// values only the first is returned.
std::string parsed_arguments::value(const std::string &name, const std::string &fallback) const {
    auto found = options.find(name);
    if (found == options.end() || found->second.empty()) return fallback;
    return found->second.front();
}

// An argument that names an option: two dashes and a letter. "-5" and "-"
// are values, so negative numbers need no quoting.
static bool looks_like_option(const std::string &argument) {
    // The size test keeps a bare "--" out, so the parser can treat it as the end of options.
    return argument.size() > 2 && argument[0] == '-' && argument[1] == '-';
}

// Walks the arguments once; an option consumes its values by moving the shared index forward.
// Throws usage_error at the first argument that breaks a rule.
parsed_arguments parse_arguments(const std::vector<std::string> &arguments, const std::vector<option_spec> &specs) {
    parsed_arguments parsed;
    bool options_ended = false;
    for (size_t at = 0; at < arguments.size(); ++at) {
        std::string argument = arguments[at];
        // A short form stands for its option's full name.
        for (const option_spec &candidate : specs)
            if (!options_ended && candidate.short_name && argument == candidate.short_name) argument = candidate.name;
        // The first "--" is dropped and makes the rest positional: "a -- --b --" yields "a", "--b"
        // and "--".
        if (options_ended || !looks_like_option(argument)) {
            if (!options_ended && argument == "--") {
                options_ended = true;
                continue;
            }
            parsed.positionals.push_back(argument);
            continue;
        }
        // --name=value stands for --name value.
        const size_t equals = argument.find('=');
        // Without "=", find gives npos and substr keeps the whole argument.
        const std::string name = argument.substr(0, equals);
        const option_spec *spec = nullptr;
        for (const option_spec &candidate : specs)
            if (name == candidate.name) spec = &candidate;
        if (!spec) throw usage_error("unknown option " + name);
        if (parsed.has(name)) throw usage_error("option " + name + " given twice");
        // This creates the entry even for a flag, whose empty list records that it was given. The
        // duplicate check must therefore come first.
        std::vector<std::string> &values = parsed.options[name];
        if (equals != std::string::npos) {
            if (spec->arity == option_arity::flag) throw usage_error("option " + name + " takes no value");
            values.push_back(argument.substr(equals + 1));
        }
        // A value after "=" counts even when empty, so "--name=" takes nothing more. Otherwise the
        // next argument is taken whatever it looks like, "--" included.
        if (spec->arity == option_arity::one && values.empty()) {
            if (at + 1 >= arguments.size()) throw usage_error("option " + name + " needs a value");
            values.push_back(arguments[++at]);
        } else if (spec->arity == option_arity::variadic) {
            // Stops before the next option or "--", leaving it for the outer loop. "--name=a b"
            // collects both "a" and "b".
            while (at + 1 < arguments.size() && !looks_like_option(arguments[at + 1]) && arguments[at + 1] != "--")
                values.push_back(arguments[++at]);
            if (values.empty()) throw usage_error("option " + name + " needs a value");
        }
    }
    return parsed;
}

void expect_positionals(const parsed_arguments &parsed, size_t count, const char *names) {
    if (parsed.positionals.size() < count) throw usage_error(std::string("missing arguments: expected ") + names);
    if (parsed.positionals.size() > count)
        throw usage_error("unexpected argument " + parsed.positionals[count] + " (expected " + names + ")");
}

// Both bounds are inclusive. Text is checked before conversion because strtoll would accept
// leading spaces and ignore trailing characters.
int64_t parse_integer(const std::string &text, int64_t low, int64_t high, const std::string &what) {
    std::string range = " (" + std::to_string(low) + " to " + std::to_string(high) + ")";
    size_t digits_at = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    // False for empty text or a lone sign: "-" has size 1 and digits_at 1.
    bool digits_only = text.size() > digits_at;
    for (size_t i = digits_at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') digits_only = false;
    if (!digits_only) throw usage_error(what + " must be a whole number" + range + ", not \"" + text + "\"");
    // strtoll leaves errno alone on success, so an old ERANGE would reject a good number. On
    // overflow it returns the nearest limit, which could pass the bounds test alone.
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < low || value > high)
        throw usage_error(what + " " + text + " is out of range" + range);
    return value;
}

} // namespace kestrava_cli
