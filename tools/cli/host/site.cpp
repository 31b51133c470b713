// Reading the site's groups and items through the library.
#include "host/site.h"

#include "text/unicode.h"
#include "values/errors.h"
#include "values/integers.h"

#include <algorithm>

namespace kestrava_cli {

namespace {

// Every group in the library's description order.
std::vector<site_group> list_groups_as_stored(session &s) {
    std::vector<site_group> groups;
    // The numbers are gathered once, before the first read. Each read goes through the session's
    // one handle, so the loop does not rely on what the handle held before.
    for (int32_t unique : list_group_uniques(s)) {
        site_group found;
        found.unique = unique;
        const int result = s.api().group_readby_unique(s.handle(), unique);
        // Any result but OK leaves group at its defaults and keeps the entry in the list, so one
        // unreadable record does not end the listing.
        found.read = result == KESTRAVA_RESULT_OK;
        if (found.read) found.group = read_group(s);
        else
            found.problem = "the group with unique number " + std::to_string(unique) +
                            " could not be read: " + result_name(result);
        groups.push_back(std::move(found));
    }
    return groups;
}

} // namespace

std::vector<site_group> list_site_groups(session &s) {
    std::vector<site_group> groups = list_groups_as_stored(s);
    // In the order people expect of descriptions (the library's is their
    // bytes'); groups that could not be read come last.
    std::vector<std::pair<std::string, size_t>> keys;
    for (size_t i = 0; i < groups.size(); ++i) keys.emplace_back(folded(groups[i].group.desc), i);
    // Read groups go first, then the folded text decides, then the bytes as stored: where "École"
    // and "ecole" fold alike, "ecole" comes first, its first byte 0x65 being below 0xC3 in UTF-8.
    // Unread groups compare equal, so the stable sort leaves them in the library's order.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) {
        const site_group &x = groups[a.second], &y = groups[b.second];
        if (x.read != y.read) return x.read;
        return a.first != b.first ? a.first < b.first : x.group.desc < y.group.desc;
    });
    std::vector<site_group> ordered;
    ordered.reserve(groups.size());
    // The comparison looks into groups, so moving out of it has to wait until the sort is over.
    // Each index occurs once in keys, so no group is moved twice.
    for (const auto &key : keys) ordered.push_back(std::move(groups[key.second]));
    return ordered;
}


std::vector<group_view> read_all_groups(session &s, answer_check &check) {
    std::vector<group_view> groups;
    for (site_group &found : list_site_groups(s)) {
        if (found.read) groups.push_back(std::move(found.group));
        else check.add_problem(found.problem);
    }
    return groups;
}

void select_group(session &s, const group_view &group) {
    s.check(s.api().group_readby_unique(s.handle(), group.unique),
            {"", "the group " + group.code + " could no longer be read", ""});
}

std::vector<site_item> list_site_items(session &s, const group_view &group) {
    // list_item_uniques is given no group and works on the one the handle holds, so the selection
    // must come first.
    select_group(s, group);
    std::vector<site_item> items;
    for (int32_t unique : list_item_uniques(s, true)) {
        site_item found;
        found.unique = unique;
        // Unread items are pushed too and so keep their place: with the second of three
        // unreadable, the third still has position 2, also in read_group_items, which drops the
        // second.
        found.position = items.size();
        const int result = s.api().item_readby_unique(s.handle(), unique);
        found.read = result == KESTRAVA_RESULT_OK;
        if (found.read) {
            found.item = read_item(s);
            found.item.unique = unique;
        } else {
            found.problem = "the item with unique number " + std::to_string(unique) + " of group " + group.code +
                            " could not be read: " + result_name(result);
        }
        items.push_back(std::move(found));
    }
    return items;
}

std::vector<site_item> read_group_items(session &s, const group_view &group, answer_check &check) {
    std::vector<site_item> items;
    for (site_item &found : list_site_items(s, group)) {
        if (found.read) items.push_back(std::move(found));
        else check.add_problem(found.problem);
    }
    return items;
}

// A miss is remembered like a hit, so a repeated id costs no second read. A first lookup may read
// through the session's handle, so callers should not count on the record held there. Id 65537 has
// the low 16 bits of 1 and would find item 1; the range test makes it nothing instead. The
// reference points into a std::map, where later insertions do not move it.
const std::optional<std::string> &item_names::find(const group_view &group, int32_t id) {
    const auto key = std::make_pair(group.unique, id);
    auto known = known_.find(key);
    if (known != known_.end()) return known->second;
    std::optional<std::string> desc;
    // The library reads by the id's low 16 bits: only a 16-bit id names an item.
    if (id >= INT16_LOW && id <= INT16_HIGH &&
        session_.api().item_readby_id(session_.handle(), group.unique, id) == KESTRAVA_RESULT_OK)
        desc = read_item(session_).desc;
    return known_.emplace(key, std::move(desc)).first->second;
}

} // namespace kestrava_cli
