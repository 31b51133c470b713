// Reading the site's groups and items through the library.
#include "host/site.h"

#include "values/integers.h"
#include "values/errors.h"

namespace kestrava_cli {

std::vector<site_group> list_site_groups(session &s) {
    std::vector<site_group> groups;
    for (int32_t unique : list_group_uniques(s)) {
        site_group found;
        found.unique = unique;
        const int result = s.api().group_readby_unique(s.handle(), unique);
        found.read = result == KESTRAVA_RESULT_OK;
        if (found.read) found.group = read_group(s);
        else
            found.problem = "the group with unique number " + std::to_string(unique) +
                            " could not be read: " + result_name(result);
        groups.push_back(std::move(found));
    }
    return groups;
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
    select_group(s, group);
    std::vector<site_item> items;
    for (int32_t unique : list_item_uniques(s, true)) {
        site_item found;
        found.unique = unique;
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
