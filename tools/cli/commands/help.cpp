// kestrava help [COMMAND|TOPIC]: the help, written from the declarations.
#include "command_line/arguments.h"
#include "command_line/help.h"
#include "commands/command_table.h"
#include "host/session.h"
#include "values/errors.h"

namespace kestrava_cli {

namespace {

// Prints the help in the session's output format from the declared commands and topics, for the
// name in COMMAND if one is given. COMMAND is optional, so print_help also has to handle a call
// without a name.
int run_help(session &s, const command_arguments &args) {
    print_help(s.options().format, args.commands(), all_topics(), args.text("COMMAND"));
    s.mark_emitted();
    return EXIT_OK;
}

} // namespace

// Declared as needing nothing, since run_help works from the declarations and the session's
// options alone.
const command_spec &help_command() {
    static const command_spec command{
        "help",
        "the help of the command, of one command or of a topic",
        {{"", "", {{"COMMAND", text_value("COMMAND", "the command"), true}}, {}, {}, {}, false, run_help}},
        {},
        {},
        command_needs::nothing,
        false,
        true,
    };
    return command;
}

} // namespace kestrava_cli
