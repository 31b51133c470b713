// Log entries of many groups over a range of times, as the views read them
// through the library: a walk that yields the entries of every group in
// time order while holding only a bounded share of each group's, and the
// comment and technician of an entry read by its key.
#pragma once

#include "host/records.h"
#include "host/session.h"
#include "values/times.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kestrava_cli {

// One entry found by the range query.
struct entry_ref {
    size_t group = 0; // index of its group in the groups walked
    uint32_t time = 0;
    int32_t item = 0;
};

// What the keyed read of an entry gave.
struct entry_detail {
    bool read = false;   // false when the comment and technician could not be read
    std::string problem; // why, when they could not
    std::string comment;
    std::string tech;
};

class entry_walk;

// What the walks and reads of one view share: the months that the library
// passed over with a report are not asked for again (one report, and one
// wait for a lock, per month), and after a keyed read of a month posts a
// report, that month's other entries are not read but marked with the
// same problem.
class entry_reader {
public:
    explicit entry_reader(session &s) : session_(s) {}

    // The comment and technician of ref, an entry of groups[ref.group].
    entry_detail detail(const std::vector<group_view> &groups, const entry_ref &ref);

private:
    friend class entry_walk;
    session &session_;
    std::set<int> skipped_months_;          // numbers of the months passed over with a report
    std::map<int, std::string> failed_months_; // the problem of the keyed read that found a month unusable
};

// Every entry of groups over [from, to], in time order (entries of one time
// by group index, then item). Each group's entries are asked for a bounded
// number at a time, within one local month and a margin of two days after
// it, so that a walk over any number of entries holds about the same
// memory and visits a month or two at a time. A group's next share starts
// where the last ended, or, after a full one, two days before the local
// month of the last entry it had; what it had already is passed over: an
// entry that a writer in another time zone filed under a neighbouring
// month is found all the same, once.
class entry_walk {
public:
    entry_walk(entry_reader &reader, const std::vector<group_view> &groups, uint32_t from, uint32_t to);

    // The next entry, or false at the end.
    bool next(entry_ref &ref);

private:
    struct cursor {
        size_t group = 0;
        uint32_t resume = 0;                       // where the group's next share starts
        bool done = false;                         // nothing of the group is left to ask for
        size_t share = 0;                          // how many entries one call asks for
        std::vector<kestrava_log_ref> entries;     // the share being handed out, in time order
        size_t at = 0;                             // the next of them
        std::vector<kestrava_log_ref> had;         // the keys handed out at or after resume, in order
    };
    // Fills c.entries with the group's next entries not handed out yet;
    // leaves it empty when there are none.
    void refill(cursor &c);
    bool before(size_t a, size_t b) const;

    entry_reader &reader_;
    const std::vector<group_view> &groups_;
    uint32_t to_ = 0;
    bool empty_ = false;
    std::vector<cursor> cursors_;
    std::vector<size_t> heap_; // cursors with entries left, the one with the earliest on top
};

} // namespace kestrava_cli
