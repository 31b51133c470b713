// kestrava plan: the forecast of the work coming, occurrence by occurrence
// or week by week.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "kestrava.h"
#include "values/errors.h"
#include "values/times.h"
#include "views/plan_views.h"

#include <ctime>

namespace kestrava_cli {

namespace {

// plan [GROUP_CODE] [--from T] [--to T] [--at T] [--by week] [--history MONTHS].
int run_plan(session &s, const command_arguments &args) {
    plan_query query;
    if (args.has("GROUP_CODE")) query.group_code = args.text("GROUP_CODE");
    query.at = args.time("--at", static_cast<uint32_t>(std::time(nullptr)));
    uint32_t from = 0, to = 0;
    default_plan_range(args.has("--from") ? args.time("--from", 0) : query.at, from, to);
    query.from = args.has("--from") ? args.time("--from", 0) : from;
    query.to = args.has("--to") ? args.time("--to", 0) : to;
    if (query.from > query.to) throw usage_error("the first time lies after the last time");
    query.by_week = args.text("--by") == "week";
    query.history_months = static_cast<int>(args.integer("--history", 12));
    list_plan(s, query);
    return EXIT_OK;
}

} // namespace

const command_spec &plan_command() {
    static const command_spec command{
        "plan",
        "the forecast: every occurrence of the work coming over a range, or a calendar of it week by week",
        {{"",
          "",
          {{"GROUP_CODE", text_value("GROUP_CODE", "the group code", KESTRAVA_CODE_WIDTH, false), true}},
          {{"--from", time_value("T", "the first time"), "the range's first time (default: the start of today)"},
           {"--to", time_value("T", "the last time", day_part::last_second),
            "the range's last time; a date alone: its last second (default: the end of the day 8 weeks after "
            "--from)"},
           {"--at", time_value("T", "the time"), "the moment the work stands at (default: now)"},
           {"--by", choice_value("week", "--by", {"week"}), "count the occurrences per day, a week a row"},
           {"--history", integer_value("MONTHS", "--history", 0, 1200),
            "the months searched for counters' readings, T's and those before it: {range} (default 12)"}},
          {},
          {},
          true,
          run_plan}},
        {"Lists every occurrence of the rule of every item in use over the range (by default today and the next 8 "
         "weeks), across every group or in one: a weekly task shows every week. The work overdue at T comes first, "
         "then the occurrences in time order, each with its item and its schedule in words. An item's occurrences "
         "begin at its due time and follow one another by its rule, each taken as done the day it falls due; an "
         "item overdue at T is taken as done at T, and its rule goes on from there. An item whose due is set by "
         "hand shows once, at its due time.",
         "A counter shows at the reading at which it comes due. Where the readings its entries recorded (log add "
         "--reading) over the months searched show a rate, each time it comes due in the range is given as an "
         "estimate; without one it shows at the end, undated.",
         "--by week counts the occurrences of each day instead, a row per week from Monday to Sunday (days outside "
         "the range left blank): a small calendar in text, a row per week in JSON and sheets."},
        {{"plan", ""},
         {"plan PUMPS --from 2026-04-01 --to 2026-06-30", ""},
         {"plan --by week", "a calendar of the next 8 weeks"},
         {"plan --from 2026-01-01 --to 2026-12-31 --format csv", ""}},
    };
    return command;
}

} // namespace kestrava_cli
