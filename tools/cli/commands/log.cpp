// kestrava log add|show|list: maintenance entries through the library.
// An entry's item is the id of an item of its group. The library files an
// entry under the month of its time in the local time of the process that
// writes it, and looks for it there when it reads it by its key.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "host/data_directory.h"
#include "host/item_changes.h"
#include "host/partial_answer.h"
#include "host/records.h"
#include "host/refusals.h"
#include "host/session.h"
#include "host/site.h"
#include "kestrava_tables.h"
#include "planning/readings.h"
#include "planning/work_done.h"
#include "text/fields.h"
#include "values/errors.h"
#include "values/integers.h"
#include "values/times.h"
#include "views/entries.h"
#include "views/log_views.h"
#include "views/record_rows.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace kestrava_cli {

namespace {

// One line for a single entry.
std::string log_line(const log_view &entry) {
    char text[200];
    std::snprintf(text, sizeof text, "%s  item %-6d  %-4s  %s\n", format_time(entry.time).c_str(), entry.item,
                  entry.tech.c_str(), entry.comment.c_str());
    return text;
}

json entry_record(const log_view &entry, const std::string &group_code, const std::optional<std::string> &desc) {
    return record_json(entry_columns(false),
                       entry_row(entry.time, group_code, entry.item, desc, &entry.tech, &entry.comment));
}

// "group PUMPS has an entry for item 1 at ... already" when the library
// finds an entry with this key now; "" when it does not. Reads into the
// handle.
std::string entry_exists(session &s, const group_view &group, uint32_t at, int32_t id) {
    if (s.api().log_readby_timestamp(s.handle(), group.unique, at, id) != KESTRAVA_RESULT_OK) return "";
    return "group " + group.code + " has an entry for item " + std::to_string(id) + " at " + format_time(at) +
           " already";
}

// Writes the handle's item, read by id and changed by update. Returns ""
// when done, else why it was not.
std::string write_item_update(session &s, const group_view &group, int32_t id, const item_update &update) {
    const kestrava_api &api = s.api();
    const int found = api.item_readby_id(s.handle(), group.unique, id);
    if (found != KESTRAVA_RESULT_OK) return "the item could no longer be read: " + result_name(found);
    item_changes changes;
    changes.time = update.time;
    changes.due = update.due;
    changes.schedule = update.schedule;
    apply_changes(s, changes);
    const size_t reports_before = s.echo().reports().size();
    const int result = api.item_write(s.handle());
    if (result == KESTRAVA_RESULT_OK) return "";
    std::string cause = s.reported_cause(reports_before);
    if (cause.empty()) cause = explain_refused_write(data_directory_prefix() + kestrava_tables::ITEM_TABLE_FILE);
    return result_name(result) + ": " + cause + s.messages_hint();
}

// The latest entry of item id of group after at, up to the end of the
// month of the later of now and the item's time; 0 for none. When a month
// of that span could not be searched, unsearched says which and why.
uint32_t later_entry(session &s, const group_view &group, int32_t id, uint32_t at, uint32_t item_time,
                     std::string &unsearched) {
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t last = month_last_second(month_of(std::max({now, item_time, at})));
    if (at == 0xFFFFFFFFu || at >= last) return 0;
    answer_check check(s, "search for the item's later entries");
    entry_reader reader(s);
    const std::vector<group_view> groups = {group};
    uint32_t latest = 0;
    entry_walk walk(reader, groups, at + 1, last);
    for (entry_ref ref; walk.next(ref);)
        if (ref.item == id) latest = ref.time;
    if (!check.complete()) unsearched = check.failure();
    return latest;
}

// log add GROUP_CODE ITEM [...]: inserts an entry for an item of the group,
// then moves the item on by its rule (its time to the entry's, its due by
// the rule), to --next-due, or, with --keep-due, its time alone. An entry
// that is not the item's latest moves nothing but what --next-due asks.
int log_add(session &s, const command_arguments &args) {
    const int32_t id = static_cast<int32_t>(args.integer("ITEM", 0));
    const uint32_t at = args.time("--at", static_cast<uint32_t>(std::time(nullptr)));
    const std::optional<int64_t> reading =
        args.has("--reading") ? std::optional<int64_t>(args.integer("--reading", 0)) : std::nullopt;
    const std::string comment = reading ? with_reading(args.text("--comment"), *reading) : args.text("--comment");
    if (comment.size() > KESTRAVA_COMMENT_WIDTH)
        throw usage_error("the comment with its reading, \"" + comment + "\", is " + std::to_string(comment.size()) +
                          " bytes long; a comment holds " + std::to_string(KESTRAVA_COMMENT_WIDTH));
    char tech[KESTRAVA_TECH_WIDTH];
    fill_field(args.text("--tech"), sizeof tech, tech);
    const bool next_due_given = args.has("--next-due"), keep_due = args.has("--keep-due");
    const uint32_t next_due = args.time("--next-due", 0);

    const kestrava_api &api = s.api();
    const group_view group = find_group(s, args.text("GROUP_CODE"));
    const item_view item = find_item(s, group, id);
    const std::string item_name = "item " + std::to_string(id) + " of group " + group.code;
    if (reading && item.schedule.values.size() != 3)
        throw command_failure(item_name + " does not have the counted schedule (type 6): --reading records the "
                              "reading of a counter; nothing was written");
    const site_planning planning = site_planning_rules();
    local_days days;
    // The next due by the rule. One past the range of times leaves the due
    // as it is, and the command fails once the entry is written.
    item_update by_rule;
    std::string past_range;
    if (!next_due_given && !keep_due) {
        try {
            by_rule = update_for_work(planning, item, at, reading, days);
        } catch (const command_failure &e) {
            past_range = e.what();
        }
    }

    api.log_new(s.handle(), at, group.unique, id);
    api.log_set_comment(s.handle(), comment.c_str());
    api.log_set_tech(s.handle(), tech);
    const size_t reports_before = s.echo().reports().size();
    const int result = api.log_write(s.handle());
    s.check_write(result, reports_before, "the entry", [&] { return entry_exists(s, group, at, id); },
                  month_table_path(at));
    log_view entry = read_log(s);
    entry.time = at;
    entry.item = id;
    std::string text = "logged for group " + group.code + ": " + log_line(entry);
    json doc = json::object().set("added", entry_record(entry, group.code, item.desc));
    // The entry stands: a failure from here on says so first.
    const auto fail = [&](const std::string &why) {
        const std::string failure = "the entry was written, but " + item_name + " was not moved on: " + why;
        s.emit(doc.set("updated", json()).set("error", failure).set("exit_status", EXIT_FAILED), text);
        throw command_failure(failure);
    };

    // Whether this entry is the item's latest: its time, and the log after it.
    uint32_t later = item.time > at ? item.time : 0;
    if (!later) {
        std::string unsearched;
        later = later_entry(s, group, id, at, item.time, unsearched);
        if (!unsearched.empty())
            fail(unsearched + ": without it, whether this entry is the item's latest cannot be told");
    }
    const bool latest = later == 0;
    item_update update;
    std::string how;
    if (latest) {
        update.time = at;
        if (next_due_given) {
            update.due = next_due;
            how = "next-due";
        } else if (keep_due) {
            how = "kept";
        } else {
            if (!past_range.empty()) fail(past_range);
            update = by_rule;
            how = "rule";
        }
        // Without the rule a reading still sets the count, and no more.
        if (reading && !update.schedule) {
            schedule_view counted = item.schedule;
            counted.values[1] = *reading;
            update.schedule = counted;
        }
    } else if (next_due_given) {
        update.due = next_due;
        how = "next-due";
    }

    doc.set("latest", latest).set("later_entry", later ? time_json(later) : json());
    if (!update.any()) {
        doc.set("updated", json()).set("due_moved_by", json());
        text += "not the latest entry of " + item_name + " (it was last done at " + format_time(later) +
                "): the item is left as it is, " + next_due_words(planning, item) + "\n";
        s.emit(doc, text);
        return EXIT_OK;
    }
    const std::string not_moved = write_item_update(s, group, id, update);
    if (!not_moved.empty()) fail(not_moved);
    const item_view moved = read_item(s);
    doc.set("updated", record_json(item_columns(false), item_row(moved, group.code)));
    doc.set("due_moved_by", how == "kept" || how.empty() ? json() : json(how));
    if (!latest)
        text += "not the latest entry of " + item_name + " (it was last done at " + format_time(later) + "): ";
    else if (how == "kept")
        text += "--keep-due: ";
    text += item_name + (how == "kept" ? " keeps its due: " : " is ") + next_due_words(planning, moved) + "\n";
    s.emit(doc, text);
    return EXIT_OK;
}

// log show GROUP_CODE T ITEM: the entry with that key.
int log_show(session &s, const command_arguments &args) {
    const uint32_t at = args.time("TIME", 0);
    const int32_t id = static_cast<int32_t>(args.integer("ITEM", 0));
    const group_view group = find_group(s, args.text("GROUP_CODE"));
    const size_t reports_before = s.echo().reports().size();
    const int result = s.api().log_readby_timestamp(s.handle(), group.unique, at, id);
    s.check(result, {s.reported_cause(reports_before),
                     "no entry of group " + group.code + " for item " + std::to_string(id) + " at " + format_time(at) +
                         " in " + month_table_path(at),
                     ""});
    log_view entry = read_log(s);
    entry.time = at;
    entry.item = id;
    item_names names(s);
    s.emit(entry_record(entry, group.code, names.find(group, id)),
           "group:   " + group.code + "\ntime:    " + format_time(at) + "\nitem:    " + std::to_string(id) +
               "\ntech:    " + entry.tech + "\ncomment: " + entry.comment + "\n");
    return EXIT_OK;
}

// log list [GROUP_CODE | --all-groups] [...]: entries in time order.
int log_list(session &s, const command_arguments &args) {
    log_query query;
    if (args.has("GROUP_CODE")) query.group_code = args.text("GROUP_CODE");
    query.from = args.time("--from", 0);
    query.to = args.time("--to", 0xFFFFFFFFu);
    if (query.from > query.to) throw usage_error("the first time lies after the last time");
    query.newest = args.has("--last");
    query.limit = static_cast<size_t>(args.integer(query.newest ? "--last" : "--max", 0));
    if (args.has("--item")) query.item = static_cast<int32_t>(args.integer("--item", 0));
    if (args.has("--tech")) query.tech = args.text("--tech");
    if (args.has("--grep")) query.grep = args.text("--grep");
    list_entries(s, query);
    return EXIT_OK;
}

} // namespace

