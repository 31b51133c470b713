// Showing the summary.
#include "views/summary_views.h"

#include "listing/listing.h"
#include "site/site_rules.h"
#include "values/times.h"
#include "views/planned_items.h"
#include "views/site_compliance.h"
#include "views/site_summary.h"

namespace kestrava_cli {

// Prints the summary of a range as four sections: entries by group and month, entries by
// technician, items that came due without an entry, and compliance. The groups and planned items
// are read first, then the compliance reader walks the earlier months, and read_site_summary()
// walks the range, handing each entry to the compliance reader as it goes. The compliance counts
// are closed only when that walk has ended, and the sections are then written from the two
// results. Problems met while reading go to the listing's own check.
void show_summary(session &s, uint32_t from, uint32_t to, uint32_t at, bool show_voided) {
    listing out(s, "summary");
    entry_reader reader(s);
    summary_parts parts;
    parts.voided = show_voided;
    // One walk of the range counts the entries and gives the compliance its
    // entries of the range; the compliance walks the months before the
    // range that it looks back to first.
    const std::vector<group_view> groups = read_all_groups(s, out.check());
    const std::vector<planned_item> items = read_planned_items(s, groups, site_planning_rules().rules, out.check());
    // The reader holds references to groups and items, so both must outlive finish(); the summary
    // is given its own copy of groups.
    compliance_reader compliance(reader, groups, items, from, to, at, out.check());
    compliance.walk_before_range();
    // With show_voided set, voided entries come through here too; entry() drops them, so
    // compliance is the same either way.
    const site_summary summary = read_site_summary(
        s, reader, groups, from, to, parts, out.check(), [&](const corrected_entry &entry) { compliance.entry(entry); });
    const site_compliance site = compliance.finish();

    json months = json::array();
    for (const calendar_month &month : summary.months) months.push(month_label(month));
    out.document()
        .set("from", time_json(summary.from))
        .set("to", time_json(summary.to))
        .set("total", json(static_cast<int64_t>(summary.total)))
        .set("months", months);
    // A total of 1 reads "1 entry", while 0 and 2 read "0 entries" and "2 entries".
    out.set_note(std::to_string(summary.total) + " entr" + (summary.total == 1 ? "y" : "ies") + " from " +
                 format_time(summary.from) + " to " + format_time(summary.to) + "\n\n");

    std::vector<column> by_group = {column("group", "GROUP"),
                                    column("description", "DESCRIPTION").shown(SHOWN_AS_DATA)};
    // These columns and the cells of each row below both follow the order of summary.months, which
    // keeps the counts under their month.
    for (const calendar_month &month : summary.months)
        by_group.push_back(column(month_label(month), month_label(month), cell_type::count));
    by_group.push_back(column("total", "TOTAL", cell_type::count));
    out.begin_section({"groups", by_group, "no groups\n", ""});
    for (size_t g = 0; g < summary.groups.size(); ++g) {
        row cells = {cell::text(summary.groups[g].code), cell::text(summary.groups[g].desc)};
        size_t total = 0;
        for (size_t count : summary.counts[g]) {
            cells.push_back(cell::count(count));
            total += count;
        }
        cells.push_back(cell::count(total));
        out.add(cells);
    }

    out.begin_section({"technicians",
                       {column("tech", "TECH").when_empty("-"), column("entries", "ENTRIES", cell_type::count)},
                       "no entries\n",
                       ""});
    // An empty name becomes an empty cell, which people read as a dash; the "?" of unreadable
    // entries is shown as it is.
    for (const technician_count &t : summary.technicians)
        out.add({t.tech.empty() ? cell::empty() : cell::text(t.tech), cell::count(t.entries)});

    out.begin_section({"came_due_without_entry",
                       {column("due", "DUE", cell_type::time), column("group", "GROUP"),
                        column("id", "ITEM", cell_type::integer), column("description", "DESCRIPTION")},
                       "nothing came due without an entry\n",
                       "came due without an entry:\n"});
    for (const due_item &d : summary.missed)
        out.add({cell::time(d.item.item.due), cell::text(summary.groups[d.group].code), cell::integer(d.item.item.id),
                 cell::text(d.item.item.desc)});

    out.begin_section({"compliance", compliance_columns(), "",
                       "compliance: the occurrences due in the range, done on time (by the due time plus the grace "
                       "window), late or missed:\n"});
    for (size_t g = 0; g < summary.groups.size(); ++g)
        out.add(compliance_row(&summary.groups[g].code, site.groups[g]));
    // The null group makes this the line for the whole site, written after the groups it sums.
    out.add(compliance_row(nullptr, site.site));
    out.finish();
}

} // namespace kestrava_cli
