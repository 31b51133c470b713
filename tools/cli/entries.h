// Log entries of many groups over a range of times, as the views read them
// through the library: each group's (time, item) pairs from the library's
// range query, then the comment and technician of the entries wanted,
// read by their keys in the order of their months so that each month's
// table is opened once.
#pragma once

#include "partial_answer.h"
#include "records.h"
#include "session.h"
#include "times.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kestrava_cli {

// One entry found by the range query.
struct entry_ref {
    size_t group = 0; // index of its group in the groups read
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

class entry_reader {
public:
    explicit entry_reader(session &s) : session_(s) {}

    // Every entry of groups over [from, to], in time order (entries of one
    // time by group index, then item). A month whose table the library
    // passed over with a report (locked, damaged) is not asked for again
    // for the groups after: one report, and one wait for a lock, per month.
    std::vector<entry_ref> refs(const std::vector<group_view> &groups, uint32_t from, uint32_t to);

    // The comment and technician of each of refs (of groups), in the order
    // of refs. The reads go month by month; after a read of a month posts
    // a report, that month's other entries are not read but marked with
    // the same problem.
    std::vector<entry_detail> details(const std::vector<group_view> &groups, const std::vector<entry_ref> &refs);

private:
    session &session_;
    std::set<int> skipped_months_; // numbers of the months passed over with a report
};

} // namespace kestrava_cli
