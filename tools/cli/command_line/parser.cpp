// Reading a command line by the declarations.
#include "command_line/parser.h"

#include "formats/formats.h"
#include "host/data_directory.h"
#include "text/visible.h"
#include "values/fields.h"
#include "values/errors.h"
#include "values/integers.h"
#include "values/times.h"

#include <algorithm>
#include <map>

namespace kestrava_cli {

namespace {

// An argument that names an option: two dashes and a letter. "-5" and "-"
// are values, so negative numbers need no quoting.
bool looks_like_option(const std::string &argument) {
    // The length test keeps the bare "--" out, which take() handles as the end of the options.
    // What follows the two dashes is not looked at, and a short name such as "-o" does not count
    // here: take() tests for those itself.
    return argument.size() > 2 && argument[0] == '-' && argument[1] == '-';
}

// The last name follows last_separator and the ones between follow ", ": {"a", "b", "c"} with " or
// " gives "a, b or c". The first index is tested before the last, so a single name stands alone;
// no names give "".
std::string joined(const std::vector<std::string> &names, const std::string &last_separator) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? last_separator : ", ") + names[i];
    return text;
}

// The positionals of sub as the usage names them: "GROUP_CODE ID",
// "[GROUP_CODE]", or "no arguments".
std::string expected_positionals(const subcommand_spec &sub) {
    std::vector<std::string> names;
    for (const positional_spec &p : sub.positionals) names.push_back(p.optional ? "[" + p.name + "]" : p.name);
    std::string text;
    for (const std::string &name : names) text += (text.empty() ? "" : " ") + name;
    return text.empty() ? "no arguments" : text;
}

} // namespace

// The list is built at the first call and lives to the end of the run, so references to its
// entries stay good. take_global() matches the names again as strings: an option added here needs
// a branch there too, or it is accepted and does nothing. --help has no branch because
// parse_line() looks for it beforehand.
const std::vector<option_spec> &global_option_specs() {
    static const std::vector<option_spec> options = {
        {"--data", path_value("DIR", "the data directory"),
         "the data directory (default: $OSTRIN_DATA_DIR, else the current directory)", ""},
        {"--format",
         choice_value("FORMAT", "the format", {"text", "json", "csv", "tsv", "html", "xlsx"}),
         "text (the default), json (one JSON document), or, for a listing, csv (RFC 4180, CRLF line ends), tsv, "
         "html (one page) or xlsx (a spreadsheet, with -o FILE)",
         ""},
        {"--json", flag_value(), "the same as --format json", ""},
        {"--no-header", flag_value(), "listings print their rows without the header line", ""},
        {"--library", path_value("FILE", "the library file"),
         "the library to load (default: $KESTRAVA_LIBRARY, else libkestrava.so.1 in ../lib from the command's "
         "folder)",
         ""},
        {"--version", flag_value(), "the command's version and the library's it loads", "-V"},
        {"--help", flag_value(), "the help of the command, or of all", "-h"},
    };
    return options;
}

void check_value(const value_spec &spec, const std::string &name, const std::string &raw, std::string &text,
                 int64_t &number) {
    // The raw text is kept for every type, before any check. number is written only for integers
    // and times; for the other types it keeps what the caller put there.
    text = raw;
    switch (spec.type) {
    case value_type::flag:
    case value_type::words: return;
    case value_type::integer: number = parse_integer(raw, spec.low, spec.high, spec.what); return;
    case value_type::time: number = parse_time(raw, spec.what, spec.part); return;
    case value_type::text:
        // A width of 0 means that no length is checked: then only an empty text can be refused.
        if (spec.width) check_field(raw, spec.width, spec.what, spec.allow_empty);
        else if (!spec.allow_empty && raw.empty()) throw usage_error(name + " needs a text to look for");
        return;
    case value_type::path:
    case value_type::output_path: {
        if (raw.empty()) throw usage_error(name + " needs " + (spec.placeholder == "DIR" ? "a directory" : "a file name"));
        // A file the command writes never goes among the tables.
        const std::string problem = spec.type == value_type::output_path ? output_path_problem(raw) : "";
        if (!problem.empty()) throw usage_error(problem);
        return;
    }
    case value_type::choice:
        if (std::find(spec.choices.begin(), spec.choices.end(), raw) == spec.choices.end()) {
            // The search from position 0 is a test for a prefix: "the format" becomes "format", so
            // that the message reads "unknown format ... (--format takes text, json, csv, tsv,
            // html or xlsx)".
            const std::string noun = spec.what.rfind("the ", 0) == 0 ? spec.what.substr(4) : spec.what;
            throw usage_error("unknown " + noun + " " + quoted(raw) + " (" + name + " takes " +
                              joined(spec.choices, " or ") + ")");
        }
        return;
    }
}

