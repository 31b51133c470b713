// The whole site as the views read it through the library: every group in
// description order, each group's items in their order with their place in
// it, and items' descriptions looked up by id.
#pragma once

#include "host/partial_answer.h"
#include "host/records.h"
#include "host/session.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrava_cli {

// A group as the listing of groups found it.
struct site_group {
    int32_t unique = 0;
    bool read = false;   // false when the group could not be read by its unique number
    std::string problem; // why, when it could not
    group_view group;
};

// Every group, in the order people expect of descriptions (whatever their
// case and accents, text/unicode.h), not in the library's (their bytes'). A
// group that cannot be read is kept with its problem, for a listing that
// marks it, after the others.
std::vector<site_group> list_site_groups(session &s);

// The groups read whole, with each problem of the others added to check.
std::vector<group_view> read_all_groups(session &s, answer_check &check);

// Reads group into the handle, for the library's calls that work on the
// handle's group (its items, its log). Throws command_failure when the
// group can no longer be read.
void select_group(session &s, const group_view &group);

// An item of a group as the listing of its items found it.
struct site_item {
    int32_t unique = 0;
    size_t position = 0; // its place in the group's order, 0 first, disabled items counted
    bool read = false;   // false when the item could not be read by its unique number
    std::string problem; // why, when it could not
    item_view item;
};

// The items of group in their order, disabled ones included, each read by
// its unique number. The library gives back an item's order but not its
// order value: position is its place in that order.
std::vector<site_item> list_site_items(session &s, const group_view &group);

// The items of group read whole, with each problem of the others added to
// check.
std::vector<site_item> read_group_items(session &s, const group_view &group, answer_check &check);

// Item descriptions by group and id, each looked up once.
class item_names {
public:
    explicit item_names(session &s) : session_(s) {}
    // The description of item id of group; nothing when the group has no
    // such item (an entry's item is a 32-bit value of the host's, and an
    // item id a 16-bit one).
    const std::optional<std::string> &find(const group_view &group, int32_t id);

private:
    session &session_;
    std::map<std::pair<int32_t, int32_t>, std::optional<std::string>> known_;
};

} // namespace kestrava_cli
