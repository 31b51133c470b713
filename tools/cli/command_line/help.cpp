// Writing the help texts.
#include "command_line/help.h"

#include "command_line/parser.h"
#include "values/errors.h"
#include "values/json.h"

#include <algorithm>
#include <cstdio>

namespace kestrava_cli {

namespace {

// Where the summaries of usage lines and the helps of options begin.
constexpr size_t USAGE_COLUMN = 41;
// Where the summary of a usage line too long for a second column begins,
// on the line after it.
constexpr size_t SUMMARY_INDENT = 6;
// Where the helps in options_list begin. A left part of up to 27 characters shares its line with
// the help, and a longer one stands alone above it.
constexpr size_t OPTION_COLUMN = 29;

std::string joined(const std::vector<std::string> &parts, const std::string &separator) {
    std::string text;
    // The separator goes before each part but the first, so an empty list gives an empty text.
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
    return text;
}

// left, then right beginning at column (on the next line when left reaches
// it), right wrapped to the help's width.
std::string two_columns(const std::string &left, const std::string &right, size_t column) {
    // An empty right wraps to an empty text, on which substr(column) below would throw.
    if (right.empty()) return left + "\n";
    // The first line too is indented by column. That suits the case where left stands alone, and
    // the last return cuts this indent off to put left in its place.
    const std::string wrapped = wrap_paragraph(right, HELP_WIDTH, column);
    // Keeps at least two spaces between the columns: with column 29, a left of 27 characters fits
    // and one of 28 does not.
    if (left.size() + 2 > column) return left + "\n" + wrapped;
    return left + std::string(column - left.size(), ' ') + wrapped.substr(column);
}

// The help of an option, with its range or width when its type has one.
std::string option_help(const option_spec &option) {
    std::string help = option.help;
    const value_spec &v = option.value;
    if (v.type == value_type::integer) {
        const std::string range = std::to_string(v.low) + " to " + std::to_string(v.high);
        const size_t at = help.find("{range}");
        // 7 is the length of "{range}". Bounds of 1 and 100 turn "days, {range}" into "days, 1 to
        // 100", and a help without the mark gets " (1 to 100)" at its end. Only the first mark is
        // replaced.
        if (at != std::string::npos) help.replace(at, 7, range);
        else help += " (" + range + ")";
    } else if (v.type == value_type::text && v.width) {
        help += " (at most " + std::to_string(v.width) + " bytes)";
    }
    return help;
}

// The usage of a subcommand: "kestrava log list [GROUP_CODE | --all-groups]
// [--from T] ...". Options of an exclusive group stand together; a
// subcommand of many options shows [OPTIONS].
std::string synopsis(const command_spec &command, const subcommand_spec &sub) {
    std::vector<std::string> parts = {"kestrava", command.name};
    if (!sub.name.empty()) parts.push_back(sub.name);
    // Names already written, so that a group shown at its first member is not shown again when the
    // options are walked.
    std::vector<std::string> done;
    // The first exclusive group that holds name, or nullptr when it stands alone.
    const auto group_of = [&](const std::string &name) -> const std::vector<std::string> * {
        for (const auto &group : sub.exclusive)
            if (std::find(group.begin(), group.end(), name) != group.end()) return &group;
        return nullptr;
    };
    // Whether all names of the group are among needs_one_of. Such a group is written in
    // parentheses, as one of it must be given; if even one name is missing there, it gets the
    // brackets of an optional part.
    const auto needed = [&](const std::vector<std::string> &group) {
        return !sub.needs_one_of.empty() &&
               std::all_of(group.begin(), group.end(), [&](const std::string &n) {
                   return std::find(sub.needs_one_of.begin(), sub.needs_one_of.end(), n) != sub.needs_one_of.end();
               });
    };
    const auto shown_group = [&](const std::vector<std::string> &group) {
        std::vector<std::string> names;
        for (const std::string &name : group) {
            // The whole group is written at once, positionals and options mixed, and all its names
            // are marked as done.
            names.push_back(shown_name(sub, name));
            done.push_back(name);
        }
        const std::string inside = joined(names, " | ");
        return needed(group) ? "(" + inside + ")" : "[" + inside + "]";
    };
    for (const positional_spec &p : sub.positionals) {
        if (const auto *group = group_of(p.name)) parts.push_back(shown_group(*group));
        else parts.push_back(p.optional ? "[" + p.name + "]" : p.name);
        done.push_back(p.name);
    }
    constexpr size_t MOST_OPTIONS_SHOWN = 5;
    // The count covers all of the subcommand's own options, even those already shown with a
    // positional's group. Five are still written out; a sixth replaces the rest with [OPTIONS].
    if (sub.options.size() > MOST_OPTIONS_SHOWN) {
        parts.push_back("[OPTIONS]");
        return joined(parts, " ");
    }
    for (const option_spec &option : sub.options) {
        if (std::find(done.begin(), done.end(), option.name) != done.end()) continue;
        if (const auto *group = group_of(option.name)) parts.push_back(shown_group(*group));
        else parts.push_back("[" + option_with_value(option) + "]");
    }
    return joined(parts, " ");
}

// A synopsis wrapped at the help's width, its later lines indented.
std::string wrapped_synopsis(const std::string &text, size_t first_indent, size_t indent) {
    std::string out, line(first_indent, ' ');
    bool first_word = true;
    // Words, keeping "[--from T]" together.
    std::vector<std::string> words;
    // How many brackets are open. In "[--schedule TYPE [VALUE...]]" it rises to 2 and is back at 0
    // only after the last bracket, so the spaces inside split nothing.
    int depth = 0;
    std::string word;
    for (char c : text) {
        if (c == '[' || c == '(') ++depth;
        if (c == ']' || c == ')') --depth;
        if (c == ' ' && depth == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no space after it to end it in the loop.
    words.push_back(word);
    for (const std::string &w : words) {
        // The 1 counts the space before the word. The first word skips the test, so the text never
        // begins with an empty line, and a word wider than the help is left whole.
        if (!first_word && line.size() + 1 + w.size() > HELP_WIDTH) {
            out += line + "\n";
            line = std::string(indent, ' ') + w;
        } else {
            line += (first_word ? "" : " ") + w;
        }
        first_word = false;
    }
    return out + line;
}

// "options of a, b and c:" (or "options:" for a command without
// subcommands), and the options' lines.
std::string options_list(const std::vector<std::string> &takers, const std::vector<const option_spec *> &options) {
    std::string out = "\n";
    // options_part passes subcommand names, so a command without subcommands arrives as one empty
    // name. Three takers read "a, b and c", two "a and b".
    if (takers.size() == 1 && takers[0].empty()) out += "options:\n";
    else
        out += "options of " +
               (takers.size() == 1 ? takers[0]
                                   : joined(std::vector<std::string>(takers.begin(), takers.end() - 1), ", ") +
                                         " and " + takers.back()) +
               ":\n";
    for (const option_spec *option : options) {
        std::string left = "  " + option_with_value(*option);
        // The short form leads here, as in "  -o, --output FILE".
        if (!option->short_name.empty()) left = "  " + option->short_name + ", " + option_with_value(*option);
        out += two_columns(left, option_help(*option), OPTION_COLUMN);
    }
    return out;
}

// Whether sub takes option, as the same name with the same help.
bool takes(const subcommand_spec &sub, const option_spec &option) {
    // Comparing the help as well keeps an option that is explained differently in some subcommand
    // out of the common list.
    return std::any_of(sub.options.begin(), sub.options.end(),
                       [&](const option_spec &own) { return own.name == option.name && own.help == option.help; });
}

// The options of the subcommands: first those that every subcommand with
// options takes, once, then one list per distinct set of the others, headed
// by the subcommands that take it.
std::string options_part(const command_spec &command) {
    std::vector<const subcommand_spec *> with_options;
    for (const subcommand_spec &sub : command.subcommands)
        if (!sub.options.empty()) with_options.push_back(&sub);
    std::vector<const option_spec *> common;
    // With a single subcommand there is nothing to share, and its options come out in the second
    // part. Otherwise the first one's options are enough as candidates, since a common option must
    // be among them.
    if (with_options.size() > 1)
        for (const option_spec &option : with_options.front()->options)
            if (std::all_of(with_options.begin(), with_options.end(),
                            [&](const subcommand_spec *sub) { return takes(*sub, option); }))
                common.push_back(&option);
    // What is left of a subcommand's options after the common ones, in declared order. The name
    // suffices here, because takes() has already matched the help in each subcommand with options.
    const auto own_options = [&](const subcommand_spec &sub) {
        std::vector<const option_spec *> own;
        for (const option_spec &option : sub.options)
            if (std::none_of(common.begin(), common.end(), [&](const option_spec *shared) {
                    return shared->name == option.name;
                }))
                own.push_back(&option);
        return own;
    };

    std::string out;
    if (!common.empty()) {
        std::vector<std::string> takers;
        for (const subcommand_spec *sub : with_options) takers.push_back(sub->name);
        out += options_list(takers, common);
    }
    // Marks the subcommands already named in a heading, by their index in command.subcommands.
    std::vector<bool> shown(command.subcommands.size(), false);
    for (size_t i = 0; i < command.subcommands.size(); ++i) {
        const std::vector<const option_spec *> own = own_options(command.subcommands[i]);
        // own is empty for a subcommand without options and for one that has only common ones.
        if (shown[i] || own.empty()) continue;
        std::vector<std::string> takers;
        // Starting at i makes the subcommand itself the first taker. If a and c take --from and b
        // takes --to, the lists are "options of a and c" and then "options of b".
        for (size_t j = i; j < command.subcommands.size(); ++j) {
            const std::vector<const option_spec *> other = own_options(command.subcommands[j]);
            bool same = other.size() == own.size();
            // Names are compared place by place, so the same options declared in another order
            // make a list of their own.
            for (size_t k = 0; same && k < own.size(); ++k) same = other[k]->name == own[k]->name;
            if (!same) continue;
            shown[j] = true;
            takers.push_back(command.subcommands[j].name);
        }
        out += options_list(takers, own);
    }
    return out;
}

} // namespace

// Each line of the result ends with a newline, and indent counts towards width. An empty text
// gives an empty result.
std::string wrap_paragraph(const std::string &text, size_t width, size_t indent) {
    if (text.rfind("  ", 0) == 0) {
        // Kept as written, each line indented.
        std::string out;
        size_t start = 0;
        // With <=, a text that ends in a newline yields one more line holding only the indent.
        // Without a final newline, start becomes size + 1 after the last line and the loop ends.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            out += std::string(indent, ' ') + text.substr(start, end - start) + "\n";
            start = end + 1;
        }
        return out;
    }
    std::string out, line;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        // Only spaces separate words; a newline inside a paragraph that is not kept stays part of
        // its word and counts as one character.
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        at = end;
        // Spaces at the end of the text leave an empty last word, which must not add a space to
        // the line.
        if (word.empty()) continue;
        // With width 20 and indent 4, a line of 10 characters still takes a word of 5 (4 + 10 + 1
        // + 5 = 20), while one of 6 starts a new line. A word too long for any line stands uncut
        // on its own.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    return out;
}

std::string overview_help(const std::vector<const command_spec *> &commands, const std::vector<topic_spec> &topics) {
    std::string text = "usage: kestrava [--data DIR] [--format FORMAT | --json] [--no-header] COMMAND [ARGUMENTS]\n"
                       "       kestrava --version\n\n";
    for (const option_spec &option : global_option_specs()) {
        // --help gets no line in this list; the closing paragraph mentions it together with a
        // command.
        if (option.name == "--help") continue;
        std::string left = "  " + option_with_value(option);
        if (!option.short_name.empty()) left += ", " + option.short_name;
        // The help goes in as declared, not through option_help, so no range or width is filled in
        // for a global option.
        text += two_columns(left, option.help, 19);
    }
    text += "An option's value may also follow it after '=': --data=DIR.\n\ncommands:\n";
    // Column 12 leaves room for names of up to 8 characters; the summary of a longer one moves to
    // the next line.
    for (const command_spec *c : commands)
        if (!c->hidden) text += two_columns("  " + c->name, c->summary, 12);
    std::vector<std::string> topic_names;
    for (const topic_spec &t : topics)
        if (t.in_help) topic_names.push_back(t.name);
    text += "\n";
    text += wrap_paragraph("`kestrava help COMMAND` or `kestrava COMMAND --help` says more on a command, and "
                           "`kestrava help TOPIC` on a topic: " +
                               joined(topic_names, ", ") + ".",
                           HELP_WIDTH);
    text += wrap_paragraph("Exit status: 0 done, 1 the library refused or a listing is incomplete (reports echoed "
                           "on stderr), 2 usage error.",
                           HELP_WIDTH);
    return text;
}

// Joins the usage, the options' lists, the description and the examples. The manual page and the
// Markdown page take this same text, so a change of layout here shows in them too.
std::string command_help(const command_spec &command) {
    std::string text;
    // One subcommand with an empty name means a command without subcommands. It gets a single
    // usage line, and that subcommand's summary is not printed.
    if (command.subcommands.size() == 1 && command.subcommands[0].name.empty()) {
        // Later lines align under the first argument: 7 for "usage: ", then the name, then 10 for
        // "kestrava " and the space after the name. For a command "demo" that is column 21.
        text = wrapped_synopsis("usage: " + synopsis(command, command.subcommands[0]), 0, 7 + command.name.size() + 10) +
               "\n";
    } else {
        text = "usage:\n";
        // Summaries beside their usage lines when every line leaves room,
        // else each on the line after its usage.
        std::vector<std::string> lines;
        bool beside = true;
        for (const subcommand_spec &sub : command.subcommands) {
            // Later lines begin two columns to the right of the subcommand's name: for a command
            // "log" the name stands at column 15 and they at 17.
            lines.push_back(wrapped_synopsis(synopsis(command, sub), 2, 4 + command.name.size() + 10));
            // One usage line that wraps or exceeds 39 characters turns beside off for good, so the
            // summaries of all subcommands move below their lines together. That is why the lines
            // are collected before any is written.
            beside = beside && lines.back().find('\n') == std::string::npos && lines.back().size() + 2 <= USAGE_COLUMN;
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string &summary = command.subcommands[i].summary;
            text += beside ? two_columns(lines[i], summary, USAGE_COLUMN)
                           : lines[i] + "\n" + wrap_paragraph(summary, HELP_WIDTH, SUMMARY_INDENT);
        }
    }
    text += options_part(command);
    // The blank line comes before each paragraph, which also parts the first one from the options.
    for (const std::string &paragraph : command.description) text += "\n" + wrap_paragraph(paragraph, HELP_WIDTH);
    if (!command.examples.empty()) {
        text += command.examples.size() == 1 ? "\nexample:\n" : "\nexamples:\n";
        for (const example_spec &e : command.examples)
            text += "  kestrava " + e.command_line + (e.comment.empty() ? "" : "   # " + e.comment) + "\n";
    }
    return text;
}

std::string topic_help(const topic_spec &topic) {
    std::string text;
    for (size_t i = 0; i < topic.paragraphs.size(); ++i)
        text += (i ? "\n" : "") + wrap_paragraph(topic.paragraphs[i], HELP_WIDTH);
    return text;
}

// An empty name asks for the overview. The text is built in full before the format is looked at,
// so JSON carries the same words under "help".
void print_help(output_format format, const std::vector<const command_spec *> &commands,
                const std::vector<topic_spec> &topics, const std::string &name) {
    std::string text;
    json doc = json::object();
    if (name.empty()) {
        text = overview_help(commands, topics);
        json list = json::array();
        // The overview's JSON also lists name and summary of each command that is not hidden, so a
        // reader need not pick them out of the text.
        for (const command_spec *c : commands)
            if (!c->hidden) list.push(json::object().set("name", c->name).set("summary", c->summary));
        doc.set("commands", list);
    } else {
        const command_spec *command = nullptr;
        // Hidden commands are not skipped here: they are missing from the overview, but asking for
        // one by name shows its help.
        for (const command_spec *c : commands)
            if (c->name == name) command = c;
        const topic_spec *topic = nullptr;
        // A topic kept out of the help is not found, and its name ends in the usage error below
        // unless a command bears it.
        for (const topic_spec &t : topics)
            if (t.name == name && t.in_help) topic = &t;
        // A command wins over a topic of the same name. Only a command adds its name to the JSON;
        // a topic's document holds just "help".
        if (command) {
            text = command_help(*command);
            doc.set("command", command->name);
        } else if (topic) {
            text = topic_help(*topic);
        } else {
            // Thrown before anything is printed, so stdout stays empty for an unknown name.
            throw usage_error("no help on " + name + ": it is no command or topic");
        }
    }
    // The JSON document needs the newline added here, while the plain text already ends with its
    // own.
    if (format == output_format::json) std::printf("%s\n", doc.set("help", text).dump().c_str());
    else std::fputs(text.c_str(), stdout);
}

} // namespace kestrava_cli
