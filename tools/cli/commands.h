// The kestrava command's commands: one function per command family, each
// taking the session and the arguments after the family's name. Each
// returns an exit status or throws usage_error / command_failure.
#pragma once

#include "session.h"

#include <string>
#include <vector>

namespace kestrava_cli {

using arguments = std::vector<std::string>;

struct command_spec {
    const char *name;
    const char *summary; // one line for `kestrava help`
    const char *help;    // the full text for `kestrava COMMAND --help`, with examples
    int (*run)(session &s, const arguments &args);
    bool works_in_data_directory; // needs the fixed tables there before the library loads
    // What prints a listing, the form that --format csv and tsv fit: the
    // subcommand that does ("list"), "*" for the command itself, or nullptr.
    const char *listing_subcommand;
};

int run_init(session &s, const arguments &args);
int run_group(session &s, const arguments &args);
int run_item(session &s, const arguments &args);
int run_log(session &s, const arguments &args);
int run_messages(session &s, const arguments &args);
int run_table(session &s, const arguments &args);
int run_demo(session &s, const arguments &args);
int run_due(session &s, const arguments &args);
int run_summary(session &s, const arguments &args);
int run_report(session &s, const arguments &args);
int run_import(session &s, const arguments &args);
int run_site(session &s, const arguments &args);

// The command table, in the order `kestrava help` shows it.
const std::vector<command_spec> &all_commands();

// Splits "SUBCOMMAND ARGS..." off a family's arguments; throws usage_error
// naming the family's subcommands when the first is missing or unknown.
std::string take_subcommand(const arguments &args, const std::vector<std::string> &known, const char *family,
                            arguments &rest);

} // namespace kestrava_cli
