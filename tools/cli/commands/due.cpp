// kestrava due: what is due or overdue, across the site or in one group,
// with the last entry logged for each item.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "kestrava.h"
#include "values/errors.h"
#include "views/due_views.h"

#include <ctime>

namespace kestrava_cli {

namespace {

int run_due(session &s, const command_arguments &args) {
    due_query query;
    if (args.has("GROUP_CODE")) query.group_code = args.text("GROUP_CODE");
    query.at = args.time("--at", static_cast<uint32_t>(std::time(nullptr)));
    query.within_days = args.integer("--within", 0);
    query.history_months = static_cast<int>(args.integer("--history", 12));
    query.show_voided = args.has("--show-voided");
    list_due(s, query);
    return EXIT_OK;
}

} // namespace

const command_spec &due_command() {
    static const command_spec command{
        "due",
        "what is due or overdue, with the last entry of each item",
        {{"",
          "",
          {{"GROUP_CODE", text_value("GROUP_CODE", "the group code", KESTRAVA_CODE_WIDTH, false), true}},
          {{"--within", integer_value("DAYS", "the days of --within", 0, 36500),
            "take in what comes due in these days after T, {range} (default 0)"},
           {"--at", time_value("T", "the time"), "the moment it stands at (default: now)"},
           {"--history", integer_value("MONTHS", "--history", 0, 1200),
            "the months searched for each item's last entry, T's and those before it: {range} (default 12; 0 "
            "searches none)"},
           {"--show-voided", flag_value(), "a voided entry or a void may be an item's last entry (left out by default)"}},
          {},
          {},
          true,
          run_due}},
        {"Lists the items in use whose due time is set and falls at or before the moment T plus DAYS, across every "
         "group or in one, by due time: each with its group, id, description, due time, how long it is overdue or "
         "until it is due, its schedule (a counted schedule with its three values), and the last entry logged for "
         "it in the months searched, up to T. Disabled items never appear; an item whose due time is 0 has none."},
        {{"due", ""}, {"due PUMPS --within 14", ""}, {"due --at 2026-03-31 --history 3 --format csv", ""}},
    };
    return command;
}

} // namespace kestrava_cli
