// kestrava messages: the reports in the platform's message log, listed
// readably with each code explained; on a site whose tables are on a
// server, every workstation's from the site-wide table.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "values/errors.h"
#include "views/message_views.h"

namespace kestrava_cli {

namespace {

int run_messages(session &s, const command_arguments &args) {
    list_messages(s, args.has("--since") ? std::optional<uint32_t>(args.time("--since", 0)) : std::nullopt,
                  args.has("--here") ? message_scope::here : message_scope::site);
    return EXIT_OK;
}

} // namespace

const command_spec &messages_command() {
    static const command_spec command{
        "messages",
        "show the reports in the platform's message log",
        {{"",
          "",
          {},
          {{"--since", time_value("T", "the time"), "only the reports logged at or after T"},
           {"--here", flag_value(), "this workstation's reports only"}},
          {},
          {},
          true,
          run_messages}},
        {"Shows each report of the message log (OSTRIN_MESSAGE_LOG, else ostrin-messages.jsonl in the data "
         "directory), one a line: its local time, the workstation that logged it (OSTRIN_WORKSTATION, else the "
         "host's name), the sender program, the source that reported, the code in hex with its meaning (an engine "
         "status or a runtime error number) and the text. The same report again within a minute of the first is "
         "logged once more, with how many times it came: it is shown as \"(repeated N more times, the last at T)\". "
         "With the site's tables on a server (OSTRIN_SERVER), the reports of every workstation of the site are "
         "shown, from the server's table of reports, with those of this one that never reached it (a failed "
         "connection's); --here shows this workstation's only. A line of the log that is no message, or a table of "
         "reports that cannot be read, is named, and the command then exits 1."},
        {{"messages --since 2026-01-01", ""}, {"messages --here", ""}},
        command_needs::message_log,
    };
    return command;
}

} // namespace kestrava_cli
