// Listing what is due.
#include "views/due_views.h"

#include "host/site.h"
#include "listing/listing.h"
#include "planning/due_work.h"
#include "site/site_rules.h"
#include "values/times.h"
#include "views/due_items.h"
#include "views/corrected_walk.h"
#include "views/entries.h"
#include "views/planned_items.h"
#include "views/record_rows.h"

#include <algorithm>

namespace kestrava_cli {

namespace {

// Lists the items that are due by time or by counter, each with the last entry logged for it. The
// due work is worked out and counted first, since the headline above the rows needs the counts;
// then only the groups with something due are walked for entries, and the rows are written in the
// order of the due work. The columns here and the cells that list_due builds are matched by
// position, so a change to one needs the same change to the other.
std::vector<column> due_columns() {
    std::vector<column> columns = {column("due", "DUE", cell_type::time).when_empty("-"),
                                   column("status_shown", "STATUS").shown(SHOWN_TO_PEOPLE),
                                   column("status", "STATUS").shown(SHOWN_AS_DATA),
                                   column("overdue", "OVERDUE", cell_type::duration).shown(SHOWN_AS_DATA),
                                   column("over_count", "OVER", cell_type::integer).shown(SHOWN_AS_DATA),
                                   column("group", "GROUP"),
                                   column("id", "ITEM", cell_type::integer),
                                   column("description", "DESCRIPTION")};
    for (column &c : schedule_columns()) columns.push_back(std::move(c));
    columns.push_back(column("last_entry", "LAST ENTRY", cell_type::time).when_empty("-"));
    columns.push_back(column("last_tech", "TECH"));
    columns.push_back(column("last_comment", "COMMENT").when_unread("? (not read)"));
    return columns;
}

// What people read of how an item stands: its due time's standing, its
// counter's, or both.
std::string status_shown(const due_work &w) {
    // Expects at least one of by_time and by_counter: with neither set, the counter's status is
    // returned as it stands.
    if (w.by_time && w.by_counter) return w.time.status + "; " + w.counter.status;
    return w.by_time ? w.time.status : w.counter.status;
}

} // namespace

void list_due(session &s, const due_query &query) {
    const uint32_t at = query.at;
    const int history = query.history_months;
    local_days days;
    const uint32_t until = due_work_until(at, query.within_days, days);
    // The month of at counts as the first, so 12 months from a moment in March start eleven months
    // back, on 1 April of the year before. With 0 the value goes unused.
    const uint32_t history_from = month_first_second(month_after(month_of(at), -(history > 0 ? history - 1 : 0)));

    listing out(s);
    std::vector<group_view> groups;
    if (query.group_code) groups.push_back(find_group(s, *query.group_code));
    else groups = read_all_groups(s, out.check());
    const site_planning planning = site_planning_rules();
    const std::vector<planned_item> items = read_planned_items(s, groups, planning.rules, out.check());
    const std::vector<due_work> due = due_work_of(items, {at, until, query.within_count}, days);
    const due_counts counts = count_due_work(due);

    json &doc = out.document();
    if (query.group_code) doc.set("group", groups.front().code);
    doc.set("at", time_json(at)).set("within_days", json(query.within_days)).set("until", time_json(until));
    doc.set("within_count", json(query.within_count));
    doc.set("counts", json::object()
                          .set("overdue", json(static_cast<int64_t>(counts.overdue)))
                          .set("due_today", json(static_cast<int64_t>(counts.due_today)))
                          .set("due", json(static_cast<int64_t>(counts.coming))));
    // The bounds are given only when a search is made; with no history the months stand alone.
    json looked = json::object().set("months", history);
    if (history > 0) looked.set("from", time_json(history_from)).set("to", time_json(at));
    doc.set("history", looked);
    const std::string scope = query.group_code ? " in group " + groups.front().code : "";
    const std::string counters =
        query.within_count > 0 ? ", counters within " + std::to_string(query.within_count) + " of their next reading"
                               : "";
    const std::string note =
        due_headline(counts, query.within_days) + scope + "\n" + "due by " + format_time(until) + " (" +
        std::to_string(query.within_days) + " days from " + format_time(at) + ")" + counters +
        "; last entries looked for " +
        (history > 0 ? "from " + format_time(history_from) + " (" + std::to_string(history) + " month" +
                           (history == 1 ? "" : "s") + ")"
                     : "nowhere (--history 0)") +
        "\n";
    out.begin_section({"items", due_columns(), "nothing is due" + scope + " by " + format_time(until) + "\n", note});

    // The last entries, searched in the groups that have something due.
    std::vector<group_view> due_groups;
    // Maps an index in groups to one in due_groups. groups.size() marks a group not taken yet, as
    // no index in due_groups can reach it. Due items of groups 3, 1, 3 give due_groups {3, 1} and
    // the new indexes 0, 1, 0.
    std::vector<size_t> due_group_of(groups.size(), groups.size());
    std::vector<due_item> in_due_groups;
    for (const due_work &d : due) {
        const size_t g = d.item->group;
        if (due_group_of[g] == groups.size()) {
            due_group_of[g] = due_groups.size();
            due_groups.push_back(groups[g]);
        }
        // One element for each due work, in the same order, so that last[i] below belongs to
        // due[i].
        in_due_groups.push_back({due_group_of[g], d.item->item});
    }
    // The walk and the later reads share this reader, so a month whose keyed read posted a report
    // during the walk is not tried again for the last entries.
    entry_reader reader(s);
    latest_entries latest;
    if (history > 0) {
        // The walk keeps references to reader and due_groups, so due_groups must be filled by now
        // and stay unchanged. Ending at at keeps later entries out.
        corrected_walk walk(reader, due_groups, history_from, at, query.show_voided);
        // entry.ref.group is an index in due_groups, the same numbering as in in_due_groups;
        // indexes of groups would match the wrong items.
        for (corrected_entry entry; walk.next(entry);) note_latest(latest, entry.ref);
    }
    // Without a history latest is empty, so every entry stays not found and nothing is read.
    const std::vector<last_entry> last = last_entries_of(reader, due_groups, in_due_groups, latest);

    for (size_t i = 0; i < due.size(); ++i) {
        const due_work &w = due[i];
        const group_view &group = groups[w.item->group];
        const item_view &item = w.item->item.item;
        const last_entry &entry = last[i];
        const bool unread = entry.found && !entry.detail.read;
        // Both STATUS columns get a cell, though each is shown in one kind of output only; leaving
        // one out would shift the rest. The overdue time is signed: at 1000 with a deadline of
        // 1600 gives -600, where unsigned arithmetic would wrap.
        row cells = {w.by_time ? cell::time(item.due) : cell::empty(),
                     cell::text(status_shown(w)),
                     cell::text(due_class_name(w.standing)),
                     w.by_time ? cell::duration(int64_t(at) - int64_t(w.time.deadline)) : cell::empty(),
                     w.by_counter ? cell::integer(w.counter.over) : cell::empty(),
                     cell::text(group.code),
                     cell::integer(item.id),
                     cell::text(item.desc)};
        // Must follow the eight fixed cells and come before the last entry's three, as in
        // due_columns.
        add_schedule_cells(cells, item.schedule);
        cells.push_back(entry.found ? cell::time(entry.ref.time) : cell::empty());
        // An empty cell means that no entry was found; an unread one means that there is an entry
        // but its text could not be read.
        cells.push_back(!entry.found ? cell::empty() : unread ? cell::unread() : cell::text(entry.detail.tech));
        cells.push_back(!entry.found ? cell::empty() : unread ? cell::unread() : cell::text(entry.detail.comment));
        // The row is still listed, with the entry's time, and the problem goes along with it.
        if (unread) out.add_incomplete(cells, entry.detail.problem);
        else out.add(cells);
    }
    out.finish();
}

} // namespace kestrava_cli
