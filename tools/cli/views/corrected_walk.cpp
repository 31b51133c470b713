// Walking the log with its corrections.
#include "views/corrected_walk.h"

#include "site/corrections.h"

#include <algorithm>

namespace kestrava_cli {

namespace {
// The range widened by the window either side, within the months of the range.
uint32_t widened_from(uint32_t from) {
    uint32_t first = 0, last = 0;
    void_window(from, first, last);
    return first;
}
uint32_t widened_to(uint32_t to) {
    uint32_t first = 0, last = 0;
    void_window(to, first, last);
    return last;
}
} // namespace

corrected_walk::corrected_walk(entry_reader &reader, const std::vector<group_view> &groups, uint32_t from,
                               uint32_t to, bool show_corrections)
    : reader_(reader), groups_(groups), to_(to), show_(show_corrections),
      walk_(reader, groups, widened_from(from), widened_to(to)), from_(from) {}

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
    // A void that came before the entry it voids (at a month's very end).
    const auto ahead = voided_ahead_.find({ref.group, ref.item, ref.time});
    if (ahead != voided_ahead_.end()) {
        entry.state = correction::voided;
        entry.other = ahead->second;
        voided_ahead_.erase(ahead);
    }
    const auto last = last_of_item_.find(key);
    if (last != last_of_item_.end() && ref.time - last->second <= VOID_WINDOW) {
        // Either of two entries of one item this close may void the other.
        const auto marks = [&](corrected_entry &candidate) {
            if (!candidate.detail) candidate.detail = reader_.detail(groups_, candidate.ref);
            uint32_t voided = 0;
            std::string reason;
            if (candidate.state != correction::none || !candidate.detail->read ||
                !read_void_comment(candidate.detail->comment, voided, reason) || voided == candidate.ref.time)
                return;
            const uint32_t distance = voided > candidate.ref.time ? voided - candidate.ref.time
                                                                  : candidate.ref.time - voided;
            if (distance > VOID_WINDOW) return;
            candidate.state = correction::void_entry;
            candidate.other = voided;
            if (voided > candidate.ref.time) {
                voided_ahead_[{candidate.ref.group, candidate.ref.item, voided}] = candidate.ref.time;
                return;
            }
            for (corrected_entry &held : pending_)
                if (held.ref.group == candidate.ref.group && held.ref.item == candidate.ref.item &&
                    held.ref.time == voided && held.state == correction::none) {
                    held.state = correction::voided;
                    held.other = candidate.ref.time;
                }
        };
        for (auto held = pending_.rbegin(); held != pending_.rend(); ++held)
            if (held->ref.group == ref.group && held->ref.item == ref.item) {
                marks(*held);
                break;
            }
        marks(entry);
        // The void just read may void the entry read with it.
        const auto now_ahead = voided_ahead_.find({ref.group, ref.item, ref.time});
        if (now_ahead != voided_ahead_.end() && entry.state == correction::none) {
            entry.state = correction::voided;
            entry.other = now_ahead->second;
            voided_ahead_.erase(now_ahead);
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
        // Outside the range: read only for the voids of the range's entries.
        if (front.ref.time > to_ || front.ref.time < from_) continue;
        if (front.state != correction::none && !show_) continue;
        entry = std::move(front);
        return true;
    }
}

} // namespace kestrava_cli
