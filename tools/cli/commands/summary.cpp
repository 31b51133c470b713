// kestrava summary: a range of months at a glance, for the whole site.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "values/errors.h"
#include "values/times.h"
#include "views/summary_views.h"

#include <ctime>

namespace kestrava_cli {

namespace {

// summary [--from T] [--to T]. Without --to the range ends with the current
// month (or --from's, when that is later); without --from it starts with
// the month in which it ends.
int run_summary(session &s, const command_arguments &args) {
    // As an absent time is read as 0, which can also be typed as @0, these flags and not the
    // values decide which defaults apply.
    const bool has_from = args.has("--from"), has_to = args.has("--to");
    uint32_t from = args.time("--from", 0), to = args.time("--to", 0);
    if (!has_to) {
        // Ends the range with the month and not with the present: run on 10 May 2026, it reaches
        // 2026-05-31 23:59:59. What is still open is judged separately, by --at.
        to = month_last_second(month_of(static_cast<uint32_t>(std::time(nullptr))));
        // Keeps the default range from being reversed when --from lies in a later month: in May
        // 2026, --from 2026-08-01 moves the end to the last second of August.
        if (has_from && from > to) to = month_last_second(month_of(from));
    }
    // Taken from the end and not from today, so --to 2026-03-15 alone gives 1 to 15 March 2026. It
    // has to follow the block that may set the end.
    if (!has_from) from = month_first_second(month_of(to));
    // Guards the case of two typed ends, which the defaults above leave as they are; a start equal
    // to the end is accepted.
    if (from > to) throw usage_error("the first time lies after the last time");
    // The view does the reading and the printing. Its result is not looked at here, so an
    // incomplete summary can fail the command only by an exception, and the line below stands for
    // success.
    show_summary(s, from, to, args.time("--at", static_cast<uint32_t>(std::time(nullptr))), args.has("--show-voided"));
    return EXIT_OK;
}

} // namespace

// The option names must match the strings that run_summary asks for. Only --to is declared with
// day_part::last_second, which makes --from 2026-01-01 --to 2026-03-31 cover three whole months,
// the last day included. The help text repeats the default range worked out in run_summary and has
// to follow it when that changes.
const command_spec &summary_command() {
    static const command_spec command{
        "summary",
        "a range of months at a glance: entries per group, month and technician",
        {{"",
          "",
          {},
          {{"--from", time_value("T", "the first time"), "the range's first time"},
           {"--to", time_value("T", "the last time", day_part::last_second),
            "the range's last time; a date alone: its last second"},
           {"--at", time_value("T", "the time"),
            "the moment the work stands at, for occurrences whose grace window is still open (default: now)"},
           {"--show-voided", flag_value(), "count voided entries and their voids too (left out by default)"}},
          {},
          {},
          true,
          run_summary}},
        {"Counts the entries of every group in each month of the range, the entries of each technician, lists "
         "the items in use that came due in the range with no entry from their due time to its end (an entry "
         "before the due time belongs to the round before), and gives the range's compliance per group and for the "
         "site: the occurrences that came due in it by the items' rules, how many were done on time (an entry by the "
         "due time plus the site's grace window, by default a tenth of the interval), late, or missed, how many are "
         "still open (within their grace at the range's end, or at T when that is earlier), and the share done on "
         "time (on time over on time, late and missed). An item's occurrences are followed through its entries from "
         "13 months before the range (`kestrava help rules`). Without --to the range ends with the current month (or "
         "--from's, when that is later), and without --from it starts with the month in which it ends: by default, "
         "the current month.",
         "Each of the four is a table of its own: in JSON a member (groups, technicians, came_due_without_entry, "
         "compliance), "
         "in CSV and TSV a part of its own after an empty line, in HTML a table each."},
        {{"summary", ""}, {"summary --from 2026-01-01 --to 2026-03-31", ""}},
    };
    return command;
}

} // namespace kestrava_cli
