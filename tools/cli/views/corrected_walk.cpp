// Walking the log with its corrections.
#include "views/corrected_walk.h"

#include "site/corrections.h"

#include <algorithm>

namespace kestrava_cli {

namespace {
uint32_t past_window(uint32_t to) { return to > 0xFFFFFFFFu - VOID_WINDOW ? 0xFFFFFFFFu : to + VOID_WINDOW; }
} // namespace

corrected_walk::corrected_walk(entry_reader &reader, const std::vector<group_view> &groups, uint32_t from,
                               uint32_t to, bool show_corrections)
    : reader_(reader), groups_(groups), to_(to), show_(show_corrections),
      walk_(reader, groups, from, past_window(to)) {}

bool corrected_walk::pull() {
    entry_ref ref;
    if (walked_ || !walk_.next(ref)) {
        walked_ = true;
        return false;
    }
    reached_ = ref.time;
    corrected_entry entry;
    entry.ref = ref;
    const auto key = std::make_pair(ref.group, ref.item);
    const auto last = last_of_item_.find(key);
    // A void follows the entry it voids within the window.
    if (last != last_of_item_.end() && ref.time - last->second <= VOID_WINDOW) {
        entry.detail = reader_.detail(groups_, ref);
        uint32_t voided = 0;
        std::string reason;
        if (entry.detail->read && read_void_comment(entry.detail->comment, voided, reason) && voided < ref.time &&
            ref.time - voided <= VOID_WINDOW) {
            for (corrected_entry &held : pending_)
                if (held.ref.group == ref.group && held.ref.item == ref.item && held.ref.time == voided &&
                    held.state == correction::none) {
                    held.state = correction::voided;
                    held.other = ref.time;
                }
            entry.state = correction::void_entry;
            entry.other = voided;
        }
    }
    last_of_item_[key] = ref.time;
    pending_.push_back(std::move(entry));
    return true;
}

bool corrected_walk::next(corrected_entry &entry) {
    for (;;) {
        // The oldest entry held is settled once the walk is past its window.
        while (!pending_.empty() && !walked_ && reached_ - pending_.front().ref.time <= VOID_WINDOW) pull();
        if (pending_.empty() && !pull()) return false;
        if (pending_.empty()) continue;
        if (!walked_ && reached_ - pending_.front().ref.time <= VOID_WINDOW) continue;
        corrected_entry front = std::move(pending_.front());
        pending_.pop_front();
        // Past the range: read only for the voids of the range's entries.
        if (front.ref.time > to_) continue;
        if (front.state != correction::none && !show_) continue;
        entry = std::move(front);
        return true;
    }
}

} // namespace kestrava_cli
