// Listing log entries.
#include "views/log_views.h"

#include "host/site.h"
#include "listing/listing.h"
#include "text/unicode.h"
#include "views/entries.h"
#include "values/times.h"
#include "views/record_rows.h"

#include <algorithm>
#include <deque>

namespace kestrava_cli {

namespace {

} // namespace

// Turns a corrected walk over the log into rows, either for a query over groups or for one item's
// history. The walk names an entry's group by index into the vector it was given. An entry that
// passes the filters gets its detail, from the entry itself or through entry_reader, and one whose
// detail cannot be read is added as incomplete. The correction wording here serves both listings,
// and is empty for a plain entry.
std::string correction_text(const corrected_entry &entry) {
    switch (entry.state) {
    case correction::voided: return "voided by the entry at " + format_time(entry.other);
    case correction::void_entry: return "voids the entry at " + format_time(entry.other);
    default: return "";
    }
}

void list_entries(session &s, const log_query &query) {
    const bool filtered = query.item || query.tech || query.grep;
    // The item filter is left out here: the item is in the entry itself, so it needs no detail.
    const bool needs_details = query.tech || query.grep;
    listing out(s);
    std::vector<group_view> groups;
    std::string empty;
    if (query.group_code) {
        groups.push_back(find_group(s, *query.group_code));
        out.document().set("group", groups.front().code);
        empty = "no entries of group " + groups.front().code + (filtered ? " match" : "") + "\n";
    } else {
        groups = read_all_groups(s, out.check());
        empty = std::string("no entries") + (filtered ? " match" : " in any group") + "\n";
    }
    std::vector<column> columns = entry_columns(!query.group_code);
    // Goes last, so add must push its cell last and under the same condition.
    if (query.show_voided) columns.push_back(column("correction", "CORRECTION"));
    out.begin_section({"entries", columns, empty, ""});

    entry_reader reader(s);
    item_names names(s);
    // A detail already on the entry is reused, such as one stored by the filter below; otherwise
    // it is read now.
    const auto detail_of = [&](const corrected_entry &entry) {
        return entry.detail ? *entry.detail : reader.detail(groups, entry.ref);
    };
    const auto add = [&](const corrected_entry &entry, const entry_detail &detail) {
        const entry_ref &ref = entry.ref;
        // The index holds only for the same groups vector that the walk gets.
        const group_view &group = groups[ref.group];
        row cells = entry_row(ref.time, group.code, ref.item, names.find(group, ref.item),
                              detail.read ? &detail.tech : nullptr, detail.read ? &detail.comment : nullptr);
        if (query.show_voided) cells.push_back(cell::text(correction_text(entry)));
        if (detail.read) out.add(cells);
        else out.add_incomplete(cells, detail.problem);
    };
    // Technicians and comments compared whatever their case and accents.
    const std::string tech = query.tech ? folded(*query.tech) : "";
    // The technician must match whole, while the grep text is looked for within the comment. With
    // both given, both must hold.
    const auto keeps = [&](const entry_detail &detail) {
        return !detail.read || ((!query.tech || folded(detail.tech) == tech) &&
                                (!query.grep || holds_folded(detail.comment, *query.grep)));
    };

    // The newest few wait in a ring until the walk ends; their details are
    // read again as they are shown.
    std::deque<corrected_entry> newest;
    size_t shown = 0;
    corrected_walk walk(reader, groups, query.from, query.to, query.show_voided);
    for (corrected_entry entry; walk.next(entry);) {
        // Comes before any detail is asked for, so that entries of other items cost no read here.
        if (query.item && entry.ref.item != *query.item) continue;
        if (needs_details) {
            entry.detail = detail_of(entry);
            if (!keeps(*entry.detail)) continue;
        }
        if (query.newest) {
            newest.push_back(entry);
            // With a limit of 3, the fourth match pushes out the first, so the ring ends with the
            // last three in walk order.
            if (newest.size() > query.limit) newest.pop_front();
            continue;
        }
        add(entry, detail_of(entry));
        // A limit of 0 ends the test before shown is counted, so the walk runs to its end; with a
        // limit of 2 the second row stops it.
        if (query.limit && ++shown == query.limit) break;
    }
    for (const corrected_entry &entry : newest) add(entry, detail_of(entry));
    out.finish();
}

void list_item_history(session &s, const std::string &group_code, int32_t item, uint32_t from, uint32_t to) {
    listing out(s);
    std::vector<group_view> groups = {find_group(s, group_code)};
    find_item(s, groups.front(), item);
    out.document().set("group", groups.front().code).set("item", item);
    out.begin_section({"entries",
                       {column("time", "TIME", cell_type::time), column("state", "STATE"),
                        column("tech", "TECH"), column("comment", "COMMENT").when_unread("? (not read)"),
                        column("correction", "CORRECTION")},
                       "no entries of item " + std::to_string(item) + " of group " + groups.front().code + "\n",
                       ""});
    entry_reader reader(s);
    // True asks for voided entries and voids too, which the state column tells apart.
    corrected_walk walk(reader, groups, from, to, true);
    for (corrected_entry entry; walk.next(entry);) {
        if (entry.ref.item != item) continue;
        const entry_detail detail = entry.detail ? *entry.detail : reader.detail(groups, entry.ref);
        const char *state = entry.state == correction::voided ? "voided"
                            : entry.state == correction::void_entry ? "void"
                                                                     : "entry";
        // Cells follow the five columns above in order; time, state and correction come from the
        // walk and stay filled when the detail is unread.
        const row cells = {cell::time(entry.ref.time), cell::text(state),
                           detail.read ? cell::text(detail.tech) : cell::unread(),
                           detail.read ? cell::text(detail.comment) : cell::unread(),
                           cell::text(correction_text(entry))};
        if (detail.read) out.add(cells);
        else out.add_incomplete(cells, detail.problem);
    }
    out.finish();
}

} // namespace kestrava_cli
