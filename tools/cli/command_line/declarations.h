// What a command is, declared once: its subcommands, each with its usage,
// its typed positionals and options, and its handler; its description and
// examples. The one parser reads a command line by these declarations, and
// `--help`, `kestrava help`, docs/commands.md and the man page are written
// from them, so that usage, parsing and documents cannot drift apart.
#pragma once

#include "values/times.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrava_cli {

class session;
class command_arguments;

// The type of an option's or a positional's value, which the parser checks
// before any command runs.
enum class value_type {
    flag,        // no value: --all
    integer,     // a whole number within [low, high]
    time,        // a time as `kestrava help times` shows
    text,        // a text; with a width, one that fits a fixed-width field
    path,        // a file or directory to read
    output_path, // a file to write: never a table of the data directory
    choice,      // one of a few words
    words,       // one or more values, up to the next option: --schedule TYPE [VALUE...]
};

struct value_spec {
    value_type type = value_type::flag;
    std::string placeholder;          // how the usage names the value: "T", "N", "FILE"
    std::string what;                 // how messages name it: "the first time"
    int64_t low = 0, high = 0;        // integer: its range
    day_part part = day_part::first_second; // time: the second that a date alone stands for
    size_t width = 0;                 // text: the field's width in bytes; 0 for any length
    bool allow_empty = true;          // text: whether an empty text is taken
    std::vector<std::string> choices; // choice: the words taken
};

// The value types, each with what it needs.
value_spec flag_value();
value_spec integer_value(std::string placeholder, std::string what, int64_t low, int64_t high);
value_spec time_value(std::string placeholder, std::string what, day_part part = day_part::first_second);
value_spec text_value(std::string placeholder, std::string what, size_t width = 0, bool allow_empty = true);
value_spec path_value(std::string placeholder, std::string what);
value_spec output_path_value(std::string placeholder, std::string what);
value_spec choice_value(std::string placeholder, std::string what, std::vector<std::string> choices);
value_spec words_value(std::string placeholder, std::string what);

struct option_spec {
    option_spec(std::string option_name, value_spec option_value, std::string option_help,
                std::string option_short_name = "")
        : name(std::move(option_name)), value(std::move(option_value)), help(std::move(option_help)),
          short_name(std::move(option_short_name)) {}

    std::string name;       // with its dashes: "--from"
    value_spec value;
    std::string help;       // one sentence for the options' list; "{range}" stands for an integer's range
    std::string short_name; // a one-letter form that stands for it: "-o"; "" for none
};

struct positional_spec {
    positional_spec(std::string positional_name, value_spec positional_value, bool is_optional = false)
        : name(std::move(positional_name)), value(std::move(positional_value)), optional(is_optional) {}

    std::string name;   // as the usage shows it: "GROUP_CODE"
    value_spec value;
    bool optional = false;
};

using command_handler = int (*)(session &s, const command_arguments &args);

struct subcommand_spec {
    std::string name;    // "list"; "" for a command that has no subcommands
    std::string summary; // what it does, beside its usage line
    std::vector<positional_spec> positionals;
    std::vector<option_spec> options;
    // Names (of options or positionals) of which at most one may be given,
    // and of which at least one must be.
    std::vector<std::vector<std::string>> exclusive;
    std::vector<std::string> needs_one_of;
    bool listing = false; // prints a listing: every format fits
    command_handler run = nullptr;
};

// An example of the help: a command line that runs, in the order given,
// in the data directory of the demo (`kestrava demo`), and a comment.
struct example_spec {
    std::string command_line; // after "kestrava "
    std::string comment;      // "" for none
};

// What a command needs before it runs.
enum class command_needs {
    nothing,        // no data directory, no site: help, init, table, demo
    message_log,    // the message log, read in the site's zone where it has one: messages
    data_directory, // the data directory's tables; it enters the site itself: site
    site,           // the data directory's tables, the command running in the site's zone
};

struct command_spec {
    std::string name;
    std::string summary; // one line for `kestrava help`
    std::vector<subcommand_spec> subcommands;
    // Paragraphs after the usage; one that begins with two spaces is kept
    // as it is written, the others are wrapped.
    std::vector<std::string> description;
    std::vector<example_spec> examples;
    command_needs needs = command_needs::site;
    bool checks_data_directory_length = true; // the data directory must leave room for the library's paths
    bool hidden = false;                      // left out of the help's list of commands and of documents
    // Makes its data directory itself, named by an argument: only a --data
    // given on the command line reaches it (to be refused), not the
    // environment's OSTRIN_DATA_DIR.
    bool makes_its_own_data_directory = false;
};

// A page of help that is no command: `kestrava help times`. The documents
// show every topic; `kestrava help TOPIC` those that are shown in help.
struct topic_spec {
    std::string name;  // "times"
    std::string title; // "Times"
    std::vector<std::string> paragraphs;
    bool in_help = true;
};

// The options that every listing takes besides its own: -o FILE and --bom.
const std::vector<option_spec> &listing_option_specs();

// The subcommand of command named name, or nullptr; for a command without
// subcommands, its one with the name "".
const subcommand_spec *find_subcommand(const command_spec &command, const std::string &name);
// The option of sub named name (or with that short name), a listing's
// included, or nullptr.
const option_spec *find_option(const subcommand_spec &sub, const std::string &name);
// How the usage names an option with its value: "--from T", "--all",
// "--schedule TYPE [VALUE...]".
std::string option_with_value(const option_spec &option);
// How the usage names an option or positional of sub by its name.
std::string shown_name(const subcommand_spec &sub, const std::string &name);

} // namespace kestrava_cli
