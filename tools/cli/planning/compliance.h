// Compliance: of the occurrences that came due in a range, how many were
// done on time (an entry by the due time plus the site's grace window),
// late, or missed, and the share done on time (on time over the three).
// An item's occurrences are found by following its rule through its
// entries, as log add moves its due: each entry answers the occurrence
// outstanding, and the next falls due by the rule. The entries are
// followed from as far before the range as the longest interval (with its
// grace), at most 13 months; the first entry seen starts the count; after an item's last entry its due time as stored is
// the occurrence outstanding. An occurrence whose grace window has not
// closed by the range's end (or now, when that is earlier) and that has no
// entry is open, counted neither way. A counter's occurrences are judged by
// the readings its entries recorded: on time when serviced by its next
// reading plus the grace.
#pragma once

#include "planning/forecast.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrava_cli {

struct compliance_counts {
    size_t on_time = 0, late = 0, missed = 0, open = 0;
    size_t scheduled() const { return on_time + late + missed; }
    // The share on time, as a percentage; nothing when none was scheduled.
    std::optional<double> share() const;
    void add(const compliance_counts &o);
};

// "93.3%", or "-" when none was scheduled.
std::string share_text(const compliance_counts &counts);

class compliance_tally {
  public:
    // items are judged over [from, to] as they stand at at (the earlier of
    // at and to closes the grace windows still open).
    compliance_tally(const std::vector<planned_item> &items, uint32_t from, uint32_t to, uint32_t at,
                     const site_planning &planning, local_days &days);
    // An entry of items[item] at time, in time order from before the range
    // to its end; reading is the counter's, when recorded.
    void entry(size_t item, uint32_t time, std::optional<int64_t> reading);
    // Closes the count; then counts() holds each item's.
    void finish();
    const std::vector<compliance_counts> &counts() const { return counts_; }

  private:
    struct state {
        bool started = false;
        uint32_t due = 0;          // the occurrence outstanding (timed)
        int64_t next_reading = 0;  // the reading outstanding (counter)
    };
    bool in_range(uint32_t due) const { return due >= from_ && due <= to_; }
    // The first second at which an occurrence due at due is late.
    int64_t late_from(size_t item, uint32_t due);

    const std::vector<planned_item> &items_;
    uint32_t from_, to_, stand_;
    const site_planning &planning_;
    local_days &days_;
    std::vector<state> states_;
    std::vector<compliance_counts> counts_;
};

// How many months before a range its entries are followed, so that the
// occurrences early in the range have the entry before them: the longest
// interval of items with its grace, and a month more, at most 13.
int compliance_lookback_months(const std::vector<planned_item> &items, const site_planning &planning);

} // namespace kestrava_cli
