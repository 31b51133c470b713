// kestrava worklist: the printable list of the overdue and coming work, to
// hand a technician.
#include "command_line/arguments.h"
#include "commands/command_table.h"
#include "formats/output_file.h"
#include "host/data_directory.h"
#include "host/partial_answer.h"
#include "host/site.h"
#include "report/worklist_page.h"
#include "site/site_rules.h"
#include "values/errors.h"
#include "values/times.h"
#include "views/corrected_walk.h"
#include "views/entries.h"
#include "views/planned_items.h"

#include <ctime>

namespace kestrava_cli {

namespace {

// worklist [GROUP_CODE] [--within DAYS] [--tech MARK] [--at T] [--history MONTHS] [-o FILE].
int run_worklist(session &s, const command_arguments &args) {
    worklist_contents c;
    c.generated = static_cast<uint32_t>(std::time(nullptr));
    // Without --at, the clock reading already taken for the generation time is reused, so both
    // times on the page are the same second.
    c.at = args.time("--at", c.generated);
    c.within_days = args.integer("--within", 7);
    c.tech = args.text("--tech");
    const int history = static_cast<int>(args.integer("--history", 12));
    const std::string &output = args.text("--output");
    // The page and the JSON document would both need standard output here, so this is settled
    // before any group is read.
    if (output.empty() && s.options().format == output_format::json)
        throw usage_error("worklist --json needs -o FILE: the page goes to the file, the JSON document to standard "
                          "output");
    // Checked ahead of the reading, so a file that may not be replaced is refused before the work
    // of building the list.
    if (!output.empty()) check_output_file(output, WORKLIST_GENERATOR_MARK, "a work list");

    // Collects what could not be read while the rest goes on; its findings end up on the page, in
    // the JSON document and in the final finish().
    answer_check check(s, "work list");
    std::vector<group_view> groups;
    // A single named group still goes into a vector, because items refer to their group by its
    // index in groups.
    if (args.has("GROUP_CODE")) groups.push_back(find_group(s, args.text("GROUP_CODE")));
    else groups = read_all_groups(s, check);
    const site_planning planning = site_planning_rules();
    const std::vector<planned_item> items = read_planned_items(s, groups, planning.rules, check);
    local_days days;
    // The end of the range must be known before due_work_of runs, and the same days object goes to
    // both calls.
    c.until = due_work_until(c.at, c.within_days, days);
    const std::vector<due_work> work = due_work_of(items, {c.at, c.until, 0}, days);
    c.counts = count_due_work(work);

    // The last entry of each, from the months searched.
    std::vector<due_item> due;
    // One element for each element of work, in the same order, which is what lets the loop below
    // pair last[i] with work[i].
    for (const due_work &w : work) due.push_back({w.item->group, w.item->item});
    entry_reader reader(s);
    latest_entries latest;
    // With --history 0 nothing is searched and latest stays empty, but last_entries_of is still
    // called because last is indexed for each row.
    if (history > 0) {
        // The month of T counts as one of the months: with T in June 2024 and 12 months, going
        // back 11 gives the first second of July 2023. With 1 month, the search starts at the
        // first of T's own month.
        const uint32_t from = month_first_second(month_after(month_of(c.at), -(history - 1)));
        // The walk ends at T, so an entry logged after the moment asked about does not show up as
        // an item's last one.
        corrected_walk walk(reader, groups, from, c.at, false);
        for (corrected_entry entry; walk.next(entry);) note_latest(latest, entry.ref);
    }
    const std::vector<last_entry> last = last_entries_of(reader, groups, due, latest);

    // Grouped by group, in the groups' order; within each, as due.
    std::vector<std::vector<worklist_row>> by_group(groups.size());
    for (size_t i = 0; i < work.size(); ++i) {
        const due_work &w = work[i];
        worklist_row row;
        row.item = w.item->item.item;
        row.by_time = w.by_time;
        row.counter = w.item->rule.is_counter();
        row.standing = w.standing;
        // An item may be due by its time and by its counter at once; then both wordings are shown,
        // the time's first, parted by a semicolon. Otherwise only the one that applies is taken.
        row.status = w.by_time && w.by_counter ? w.time.status + "; " + w.counter.status
                                               : w.by_time ? w.time.status : w.counter.status;
        row.last = last[i];
        // An entry that was found but whose comment and technician could not be read keeps its
        // row, and the problem is noted. An item with no entry found is not a problem. This has to
        // happen before missing_parts() is taken.
        if (last[i].found && !last[i].detail.read) check.add_row_problem(last[i].detail.problem);
        by_group[w.item->group].push_back(std::move(row));
    }
    // Groups without due work get no heading. The rows are moved out, so by_group must not be read
    // after this loop.
    for (size_t g = 0; g < groups.size(); ++g)
        if (!by_group[g].empty()) c.groups.push_back({groups[g].code, groups[g].desc, std::move(by_group[g])});
    c.data_directory = data_directory_shown();
    // Taken once the groups, items and entries have been read, and before rendering, so the page
    // can name the gaps from all of them.
    c.missing = check.missing_parts();

    const std::string page = render_worklist_page(c);
    // For example "2 overdue, 1 due today, 4 due in the next 7 days"; used only in the message for
    // a written file.
    const std::string counts = std::to_string(c.counts.overdue) + " overdue, " + std::to_string(c.counts.due_today) +
                               " due today, " + std::to_string(c.counts.coming) + " due in the next " +
                               std::to_string(c.within_days) + " days";
    if (output.empty()) {
        // The document is left blank because JSON output without a file was refused at the start.
        s.emit(json(), page);
    } else {
        // Written beside its path, and renamed over it when whole.
        staged_file file(output, true);
        std::fwrite(page.data(), 1, page.size(), file.stream());
        // The commit comes before the message, so the command reports the file as written only
        // after the rename step has returned.
        file.commit();
        // The "due" member carries the coming count alone; work overdue or due today is in its own
        // members and must be added for a total.
        json doc = json::object()
                       .set("written", output)
                       .set("at", time_json(c.at))
                       .set("until", time_json(c.until))
                       .set("overdue", json(static_cast<int64_t>(c.counts.overdue)))
                       .set("due_today", json(static_cast<int64_t>(c.counts.due_today)))
                       .set("due", json(static_cast<int64_t>(c.counts.coming)));
        check.describe(doc);
        s.emit(doc, "wrote the work list (" + counts + ") to " + output + "\n");
    }
    // Called after the output is out, so an incomplete list is still delivered. EXIT_OK is reached
    // only when this call returns.
    check.finish();
    return EXIT_OK;
}

} // namespace

// The spec is built on the first call and lives until the program ends, so the returned reference
// stays valid. The defaults 7 and 12 in the help texts are applied in run_worklist, so a change
// must be made in both places.
const command_spec &worklist_command() {
    static const command_spec command{
        "worklist",
        "the printable list of the overdue and coming work, to hand a technician",
        {{"",
          "",
          {{"GROUP_CODE", text_value("GROUP_CODE", "the group code", KESTRAVA_CODE_WIDTH, false), true}},
          {{"--within", integer_value("DAYS", "the days of --within", 0, 36500),
            "take in what comes due in these days after T, {range} (default 7)"},
           {"--tech", text_value("MARK", "the technician mark", KESTRAVA_TECH_WIDTH, false),
            "make the list out to this technician: the page names them and prints the mark in each row"},
           {"--at", time_value("T", "the time"), "the moment the work stands at (default: now)"},
           {"--history", integer_value("MONTHS", "--history", 0, 1200),
            "the months searched for each item's last entry, T's and those before it: {range} (default 12)"},
           {"--output", output_path_value("FILE", "the work list's file"), "write the page into FILE", "-o"}},
          {},
          {},
          false,
          run_worklist}},
        {"Writes one self-contained HTML page laid out for A4 paper (inline CSS, no script, nothing fetched): the "
         "work overdue at T, due today and due within DAYS, as `kestrava due` lists it, grouped by group, one row "
         "an item with its due time, how it stands, its schedule in words and its last entry, and blank boxes to "
         "tick, sign, write a counter's reading (counters only) and a note. The headline counts what is overdue, "
         "due today and coming. Every text is escaped.",
         "The page goes to standard output, or with -o FILE into FILE, which is replaced only when it is a page an "
         "earlier work list wrote (any other file is refused and left alone). With --json, -o is required and the "
         "document names the file and the counts. A list that could not read everything says so at its top, is "
         "written all the same, and the command exits 1."},
        {{"worklist -o worklist.html", ""}, {"worklist PUMPS --within 14 --tech JM -o pumps.html", ""}},
    };
    return command;
}

} // namespace kestrava_cli
