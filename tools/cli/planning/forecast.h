// The forecast of the work coming: every occurrence of every enabled
// item's rule over a range, the work overdue at the moment asked first,
// then the occurrences in time order, then the counters whose readings
// give no date. An item's occurrences start at its due time and follow one
// another by its rule, each assumed done when it falls due; work overdue
// is assumed done at the moment asked, and its rule goes on from there.
// A counter comes due at its next reading, and at each interval after it
// (and at its due time, once, where one is set by hand);
// where its readings over time (recorded with the entries) show a rate,
// the day it is expected is given, marked as an estimate: the day its rate
// brings it from its last reading to the next it is due at (today, when
// that lies before), and an interval's time at that rate after each.
#pragma once

#include "host/site.h"
#include "planning/due_rules.h"
#include "planning/site_planning.h"

#include <cstdint>
#include <map>
#include <queue>
#include <utility>
#include <vector>

namespace kestrava_cli {

// An item the forecast plans.
struct planned_item {
    size_t group = 0; // index of its group in the groups read
    site_item item;
    item_rule rule;
};

// A counter's readings over time: (time, reading), oldest first.
using reading_history = std::vector<std::pair<uint32_t, int64_t>>;

// The counter's rate, in units a second, from its first and its last
// reading; nothing when they show none (fewer than two, no time between
// them, or no rise).
std::optional<double> counter_rate(const reading_history &readings);

enum class occurrence_kind {
    overdue,   // due before the moment asked and not done
    planned,   // falls due in the range by its rule
    estimate,  // a counter expected in the range by its rate
    undated,   // a counter whose readings give no date
};

struct occurrence {
    occurrence_kind kind = occurrence_kind::planned;
    size_t item = 0;      // index into the forecast's items
    uint32_t when = 0;    // its due time (an estimate for a counter; 0 when undated)
    int64_t reading = 0;  // a counter: the reading at which it is due
    due_standing time;    // how its due time stands at the moment asked
};

class forecast {
  public:
    // items are planned over [from, to] as they stand at at; readings holds
    // the counters' readings by (group index, item id).
    forecast(const std::vector<planned_item> &items, uint32_t at, uint32_t from, uint32_t to,
             const std::map<std::pair<size_t, int32_t>, reading_history> &readings, local_days &days);

    // The next occurrence, or false at the end. Occurrences come in the
    // order described above, each once; one item's occurrences after
    // another's of the same time by the items' order.
    bool next(occurrence &out);

  private:
    struct stream {
        size_t item = 0;
        uint32_t when = 0;    // the next occurrence's time
        int64_t reading = 0;  // a counter: its reading
        bool estimate = false;
        double expected = 0; // a counter: the moment its reading is expected
        double period = 0;   // a counter: the seconds its interval takes at its rate
    };
    bool advance(stream &s); // to the stream's next occurrence; false when none lies in the range
    bool settle(stream &s);  // a counter's stream onto its first occurrence in the range, as a day
    // A counter's occurrences: overdue, estimated by its rate or undated,
    // and at its due time when one is set by hand.
    void plan_counter(size_t item, const std::map<std::pair<size_t, int32_t>, reading_history> &readings);
    void push(const stream &s);

    const std::vector<planned_item> &items_;
    uint32_t at_, from_, to_;
    local_days &days_;
    std::vector<occurrence> overdue_;   // handed out first
    size_t overdue_at_ = 0;
    std::vector<stream> streams_;
    struct later {
        const std::vector<stream> *streams;
        bool operator()(size_t a, size_t b) const {
            const stream &x = (*streams)[a], &y = (*streams)[b];
            return x.when != y.when ? x.when > y.when : x.item > y.item;
        }
    };
    std::priority_queue<size_t, std::vector<size_t>, later> heap_;
    std::vector<size_t> undated_; // items handed out last
    size_t undated_at_ = 0;
};

} // namespace kestrava_cli
