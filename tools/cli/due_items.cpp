// Finding what is due and when it was last done.
#include "due_items.h"

#include "times.h"

#include <algorithm>
#include <map>

namespace kestrava_cli {

std::vector<due_item> read_due_items(session &s, const std::vector<group_view> &groups, uint32_t from,
                                     uint32_t until, answer_check &check) {
    std::vector<due_item> due;
    for (size_t g = 0; g < groups.size(); ++g)
        for (site_item &found : read_group_items(s, groups[g], check)) {
            const item_view &item = found.item;
            // The test for 0 stands apart from the range, so items without a due time stay out
            // even when from is 0.
            if (item.disabled || item.due == 0 || item.due < from || item.due > until) continue;
            due.push_back({g, std::move(found)});
        }
    // Equal due times fall back to the order of groups, then the place in the group, which keeps
    // the listing steady between runs.
    std::stable_sort(due.begin(), due.end(), [](const due_item &a, const due_item &b) {
        if (a.item.item.due != b.item.item.due) return a.item.item.due < b.item.item.due;
        if (a.group != b.group) return a.group < b.group;
        return a.item.position < b.item.position;
    });
    return due;
}

std::string due_status(uint32_t due, uint32_t at) {
    // Comparing first keeps each unsigned subtraction from wrapping: 273600 seconds late is 3 days
    // and 4 hours.
    if (due < at) return "overdue " + describe_duration(at - due);
    if (due == at) return "due now";
    return "due in " + describe_duration(due - at);
}

std::vector<last_entry> find_last_entries(entry_reader &reader, const std::vector<group_view> &groups,
                                          const std::vector<due_item> &items, const std::vector<entry_ref> &refs) {
    // The refs are in time order: the last one seen of an item is its latest.
    std::map<std::pair<size_t, int32_t>, size_t> latest;
    // The key pairs group and id because ids repeat between groups. The group numbers in refs and
    // items must both index the groups passed in.
    for (size_t i = 0; i < refs.size(); ++i) latest[{refs[i].group, refs[i].item}] = i;
    std::vector<last_entry> last(items.size());
    std::vector<entry_ref> wanted;
    // Remembers which item each wanted entry belongs to: if only items 0 and 2 have entries, this
    // holds 0 and 2, and details[1] goes to last[2].
    std::vector<size_t> wanted_for;
    for (size_t i = 0; i < items.size(); ++i) {
        auto found = latest.find({items[i].group, items[i].item.item.id});
        if (found == latest.end()) continue;
        last[i].found = true;
        last[i].ref = refs[found->second];
        wanted.push_back(last[i].ref);
        wanted_for.push_back(i);
    }
    // All entries are asked for in one call, which lets the reader take them month by month.
    std::vector<entry_detail> details = reader.details(groups, wanted);
    for (size_t w = 0; w < wanted.size(); ++w) last[wanted_for[w]].detail = std::move(details[w]);
    return last;
}

} // namespace kestrava_cli
