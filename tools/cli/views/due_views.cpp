// Listing what is due.
#include "views/due_views.h"

#include "host/site.h"
#include "listing/listing.h"
#include "values/times.h"
#include "views/due_items.h"
#include "views/corrected_walk.h"
#include "views/entries.h"
#include "views/record_rows.h"

#include <algorithm>

namespace kestrava_cli {

namespace {

constexpr int64_t DAY_SECONDS = 86400;

std::vector<column> due_columns() {
    std::vector<column> columns = {column("due", "DUE", cell_type::time),
                                   column("status_shown", "STATUS").shown(SHOWN_TO_PEOPLE),
                                   column("status", "STATUS").shown(SHOWN_AS_DATA),
                                   column("overdue", "OVERDUE", cell_type::duration).shown(SHOWN_AS_DATA),
                                   column("group", "GROUP"),
                                   column("id", "ITEM", cell_type::integer),
                                   column("description", "DESCRIPTION")};
    for (column &c : schedule_columns()) columns.push_back(std::move(c));
    columns.push_back(column("last_entry", "LAST ENTRY", cell_type::time).when_empty("-"));
    columns.push_back(column("last_tech", "TECH"));
    columns.push_back(column("last_comment", "COMMENT").when_unread("? (not read)"));
    return columns;
}

} // namespace

void list_due(session &s, const due_query &query) {
    const uint32_t at = query.at;
    const int history = query.history_months;
    const uint32_t until = static_cast<uint32_t>(std::min<int64_t>(at + query.within_days * DAY_SECONDS, 0xFFFFFFFFLL));
    const uint32_t history_from = month_first_second(month_after(month_of(at), -(history > 0 ? history - 1 : 0)));

    listing out(s);
    std::vector<group_view> groups;
    if (query.group_code) groups.push_back(find_group(s, *query.group_code));
    else groups = read_all_groups(s, out.check());
    json &doc = out.document();
    if (query.group_code) doc.set("group", groups.front().code);
    doc.set("at", time_json(at)).set("within_days", json(query.within_days)).set("until", time_json(until));
    json looked = json::object().set("months", history);
    if (history > 0) looked.set("from", time_json(history_from)).set("to", time_json(at));
    doc.set("history", looked);
    const std::string scope = query.group_code ? " in group " + groups.front().code : "";
    const std::string note =
        "due by " + format_time(until) + " (" + std::to_string(query.within_days) + " days from " + format_time(at) +
        ")" + scope + "; last entries looked for " +
        (history > 0 ? "from " + format_time(history_from) + " (" + std::to_string(history) + " month" +
                           (history == 1 ? "" : "s") + ")"
                     : "nowhere (--history 0)") +
        "\n";
    out.begin_section({"items", due_columns(), "nothing is due" + scope + " by " + format_time(until) + "\n", note});

    const std::vector<due_item> due = read_due_items(s, groups, 1, until, out.check());
    // The last entries, searched in the groups that have something due.
    std::vector<group_view> due_groups;
    std::vector<size_t> due_group_of(groups.size(), groups.size());
    for (const due_item &d : due)
        if (due_group_of[d.group] == groups.size()) {
            due_group_of[d.group] = due_groups.size();
            due_groups.push_back(groups[d.group]);
        }
    std::vector<due_item> in_due_groups = due;
    for (due_item &d : in_due_groups) d.group = due_group_of[d.group];
    entry_reader reader(s);
    latest_entries latest;
    if (history > 0) {
        corrected_walk walk(reader, due_groups, history_from, at, query.show_voided);
        for (corrected_entry entry; walk.next(entry);) note_latest(latest, entry.ref);
    }
    const std::vector<last_entry> last = last_entries_of(reader, due_groups, in_due_groups, latest);

    for (size_t i = 0; i < due.size(); ++i) {
        const group_view &group = groups[due[i].group];
        const item_view &item = due[i].item.item;
        const last_entry &entry = last[i];
        const bool unread = entry.found && !entry.detail.read;
        row cells = {cell::time(item.due),
                     cell::text(due_status(item.due, at)),
                     cell::text(item.due <= at ? "overdue" : "due"),
                     cell::duration(int64_t(at) - int64_t(item.due)),
                     cell::text(group.code),
                     cell::integer(item.id),
                     cell::text(item.desc)};
        add_schedule_cells(cells, item.schedule);
        cells.push_back(entry.found ? cell::time(entry.ref.time) : cell::empty());
        cells.push_back(!entry.found ? cell::empty() : unread ? cell::unread() : cell::text(entry.detail.tech));
        cells.push_back(!entry.found ? cell::empty() : unread ? cell::unread() : cell::text(entry.detail.comment));
        if (unread) out.add_incomplete(cells, entry.detail.problem);
        else out.add(cells);
    }
    out.finish();
}

} // namespace kestrava_cli
