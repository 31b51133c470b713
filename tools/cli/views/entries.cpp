// Walking many groups' entries in time order, a share at a time.
#include "views/entries.h"

#include "host/data_directory.h"
#include "host/site.h"

#include <algorithm>

namespace kestrava_cli {

namespace {

// How many entries of all groups a walk asks for at once, shared out
// between the groups, and the least one group asks for.
constexpr size_t WALK_BUDGET = 1 << 18;
constexpr size_t LEAST_SHARE = 64;
constexpr size_t MOST_SHARE = 1 << 13;
// How far before the local month of a share's last entry the next share
// starts: more than any UTC offset, so that an entry of a neighbouring
// month's table is not passed by.
constexpr uint32_t MONTH_MARGIN = 2 * 86400;

// The parts of [from, to] that lie outside the skipped months, in order.
std::vector<std::pair<uint32_t, uint32_t>> ranges_around(uint32_t from, uint32_t to, const std::set<int> &skipped) {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    if (from > to) return ranges;
    if (skipped.empty()) return {{from, to}};
    uint32_t start = from;
    bool open = true; // a range begun at start is open
    for (calendar_month month = month_of(from);; month = month_after(month, 1)) {
        const uint32_t first = std::max(from, month_first_second(month));
        const uint32_t last = std::min(to, month_last_second(month));
        if (skipped.count(month.number())) {
            if (open && first > start) ranges.emplace_back(start, first - 1);
            open = false;
        } else if (!open) {
            start = first;
            open = true;
        }
        if (last >= to || month_last_second(month) == 0xFFFFFFFFu) break;
    }
    if (open) ranges.emplace_back(start, to);
    return ranges;
}

// The numbers of the months in [from, to] whose table is named by one of
// reports.
void note_skipped_months(const std::vector<report> &reports, uint32_t from, uint32_t to, std::set<int> &skipped) {
    for (const report &r : reports)
        for (calendar_month month = month_of(from);; month = month_after(month, 1)) {
            if (r.text == month_table_path(month_first_second(month))) skipped.insert(month.number());
            if (month_last_second(month) >= to) break;
        }
}

// Why the comment and technician of an entry could not be read back by its
// key, which the library looks for in the month of the entry's time here.
// The range query found the entry in some month's table, so a key that is
// not found there is filed under another month.
std::string unread_detail(session &s, int result, size_t reports_before, uint32_t time) {
    std::string cause = s.reported_cause(reports_before);
    if (cause.empty() && result == KESTRAVA_RESULT_NOT_FOUND)
        cause = "it is not in " + month_table_path(time) +
                ", the table of its month in this time zone, but filed under another month (entries are filed "
                "under the month of their writer's local time: was it written with another TZ?)";
    if (cause.empty()) cause = result_name(result);
    return "the comment and technician of the entry at " + format_time(time) + " could not be read: " + cause;
}

// Narrows [from, to] to the months that can hold entries: those of the
// month tables present and one either side, where an entry written under
// another TZ may fall. Leaves the range as it is when no table file is
// found (the tables may be kept elsewhere).
void narrow_to_month_tables(uint32_t &from, uint32_t &to) {
    int first = 0, last = 0;
    if (!month_table_span(first, last)) return;
    const calendar_month year_zero{0, 1}; // month number 0
    const calendar_month before = month_after(year_zero, first - 1), after = month_after(year_zero, last + 1);
    from = std::max(from, month_first_second(before));
    to = std::min(to, month_last_second(after));
}

bool key_before(const kestrava_log_ref &a, const kestrava_log_ref &b) {
    return a.timestamp != b.timestamp ? a.timestamp < b.timestamp : a.item < b.item;
}

} // namespace

entry_detail entry_reader::detail(const std::vector<group_view> &groups, const entry_ref &ref) {
    entry_detail detail;
    const int month = month_of(ref.time).number();
    auto failed = failed_months_.find(month);
    if (failed != failed_months_.end()) {
        detail.problem = failed->second;
        return detail;
    }
    const size_t reports_before = session_.echo().reports().size();
    const int result =
        session_.api().log_readby_timestamp(session_.handle(), groups[ref.group].unique, ref.time, ref.item);
    if (result == KESTRAVA_RESULT_OK) {
        const log_view entry = read_log(session_);
        detail.read = true;
        detail.comment = entry.comment;
        detail.tech = entry.tech;
        return detail;
    }
    detail.problem = unread_detail(session_, result, reports_before, ref.time);
    if (session_.echo().reports().size() > reports_before) failed_months_.emplace(month, detail.problem);
    return detail;
}

entry_walk::entry_walk(entry_reader &reader, const std::vector<group_view> &groups, uint32_t from, uint32_t to)
    : reader_(reader), groups_(groups), to_(to) {
    narrow_to_month_tables(from, to_);
    if (from > to_ || groups.empty()) return;
    const size_t share = std::clamp(WALK_BUDGET / groups.size(), LEAST_SHARE, MOST_SHARE);
    cursors_.resize(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        cursor &c = cursors_[g];
        c.group = g;
        c.resume = from;
        c.share = share;
        refill(c);
        if (c.at < c.entries.size()) heap_.push_back(g);
    }
    const auto later = [this](size_t a, size_t b) { return before(b, a); };
    std::make_heap(heap_.begin(), heap_.end(), later);
}

bool entry_walk::before(size_t a, size_t b) const {
    const kestrava_log_ref &x = cursors_[a].entries[cursors_[a].at], &y = cursors_[b].entries[cursors_[b].at];
    if (x.timestamp != y.timestamp) return x.timestamp < y.timestamp;
    if (a != b) return a < b;
    return x.item < y.item;
}

bool entry_walk::next(entry_ref &ref) {
    if (heap_.empty()) return false;
    const auto later = [this](size_t a, size_t b) { return before(b, a); };
    std::pop_heap(heap_.begin(), heap_.end(), later);
    const size_t g = heap_.back();
    cursor &c = cursors_[g];
    ref = {c.group, c.entries[c.at].timestamp, c.entries[c.at].item};
    if (++c.at >= c.entries.size()) refill(c);
    if (c.at < c.entries.size()) std::push_heap(heap_.begin(), heap_.end(), later);
    else heap_.pop_back();
    return true;
}

void entry_walk::refill(cursor &c) {
    c.entries.clear();
    c.at = 0;
    session &s = reader_.session_;
    while (!c.done) {
        const auto ranges = ranges_around(c.resume, to_, reader_.skipped_months_);
        if (ranges.empty()) {
            c.done = true;
            break;
        }
        // A share reaches no further than its first local month and the
        // margin after it: every group walks the same month or two at a
        // time, so the library keeps them open from one group to the next.
        auto range = ranges.front();
        const uint64_t window_end = uint64_t(month_last_second(month_of(range.first))) + MONTH_MARGIN;
        if (window_end < range.second) range.second = static_cast<uint32_t>(window_end);
        select_group(s, groups_[c.group]);
        const size_t reports_before = s.echo().reports().size();
        std::vector<kestrava_log_ref> found(c.share);
        const int result = s.api().group_get_log(s.handle(), range.first, range.second, found.data(),
                                                 static_cast<int>(found.size()));
        s.check(result, {});
        note_skipped_months(s.echo().reports_since(reports_before), range.first, range.second,
                            reader_.skipped_months_);
        size_t used = 0;
        while (used < found.size() && (found[used].timestamp != 0 || found[used].item != 0)) ++used;
        found.resize(used);
        const bool full = used == c.share;

        // Where the next share starts: past this range when the library
        // gave all it had of it, else a margin before the local month of the
        // last entry it gave (the one it stopped at).
        uint32_t resume = 0;
        if (!full) {
            c.done = range.second == 0xFFFFFFFFu || range.second >= to_;
            resume = c.done ? 0 : range.second + 1;
        } else {
            const uint32_t month_start = month_first_second(month_of(found.back().timestamp));
            resume = std::max(range.first, month_start > MONTH_MARGIN ? month_start - MONTH_MARGIN : 0);
        }
        std::sort(found.begin(), found.end(), key_before);
        std::set_difference(found.begin(), found.end(), c.had.begin(), c.had.end(), std::back_inserter(c.entries),
                            key_before);
        if (full && c.entries.empty() && resume <= c.resume) {
            // A share full of what the group had already: ask for more at once.
            c.share *= 2;
            continue;
        }
        c.resume = std::max(c.resume, resume);
        if (c.done) {
            c.had.clear();
        } else {
            // Keep the keys handed out that the next share may give again.
            std::vector<kestrava_log_ref> had;
            std::merge(c.had.begin(), c.had.end(), c.entries.begin(), c.entries.end(), std::back_inserter(had),
                       key_before);
            had.erase(had.begin(), std::find_if(had.begin(), had.end(),
                                                [&](const kestrava_log_ref &r) { return r.timestamp >= c.resume; }));
            c.had = std::move(had);
        }
        if (!c.entries.empty()) break;
    }
}

} // namespace kestrava_cli