// The parser of one command line: the first stage gathers raw values, the
// second checks them.
class command_line_parser {
public:
    // Both vectors are held by reference, so they must outlive the parser.
    command_line_parser(const std::vector<const command_spec *> &commands, const std::vector<std::string> &args,
                        parse_progress *progress)
        : commands_(commands), args_(args), progress_(progress) {}

    command_line parse() {
        try {
            return parse_line();
        } catch (...) {
            // progress is written only on the way out of a failure, and holds what was read up to
            // the refused word: in `kestrava bogus --json` the --json has not been seen yet. A
            // line that parses leaves progress untouched.
            if (progress_) {
                progress_->globals = line_.globals;
                progress_->command = line_.command ? line_.command->name : "";
            }
            throw;
        }
    }

    // Keeps the typed value of raw as name in out.
    static void keep(command_arguments &out, const std::string &name, const value_spec &spec, const std::string &raw) {
        // check_value writes straight into the entry, so a refused value leaves its raw text
        // behind; the usage_error is what tells the caller not to use the arguments.
        command_arguments::value &v = out.values_[name];
        check_value(spec, name, raw, v.text, v.number);
    }

private:
    command_line parse_line() {
        // A line that asks for help is read only for its global options and
        // its command: the rest may be what the user needs help with.
        for (const std::string &a : args_) {
            // The scan must come before the first take(), since fail() keeps quiet only once help
            // is set. It looks at bare words, so a --help that stands where an option's value
            // would be counts as well.
            if (a == "--") break;
            if (a == "--help" || a == "-h") line_.help = true;
        }
        // at_ is a member because value_of() and take_option() move it past the words they use up
        // as values; the loop then goes on behind them.
        for (at_ = 0; at_ < args_.size(); ++at_) take(args_[at_]);
        // This is the address of the caller's vector, not of a copy: the vector must live as long
        // as the returned command_line.
        line_.arguments.commands_ = &commands_;
        if (line_.help) return std::move(line_);
        if (line_.version) {
            // This catches a command given before --version; one given after it is refused in
            // positional().
            if (line_.command) throw usage_error("unexpected argument " + line_.command->name + " (--version takes none)");
            return std::move(line_);
        }
        // A line without a command is no error here: it is returned with command and sub null, and
        // the caller decides what to do.
        if (!line_.command) return std::move(line_);
        if (!line_.sub) {
            std::vector<std::string> names;
            for (const subcommand_spec &sub : line_.command->subcommands) names.push_back(sub.name);
            throw usage_error(line_.command->name + " needs a subcommand: " + joined(names, ", "));
        }
        check();
        return std::move(line_);
    }

