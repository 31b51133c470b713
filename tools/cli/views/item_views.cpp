// Listing the items.
#include "views/item_views.h"

#include "host/site.h"
#include "listing/listing.h"
#include "views/record_rows.h"

namespace kestrava_cli {

// Resolves the groups first, one by code or those that read_all_groups returns, then walks their
// items group by group, adding rows as it goes.
void list_items(session &s, const std::optional<std::string> &group_code, bool all) {
    const std::string in_use = all ? "" : " in use";
    listing out(s);
    std::vector<group_view> groups;
    std::string empty;
    if (group_code) {
        groups.push_back(find_group(s, *group_code));
        out.document().set("group", groups.front().code);
        empty = "no items" + in_use + " in group " + groups.front().code + "\n";
    } else {
        groups = read_all_groups(s, out.check());
        empty = "no items" + in_use + " in any group\n";
    }
    // Waits until the groups are known, as the empty message names the code found.
    out.begin_section({"items", item_columns(!group_code), empty, ""});
    for (const group_view &group : groups)
        for (const site_item &found : list_site_items(s, group)) {
            // Tested before the disabled flag, which an unread item cannot vouch for: it is listed
            // even without all.
            if (!found.read) {
                out.add_incomplete(unread_item_row(group.code, found.unique, found.position), found.problem);
                continue;
            }
            if (found.item.disabled && !all) continue;
            out.add(item_row(found.item, group.code, found.position));
        }
    out.finish();
}

} // namespace kestrava_cli