const command_spec &log_command() {
    const positional_spec group_code{"GROUP_CODE",
                                     text_value("GROUP_CODE", "the group code", KESTRAVA_CODE_WIDTH, false)};
    static const command_spec command{
        "log",
        "add, show and list maintenance entries",
        {
            {"add",
             "log maintenance done on an item of the group, then move the item on: its time to the entry's, its due "
             "by its schedule's rule (or to --next-due)",
             {group_code, {"ITEM", integer_value("ITEM", "the item id", INT16_LOW, INT16_HIGH)}},
             {{"--at", time_value("T", "the time"), "when the work was done (default: now)"},
              {"--comment", text_value("TEXT", "the comment", KESTRAVA_COMMENT_WIDTH), "what was done"},
              {"--tech", text_value("MARK", "the technician mark", KESTRAVA_TECH_WIDTH), "who did it"},
              {"--reading", integer_value("N", "the reading", 0, UINT32_HIGH),
               "the counter's reading at service, {range}: recorded at the end of the comment as [reading N], and "
               "set as the count (counted schedules only)"},
              {"--next-due", time_value("T", "the next due time"), "the item's next due time, in place of its rule's"},
              {"--keep-due", flag_value(), "leave the item's due as it is (its time still becomes the entry's)"}},
             {{"--next-due", "--keep-due"}},
             {},
             false,
             log_add},
            {"show",
             "the entry of this group, time and item",
             {group_code, {"TIME", time_value("T", "the time")},
              {"ITEM", integer_value("ITEM", "the item", INT32_LOW, INT32_HIGH)}},
             {},
             {},
             {},
             false,
             log_show},
            {"list",
             "the entries from..to in time order, of one group or (without one) of every group, across every month "
             "of the range",
             {{"GROUP_CODE", group_code.value, true}},
             {{"--all-groups", flag_value(), "every group's entries (the same as giving no GROUP_CODE)"},
              {"--from", time_value("T", "the first time"), "the first time; a date alone: its first second"},
              {"--to", time_value("T", "the last time", day_part::last_second),
               "the last time; a date alone: its last second, so that the whole day is taken in"},
              {"--max", integer_value("N", "--max", 1, 1000000), "the oldest N entries"},
              {"--last", integer_value("N", "--last", 1, 1000000), "the latest N entries"},
              {"--item", integer_value("ID", "the item", INT32_LOW, INT32_HIGH), "the entries of that item"},
              {"--tech", text_value("MARK", "the technician mark", KESTRAVA_TECH_WIDTH, false),
               "the entries of that technician"},
              {"--grep", text_value("TEXT", "--grep", 0, false),
               "the entries whose comment holds TEXT (letters A-Z in either case)"}},
             {{"GROUP_CODE", "--all-groups"}, {"--max", "--last"}},
             {},
             true,
             log_list},
        },
        {"Every listing shows each entry's item with its description (\"-\" when the group has no such item).",
         "Each month's entries live in their own table, Kestrava/YYYY-MM.DBF, made from the template KV2Log.DBF on "
         "the month's first entry. An entry is filed under the month of its time in the local time (TZ) of the host "
         "that writes it, and read back by its key from the month of the reader's local time: every host of one "
         "data directory must use one TZ. A listed entry whose comment and technician cannot be read back is "
         "marked, and the listing fails (exit 1).",
         "A listing that misses entries, because a month's table is locked by another process or damaged, prints "
         "what it could read, names the files it skipped and why, and exits 1; its JSON document says "
         "\"complete\": false.",
         "log add moves the item on after the entry is written: its time becomes the entry's, and its due moves by "
         "the rule of its schedule (`kestrava help rules`): every 30 days after done gives the day 30 days after "
         "the entry's; a counter's next reading becomes the reading at service (--reading, else its count) plus "
         "its interval. --next-due T sets the due to T instead, --keep-due leaves it. An entry logged late, for a "
         "time before the item's latest entry (or its time), moves nothing but what --next-due asks. If the entry "
         "is written but the item cannot be moved on, log add says exactly that and exits 1: the entry stays."},
        {{"log add VALVES 1 --at \"2025-12-31 23:30\" --comment \"Seal replaced\" --tech JM", ""},
         {"log add VALVES 1 --at \"2026-01-20 08:00\" --comment \"Seals checked\" --tech JM", "its due moves by its rule"},
         {"log add VALVES 1 --at 2026-01-10 --comment \"Round of the 10th\" --tech JM", "logged late: moves nothing"},
         {"log add VALVES 2 --comment \"Packing replaced\" --reading 620", "a counter's reading"},
         {"log add VALVES 1 --comment \"Seals checked\" --tech JM --next-due 2026-02-15", ""},
         {"log list VALVES --from 2025-12-01 --to 2026-01-31", "the 31st included"},
         {"log list --from 2026-01-01 --grep seal --last 10", ""}},
    };
    return command;
}

} // namespace kestrava_cli