    // The first stage: one word of the line.
    void take(const std::string &word) {
        // After "--" even a word with dashes is a positional, global options included.
        if (ended_) return positional(word);
        if (word == "--") {
            ended_ = true;
            return;
        }
        // Only a long option is split at '=': "--format=csv" has it at 8, which gives the name
        // "--format" and the value "csv". In any other word equals is npos, and name is the whole
        // word.
        const size_t equals = looks_like_option(word) ? word.find('=') : std::string::npos;
        const std::string name = word.substr(0, equals);
        // The global options are tried first, so a command's option of the same name would never
        // be reached.
        for (const option_spec &global : global_option_specs())
            if (name == global.name || (!global.short_name.empty() && word == global.short_name))
                return take_global(global, equals == std::string::npos ? nullptr : &word, equals);
        // A lone "-" is let through and ends up as an unknown command.
        if (!line_.command && word.size() > 1 && word[0] == '-') {
            // A listing's own option is known, but only after the command.
            for (const option_spec &listing : listing_option_specs())
                if (name == listing.name || (!listing.short_name.empty() && name == listing.short_name))
                    return fail(excerpt(name) + " is an option of listings: give it after the command (`kestrava "
                                "log list " + name +
                                (listing.value.type == value_type::flag ? "" : " " + listing.value.placeholder) + "`)");
            return fail("unknown option " + excerpt(word));
        }
        // Options belong to a subcommand, so until one is settled there is nothing to look them up
        // in, and the word is read as a name.
        if (!line_.command || !line_.sub) return positional(word);
        const option_spec *option = nullptr;
        if (looks_like_option(word)) option = find_option(*line_.sub, name);
        else if (word.size() == 2 && word[0] == '-') option = find_option(*line_.sub, word);
        if (!option) {
            if (looks_like_option(word)) fail("unknown option " + excerpt(name));
            // A single-dash word that is no declared short name, such as "-5", is a positional. In
            // help mode an unknown long option gets here too, which does no harm, since
            // positionals are not checked then.
            return positional(word);
        }
        take_option(*option, equals == std::string::npos ? nullptr : &word, equals);
    }

    // A word that is no option: the command, its subcommand, or a
    // positional.
    void positional(const std::string &word) {
        if (!line_.command) {
            if (line_.version) return fail("unexpected argument " + excerpt(word) + " (--version takes none)");
            for (const command_spec *c : commands_)
                if (c->name == word) line_.command = c;
            // In help mode fail() returns, command stays null, and the next word is tried as the
            // command.
            if (!line_.command) return fail("unknown command " + excerpt(word));
            line_.arguments.command_name_ = word;
            // A command without named subcommands declares its only form under the name "". When
            // there is none, sub stays null and the next word has to name the subcommand.
            line_.sub = find_subcommand(*line_.command, "");
            return;
        }
        if (!line_.sub) {
            line_.sub = find_subcommand(*line_.command, word);
            if (!line_.sub) {
                std::vector<std::string> names;
                for (const subcommand_spec &sub : line_.command->subcommands) names.push_back(sub.name);
                return fail("unknown subcommand " + line_.command->name + " " + excerpt(word) + " (known: " +
                            joined(names, ", ") + ")");
            }
            line_.arguments.command_name_ += " " + word;
            return;
        }
        positionals_.push_back(word);
    }

    // The value of an option: joined after '=' or the next word.
    std::string value_of(const std::string &name, const std::string *joined_word, size_t equals) {
        if (joined_word) return joined_word->substr(equals + 1);
        if (at_ + 1 >= args_.size()) {
            fail("option " + name + " needs a value");
            return "";
        }
        // The next word is taken whatever it looks like, so a value may begin with dashes. Moving
        // at_ keeps it from being read again as a word of its own.
        return args_[++at_];
    }

    void take_global(const option_spec &option, const std::string *joined_word, size_t equals) {
        global_options &g = line_.globals;
        if (option.value.type == value_type::flag) {
            if (joined_word) return fail("option " + option.name + " takes no value");
            if (option.name == "--json") choose_format(output_format::json, "--json");
            else if (option.name == "--no-header") g.no_header = true;
            else if (option.name == "--version") line_.version = true;
            return;
        }
        const std::string value = value_of(option.name, joined_word, equals);
        // check_value throws by itself, not through fail(), so a missing value has to be passed
        // over here in help mode. A value that is there but wrong is still refused, even with
        // --help.
        if (line_.help && value.empty()) return;
        std::string text;
        int64_t number = 0;
        check_value(option.value, option.name, value, text, number);
        if (option.name == "--format") choose_format(output_format_named(text), "--format " + text);
        else if (option.name == "--data") g.data_directory = text;
        else if (option.name == "--library") g.library_path = text;
    }

