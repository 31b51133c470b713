// Listing log entries.
#include "views/log_views.h"

#include "host/site.h"
#include "listing/listing.h"
#include "text/unicode.h"
#include "views/entries.h"
#include "views/record_rows.h"

#include <algorithm>
#include <deque>

namespace kestrava_cli {

namespace {

} // namespace

void list_entries(session &s, const log_query &query) {
    const bool filtered = query.item || query.tech || query.grep;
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
    out.begin_section({"entries", entry_columns(!query.group_code), empty, ""});

    entry_reader reader(s);
    item_names names(s);
    const auto add = [&](const entry_ref &ref, const entry_detail &detail) {
        const group_view &group = groups[ref.group];
        const row cells = entry_row(ref.time, group.code, ref.item, names.find(group, ref.item),
                                    detail.read ? &detail.tech : nullptr, detail.read ? &detail.comment : nullptr);
        if (detail.read) out.add(cells);
        else out.add_incomplete(cells, detail.problem);
    };
    // Technicians and comments compared whatever their case and accents.
    const std::string tech = query.tech ? folded(*query.tech) : "";
    const auto keeps = [&](const entry_detail &detail) {
        return !detail.read || ((!query.tech || folded(detail.tech) == tech) &&
                                (!query.grep || holds_folded(detail.comment, *query.grep)));
    };

    // The newest few wait in a ring until the walk ends; their details are
    // read again as they are shown.
    std::deque<entry_ref> newest;
    size_t shown = 0;
    entry_walk walk(reader, groups, query.from, query.to);
    for (entry_ref ref; walk.next(ref);) {
        if (query.item && ref.item != *query.item) continue;
        entry_detail detail;
        if (needs_details) {
            detail = reader.detail(groups, ref);
            if (!keeps(detail)) continue;
        }
        if (query.newest) {
            newest.push_back(ref);
            if (newest.size() > query.limit) newest.pop_front();
            continue;
        }
        add(ref, needs_details ? detail : reader.detail(groups, ref));
        if (query.limit && ++shown == query.limit) break;
    }
    for (const entry_ref &ref : newest) add(ref, reader.detail(groups, ref));
    out.finish();
}

} // namespace kestrava_cli
