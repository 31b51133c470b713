// Listing the groups.
#include "views/group_views.h"

#include "host/site.h"
#include "listing/listing.h"
#include "views/record_rows.h"

namespace kestrava_cli {

// Adds a row per group in the order list_site_groups gives them; a group that failed to read keeps
// its place, marked incomplete with its problem.
void list_groups(session &s) {
    listing out(s, section{"groups", group_columns(), "no groups\n", ""});
    for (const site_group &found : list_site_groups(s)) {
        if (found.read) out.add(group_row(found.group));
        else out.add_incomplete(unread_group_row(found.unique), found.problem);
    }
    out.finish();
}

} // namespace kestrava_cli