    void choose_format(output_format format, const std::string &given) {
        // The test on format_given_ lets the first choice replace the default. `--json --format
        // json` agrees and passes; `--format csv --json` is refused.
        if (!format_given_.empty() && format != line_.globals.format)
            fail("give one format: " + format_given_ + " and " + given + " differ");
        line_.globals.format = format;
        format_given_ = given;
    }

    void take_option(const option_spec &option, const std::string *joined_word, size_t equals) {
        // Values are filed under the long name, so the short and the long form of one option count
        // as the same option given twice.
        if (raw_.count(option.name)) return fail("option " + option.name + " given twice");
        // The entry is made even for a flag, whose list stays empty: check() takes the presence of
        // the name as "given".
        std::vector<std::string> &values = raw_[option.name];
        order_.push_back(option.name);
        switch (option.value.type) {
        case value_type::flag:
            if (joined_word) fail("option " + option.name + " takes no value");
            return;
        case value_type::words:
            if (joined_word) values.push_back(joined_word->substr(equals + 1));
            // The list takes every word up to the next long option or "--": 6 500 0 500 gives four
            // values, and "-5" is taken too. A short option does not end it, and a positional
            // after it has to follow "--".
            while (at_ + 1 < args_.size() && !looks_like_option(args_[at_ + 1]) && args_[at_ + 1] != "--")
                values.push_back(args_[++at_]);
            if (values.empty()) fail("option " + option.name + " needs a value");
            return;
        default: values.push_back(value_of(option.name, joined_word, equals)); return;
        }
    }

    // In help mode nothing but the global options and the command is
    // checked.
    void fail(const std::string &message) {
        // Because this returns in help mode, a caller must either return at once or be able to go
        // on with what it has.
        if (!line_.help) throw usage_error(message);
    }

