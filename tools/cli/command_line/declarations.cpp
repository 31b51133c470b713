// Making and reading declarations.
#include "command_line/declarations.h"

namespace kestrava_cli {

namespace {
// Fields that belong to a single type keep value_spec's defaults here. The makers below fill in
// the ones their type uses.
value_spec make(value_type type, std::string placeholder, std::string what) {
    value_spec v;
    v.type = type;
    v.placeholder = std::move(placeholder);
    v.what = std::move(what);
    return v;
}
} // namespace

// Both texts may be empty because option_with_value returns before it reads a flag's placeholder.
value_spec flag_value() { return make(value_type::flag, "", ""); }

value_spec integer_value(std::string placeholder, std::string what, int64_t low, int64_t high) {
    value_spec v = make(value_type::integer, std::move(placeholder), std::move(what));
    v.low = low;
    v.high = high;
    return v;
}

value_spec time_value(std::string placeholder, std::string what, day_part part) {
    value_spec v = make(value_type::time, std::move(placeholder), std::move(what));
    v.part = part;
    return v;
}

value_spec text_value(std::string placeholder, std::string what, size_t width, bool allow_empty) {
    value_spec v = make(value_type::text, std::move(placeholder), std::move(what));
    v.width = width;
    v.allow_empty = allow_empty;
    return v;
}

value_spec path_value(std::string placeholder, std::string what) {
    return make(value_type::path, std::move(placeholder), std::move(what));
}

value_spec output_path_value(std::string placeholder, std::string what) {
    return make(value_type::output_path, std::move(placeholder), std::move(what));
}

value_spec choice_value(std::string placeholder, std::string what, std::vector<std::string> choices) {
    value_spec v = make(value_type::choice, std::move(placeholder), std::move(what));
    v.choices = std::move(choices);
    return v;
}

value_spec words_value(std::string placeholder, std::string what) {
    return make(value_type::words, std::move(placeholder), std::move(what));
}

// The pointer leads into command.subcommands, so it holds only while that vector lives unchanged.
const subcommand_spec *find_subcommand(const command_spec &command, const std::string &name) {
    for (const subcommand_spec &sub : command.subcommands)
        if (sub.name == name) return &sub;
    return nullptr;
}

const std::vector<option_spec> &listing_option_specs() {
    // Built on the first call and kept until the program ends, so pointers that find_option
    // returns into it stay valid.
    static const std::vector<option_spec> options = {
        {"--output", output_path_value("FILE", "the listing's file"),
         "write the listing into FILE, a new file (needed for --format xlsx)", "-o"},
        {"--bom", flag_value(), "begin a CSV listing with UTF-8's byte order mark, by which spreadsheets know its "
                                "characters"}};
    return options;
}

const option_spec *find_option(const subcommand_spec &sub, const std::string &name) {
    const auto named = [&](const option_spec &option) {
        // An empty short name means none. Without the check, an empty name would match the first
        // option that has no short form.
        return option.name == name || (!option.short_name.empty() && option.short_name == name);
    };
    // The subcommand's own options are searched before the shared listing ones, so an own option
    // of the same name hides the shared one.
    for (const option_spec &option : sub.options)
        if (named(option)) return &option;
    if (sub.listing)
        for (const option_spec &option : listing_option_specs())
            if (named(option)) return &option;
    return nullptr;
}

std::string option_with_value(const option_spec &option) {
    // A flag returns early, since the line below would leave a space after its name.
    if (option.value.type == value_type::flag) return option.name;
    return option.name + " " + option.value.placeholder;
}

std::string shown_name(const subcommand_spec &sub, const std::string &name) {
    // find_option also matches short names, so for a listing "-o" is shown as "--output FILE". The
    // name of a positional finds no option and is returned unchanged.
    if (const option_spec *option = find_option(sub, name)) return option_with_value(*option);
    return name;
}

} // namespace kestrava_cli
