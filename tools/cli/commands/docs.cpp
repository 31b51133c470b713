// kestrava docs markdown|man|examples: the documents written from the
// declarations, for the build and its tests (not shown in the help).
#include "command_line/arguments.h"
#include "command_line/documents.h"
#include "commands/command_table.h"
#include "host/session.h"
#include "values/errors.h"

#include <cstdio>

namespace kestrava_cli {

namespace {

// Writes documents generated from the command declarations to standard output. Each handler has
// one whole string built from the command table that its arguments carry, two of them adding the
// help topics, and passes it to print_text. That writes the string as it stands, with no newline
// added, and then marks the session as having emitted.
int print_text(session &s, const std::string &text) {
    std::fputs(text.c_str(), stdout);
    s.mark_emitted();
    return EXIT_OK;
}

int docs_markdown(session &s, const command_arguments &args) {
    return print_text(s, commands_markdown(args.commands(), all_topics()));
}

int docs_examples(session &s, const command_arguments &args) { return print_text(s, every_example(args.commands())); }

int docs_man(session &s, const command_arguments &args) {
    return print_text(s, manual_page(args.commands(), all_topics(), KESTRAVA_COMMAND_VERSION));
}

} // namespace

const command_spec &docs_command() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid for callers that hold it.
    static const command_spec command{
        "docs",
        "the documents written from the declarations",
        {{"markdown", "docs/commands.md", {}, {}, {}, {}, false, docs_markdown},
         {"examples", "every example of the help, one a line", {}, {}, {}, {}, false, docs_examples},
         {"man", "the manual page kestrava.1", {}, {}, {}, {}, false, docs_man}},
        {},
        {},
        command_needs::nothing,
        false,
        true,
    };
    return command;
}

} // namespace kestrava_cli