    // The second stage: counts, exclusions and values.
    void check() {
        // parse_line() gets here only with a subcommand, and never for help or version, so the
        // checks below throw directly instead of through fail().
        const subcommand_spec &sub = *line_.sub;
        command_arguments &out = line_.arguments;
        // Positionals fill the declared ones in order.
        if (positionals_.size() > sub.positionals.size())
            throw usage_error("unexpected argument " + excerpt(positionals_[sub.positionals.size()]) + " (expected " +
                              expected_positionals(sub) + ")");
        std::map<std::string, std::string> given_positionals;
        // The count was checked above, so every index has its declaration.
        for (size_t i = 0; i < positionals_.size(); ++i) given_positionals[sub.positionals[i].name] = positionals_[i];
        // Exclusions and needs name options and positionals alike, so one test looks in both maps.
        const auto given = [&](const std::string &name) { return raw_.count(name) || given_positionals.count(name); };

        for (const std::vector<std::string> &group : sub.exclusive) {
            std::vector<std::string> present;
            for (const std::string &name : group)
                if (given(name)) present.push_back(name);
            if (present.size() < 2) continue;
            std::vector<std::string> shown;
            for (const std::string &name : group) shown.push_back(shown_name(sub, name));
            const std::string message = "give " + joined(shown, " or ") + ", not both";
            // A positional among the clashing names is reported by the word typed, since the user
            // never wrote its declared name.
            for (const std::string &name : present)
                if (given_positionals.count(name))
                    throw usage_error("unexpected argument " + excerpt(given_positionals[name]) + " (" + message + ")");
            throw usage_error(message);
        }
        if (!sub.needs_one_of.empty() &&
            std::none_of(sub.needs_one_of.begin(), sub.needs_one_of.end(), given)) {
            std::vector<std::string> shown;
            bool positional_among = false;
            for (const std::string &name : sub.needs_one_of) {
                shown.push_back(shown_name(sub, name));
                positional_among = positional_among || !find_option(sub, name);
            }
            if (positional_among) throw usage_error("missing arguments: expected " + joined(shown, " or "));
            throw usage_error(out.command_name_ + " needs " +
                              (shown.size() == 2 ? joined(shown, " or ") : "at least one of " + joined(shown, ", ")));
        }
        for (const positional_spec &p : sub.positionals) {
            auto found = given_positionals.find(p.name);
            if (found == given_positionals.end()) {
                // A positional that is listed in needs_one_of may be missing: the check above has
                // made sure that another name of that list was given.
                const bool covered = std::find(sub.needs_one_of.begin(), sub.needs_one_of.end(), p.name) !=
                                     sub.needs_one_of.end();
                if (!p.optional && !covered) throw usage_error("missing arguments: expected " + expected_positionals(sub));
                continue;
            }
            line_.raw_values.emplace_back(p.name, found->second);
        }
        for (const std::string &name : order_) {
            // Every name in order_ was put there by take_option() from an option found in this
            // same subcommand, so the lookup finds it again.
            const option_spec &option = *find_option(sub, name);
            const std::vector<std::string> &values = raw_[name];
            // A list of words has no single raw value and no check of its own, so it goes straight
            // into the arguments. A flag is passed on with an empty text, which keeps its name in
            // raw_values.
            if (option.value.type == value_type::words) out.values_[name].words = values;
            else line_.raw_values.emplace_back(name, values.empty() ? std::string() : values.front());
        }
        // The format is a global option and may come last on the line, so it can be held against
        // the other options only now.
        if (sub.listing && line_.globals.format == output_format::xlsx && !raw_.count("--output"))
            throw usage_error("--format xlsx needs -o FILE.xlsx: a spreadsheet goes into a file");
        if (sub.listing && raw_.count("--bom") && line_.globals.format != output_format::csv)
            throw usage_error("--bom is for --format csv");
        if (is_listing_only(line_.globals.format) && !sub.listing)
            throw usage_error(std::string("--format ") + output_format_name(line_.globals.format) + " is for listings; " +
                              out.command_name_ + " prints text or JSON");
    }

    const std::vector<const command_spec *> &commands_;
    const std::vector<std::string> &args_;
    parse_progress *progress_;
    size_t at_ = 0;
    bool ended_ = false;
    // The format option as the user wrote it, for the message about two that differ; "" while the
    // default still holds.
    std::string format_given_;
    command_line line_;
    std::vector<std::string> positionals_;
    std::map<std::string, std::vector<std::string>> raw_;
    // raw_ sorts its names; this list keeps the typed order, so that the first bad value on the
    // line is the first one reported.
    std::vector<std::string> order_; // options in the order given
};

command_line parse_command_line(const std::vector<const command_spec *> &commands,
                                const std::vector<std::string> &args, parse_progress *progress) {
    return command_line_parser(commands, args, progress).parse();
}

void check_values(command_line &line) {
    // sub is null when no command was named, and may be null for help; there are no values to
    // check then.
    if (!line.sub) return;
    for (const auto &[name, raw] : line.raw_values) {
        const value_spec *spec = nullptr;
        if (const option_spec *option = find_option(*line.sub, name)) spec = &option->value;
        // A positional's declaration wins over an option of the same name. One of the two lookups
        // always finds something for a line from parse_command_line(), since check() files only
        // declared names.
        for (const positional_spec &p : line.sub->positionals)
            if (p.name == name) spec = &p.value;
        command_line_parser::keep(line.arguments, name, *spec, raw);
    }
}

} // namespace kestrava_cli
