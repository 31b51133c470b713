// kestrava messages: the reports in the platform's message log, listed
// readably with each code explained.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "values/errors.h"
#include "views/message_views.h"

namespace kestrava_cli {

namespace {

int run_messages(session &s, const command_arguments &args) {
    list_messages(s, args.has("--since") ? std::optional<uint32_t>(args.time("--since", 0)) : std::nullopt);
    return EXIT_OK;
}

} // namespace

const command_spec &messages_command() {
    static const command_spec command{
        "messages",
        "show the reports in the platform's message log",
        {{"", "", {}, {{"--since", time_value("T", "the time"), "only the reports logged at or after T"}}, {}, {}, true,
          run_messages}},
        {"Shows each report of the message log (OSTRIN_MESSAGE_LOG, else ostrin-messages.jsonl in the data "
         "directory), one a line: its local time, the sender program, the source that reported, the code in hex "
         "with its meaning (an engine status or a runtime error number) and the text. A line of the log that is no "
         "message is named, and the command then exits 1."},
        {{"messages --since 2026-01-01", ""}},
        command_needs::message_log,
    };
    return command;
}

} // namespace kestrava_cli
