// The one parser of the kestrava command: it reads a whole command line by
// the declarations, in two stages: first the words into raw values (global
// options anywhere before "--", the command, its subcommand, its options
// and positionals), then each value checked by its declared type, so that
// a handler only ever sees values that fit. Every error is a usage_error
// (exit status 2), found before anything is loaded or written.
#pragma once

#include "command_line/arguments.h"
#include "command_line/declarations.h"
#include "host/session.h"

#include <string>
#include <vector>

namespace kestrava_cli {

// The options that every command line takes, wherever they stand before
// "--": --data, --format, --json, --no-header, --library, --version, --help.
const std::vector<option_spec> &global_option_specs();

struct command_line {
    global_options globals;
    // The values as typed, by option or positional name, in the order
    // check_values takes them (positionals first).
    std::vector<std::pair<std::string, std::string>> raw_values;
    bool help = false;                      // --help or -h: the help of command (of all when none)
    bool version = false;                   // --version or -V
    const command_spec *command = nullptr;  // nullptr when none was named
    const subcommand_spec *sub = nullptr;   // set when command is, unless help was asked for
    command_arguments arguments;
};

// What the parser had read when it stopped: for the message of a line that
// it refused (its JSON document, the help it points to).
struct parse_progress {
    global_options globals;
    std::string command; // "" when none was named
};

// The first stage: reads args (the words after the program's name)
// against commands, checking the options and how many values each takes,
// the positionals' count, the options that exclude or need each other and
// the format; progress, when given, is kept up to date as the words are
// read. The values stay as typed until check_values.
command_line parse_command_line(const std::vector<const command_spec *> &commands,
                                const std::vector<std::string> &args, parse_progress *progress = nullptr);

// The second stage: checks each value of line by its declared type and
// keeps the typed value in line.arguments. A time is read in the local time
// of the process, so the command's zone is settled first.
void check_values(command_line &line);

// A value checked by its type as option or positional name; the typed
// value's parts as command_arguments keeps them. Throws usage_error.
void check_value(const value_spec &spec, const std::string &name, const std::string &raw, std::string &text,
                 int64_t &number);

} // namespace kestrava_cli
