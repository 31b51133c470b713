// kestrava due: what is due or overdue, across the site or in one group,
// with the last entry logged for each item.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "kestrava.h"
#include "values/errors.h"
#include "values/integers.h"
#include "views/due_views.h"

#include <ctime>

namespace kestrava_cli {

namespace {

// Turns the arguments of the command into one due_query and hands it to list_due, which does the
// selecting and the output. Each option left out gets its default here, so the query is complete
// before the call. The declaration further down names the same options and repeats the defaults in
// its help text, so the two have to change together.
int run_due(session &s, const command_arguments &args) {
    due_query query;
    // Without a GROUP_CODE the query keeps its own initial group_code, which is how a listing
    // across every group is asked for.
    if (args.has("GROUP_CODE")) query.group_code = args.text("GROUP_CODE");
    // The clock is read once and stored in the query, so the whole listing is judged against a
    // single moment. The cast gives the unsigned 32-bit seconds the query holds.
    query.at = args.time("--at", static_cast<uint32_t>(std::time(nullptr)));
    // With 0 the window ends at T, apart from whatever else falls due on T's day; with --at
    // 2026-03-31 and --within 14 it reaches to 14 April.
    query.within_days = args.integer("--within", 0);
    query.within_count = args.integer("--within-count", 0);
    // The declared range ends at 1200, so the narrowing to int loses nothing. The 12 here is the
    // default that the help text promises.
    query.history_months = static_cast<int>(args.integer("--history", 12));
    query.show_voided = args.has("--show-voided");
    list_due(s, query);
    // The status does not depend on what was found: an empty listing and one full of overdue items
    // both end with EXIT_OK.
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
           {"--within-count", integer_value("N", "the count of --within-count", 0, UINT32_HIGH),
            "take in counters within N of the reading at which they are next due, {range} (default 0)"},
           {"--at", time_value("T", "the time"), "the moment it stands at (default: now)"},
           {"--history", integer_value("MONTHS", "--history", 0, 1200),
            "the months searched for each item's last entry, T's and those before it: {range} (default 12; 0 "
            "searches none)"},
           {"--show-voided", flag_value(), "a voided entry or a void may be an item's last entry (left out by default)"}},
          {},
          {},
          true,
          run_due}},
        {"Lists the items in use that are due at the moment T: those whose due time is set and falls at or before T "
         "plus DAYS (and whatever is due on T's day), and the counters (schedules that follow the counter rule) whose "
         "count has reached the reading at which they are next due, or comes within N of it. The counts come first "
         "(\"2 overdue, 1 due today, 3 due in the next 14 days\"), then the rows: overdue, due today, then what "
         "comes due, each by due time, across every group or in one. Each row has its group, id, description, due "
         "time, how it stands (overdue by how much, due today, due in how long; a counter how far over or short of "
         "its reading), its schedule in words, and the last entry logged for it in the months searched, up to T.",
         "A due time given as a date alone (its first second) holds for that whole day in the site's zone: the item "
         "is due today during it and overdue from the next day. Any other due time is a moment. Disabled items "
         "never appear; an item whose due time is 0 has none."},
        {{"due", ""},
         {"due PUMPS --within 14", ""},
         {"due --at 2026-03-31 --within-count 400", "counters within 400 of their reading too"},
         {"due --at 2026-03-31 --history 3 --format csv", ""}},
    };
    return command;
}

} // namespace kestrava_cli
