// Finding what is due and when it was last done.
#include "views/due_items.h"

#include "values/times.h"

#include <algorithm>

namespace kestrava_cli {

// Picks the items whose due time falls in a range, puts a due time into words, and finds the last
// entry of each item. Entries handed one by one to note_latest build a map by group and item;
// last_entries_of looks each item up there and only then asks for comments, at most once per item.
std::vector<due_item> read_due_items(session &s, const std::vector<group_view> &groups, uint32_t from,
                                     uint32_t until, answer_check &check) {
    std::vector<due_item> due;
    for (size_t g = 0; g < groups.size(); ++g)
        for (site_item &found : read_group_items(s, groups[g], check)) {
            const item_view &item = found.item;
            if (item.disabled || item.due == 0 || item.due < from || item.due > until) continue;
            due.push_back({g, std::move(found)});
        }
    std::stable_sort(due.begin(), due.end(), [](const due_item &a, const due_item &b) {
        if (a.item.item.due != b.item.item.due) return a.item.item.due < b.item.item.due;
        if (a.group != b.group) return a.group < b.group;
        return a.item.position < b.item.position;
    });
    return due;
}

std::string due_status(uint32_t due, uint32_t at) {
    // The subtraction is unsigned, so each branch takes the smaller time from the larger: due 1000
    // at 4600 gives 3600 and cannot wrap.
    if (due < at) return "overdue " + describe_duration(at - due);
    if (due == at) return "due now";
    return "due in " + describe_duration(due - at);
}

void note_latest(latest_entries &latest, const entry_ref &ref) {
    // emplace leaves an entry already there as it is, so the next line replaces it; with <= the
    // later call wins a tie. Times 100, 300, 200 leave 300.
    auto found = latest.emplace(std::make_pair(ref.group, ref.item), ref);
    if (!found.second && found.first->second.time <= ref.time) found.first->second = ref;
}

std::vector<last_entry> last_entries_of(entry_reader &reader, const std::vector<group_view> &groups,
                                        const std::vector<due_item> &items, const latest_entries &latest) {
    std::vector<last_entry> last(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        auto found = latest.find({items[i].group, items[i].item.item.id});
        // An item without an entry keeps its slot with found false, so last[i] still answers
        // items[i].
        if (found == latest.end()) continue;
        last[i].found = true;
        last[i].ref = found->second;
    }
    read_last_entry_details(reader, groups, last);
    return last;
}

void read_last_entry_details(entry_reader &reader, const std::vector<group_view> &groups,
                             std::vector<last_entry> &last) {
    // Read month by month, so that each month's table is opened once: (the
    // month's number, the entry's place), sorted, each month worked out once.
    std::vector<std::pair<int, size_t>> found_at;
    for (size_t i = 0; i < last.size(); ++i)
        if (last[i].found) found_at.emplace_back(month_of(last[i].ref.time).number(), i);
    std::sort(found_at.begin(), found_at.end());
    // Entries 0 and 2 of March and 1 of that January are read as 1, 0, 2, yet each detail lands in
    // its own slot.
    for (const auto &found : found_at) last[found.second].detail = reader.detail(groups, last[found.second].ref);
}

} // namespace kestrava_cli
