// Projecting the rules over a range.
#include "planning/forecast.h"

#include <cmath>

namespace kestrava_cli {

// Lists the occurrences of items over a range one at a time. The constructor puts overdue work in
// overdue_ and gives an item with an occurrence in the range a stream, which holds its next one;
// plan_counter does so for counters, with counter_rate turning readings into dates. next hands out
// overdue_, then the streams merged by time through a heap, then undated_. After a stream's turn
// advance moves it on, so later occurrences are computed when asked for. items and days are held
// by reference and must outlive the forecast.
std::optional<double> counter_rate(const reading_history &readings) {
    if (readings.size() < 2) return std::nullopt;
    const auto &first = readings.front(), &last = readings.back();
    // A rate of zero or less cannot pass here, since plan_counter divides by it. Readings of 50 at
    // second 1,000 and 150 at second 3,000 give 100 / 2,000, or 0.05 a second.
    if (last.first <= first.first || last.second <= first.second) return std::nullopt;
    return double(last.second - first.second) / double(last.first - first.first);
}

forecast::forecast(const std::vector<planned_item> &items, uint32_t at, uint32_t from, uint32_t to,
                   const std::map<std::pair<size_t, int32_t>, reading_history> &readings, local_days &days)
    : items_(items), at_(at), from_(from), to_(to), days_(days), heap_(later{&streams_}) {
    // The heap holds indexes, not pointers, since streams_ can grow past this: a counter may add
    // two streams.
    streams_.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const planned_item &p = items[i];
        const item_view &item = p.item.item;
        stream s;
        s.item = i;
        if (p.rule.is_counter()) {
            plan_counter(i, readings);
            continue;
        }
        if (item.due == 0) continue;
        const due_standing standing = standing_of(item.due, at, days);
        if (standing.standing == due_class::overdue) {
            occurrence o;
            o.kind = occurrence_kind::overdue;
            o.item = i;
            o.when = item.due;
            o.time = standing;
            overdue_.push_back(o);
            if (!p.rule.is_timed()) continue;
            // Done now, its rule goes on from here.
            const std::optional<uint32_t> next = next_due_time(p.rule, at, item.due, days);
            if (!next) continue;
            s.when = *next;
        } else {
            s.when = item.due;
        }
        // Steps on to the first occurrence in the range.
        while (s.when < from_) {
            if (!p.rule.is_timed()) break;
            const std::optional<uint32_t> next = following_due_time(p.rule, s.when, days);
            // A step that does not move forward would keep this loop going for ever.
            if (!next || *next <= s.when) break;
            s.when = *next;
        }
        if (s.when >= from_ && s.when <= to_) push(s);
    }
    std::stable_sort(overdue_.begin(), overdue_.end(), [&](const occurrence &a, const occurrence &b) {
        // A counter overdue by its reading has no time here: its 0 would sort first, so those are
        // set last.
        const bool a_timed = a.when != 0, b_timed = b.when != 0;
        if (a_timed != b_timed) return a_timed;
        return a.when < b.when;
    });
}

void forecast::plan_counter(size_t i, const std::map<std::pair<size_t, int32_t>, reading_history> &readings) {
    const planned_item &p = items_[i];
    const item_view &item = p.item.item;
    const bool overdue = counter_standing_of(p.rule).standing == due_class::overdue;
    if (overdue) {
        occurrence o;
        o.kind = occurrence_kind::overdue;
        o.item = i;
        o.reading = p.rule.next_reading;
        overdue_.push_back(o);
    }
    auto found = readings.find({p.group, item.id});
    const std::optional<double> rate = found == readings.end() ? std::nullopt : counter_rate(found->second);
    if (rate) {
        stream s;
        s.item = i;
        s.estimate = true;
        // At 0.05 a second, an interval of 500 takes 10,000 seconds.
        s.period = double(p.rule.interval) / *rate;
        const auto &[last_time, last_reading] = found->second.back();
        if (overdue) {
            // Taken as serviced now: due again an interval on.
            s.reading = p.rule.count + p.rule.interval;
            s.expected = double(at_) + s.period;
        } else {
            s.reading = p.rule.next_reading;
            // Measured from the last recorded reading, but not before at_: a date already past
            // becomes now.
            s.expected = std::max(double(at_), double(last_time) + double(s.reading - last_reading) / *rate);
        }
        if (settle(s)) push(s);
    } else if (!overdue) {
        // An overdue counter without a rate is in overdue_ already, so it is not listed again as
        // undated.
        undated_.push_back(i);
    }
    // A due time set by hand falls due too, once; overdue once, by the
    // counter or by the time.
    if (item.due == 0) return;
    const due_standing standing = standing_of(item.due, at_, days_);
    if (standing.standing == due_class::overdue) {
        if (overdue) return;
        occurrence o;
        o.kind = occurrence_kind::overdue;
        o.item = i;
        o.when = item.due;
        o.reading = p.rule.next_reading;
        o.time = standing;
        overdue_.push_back(o);
    } else if (item.due >= from_ && item.due <= to_) {
        stream s;
        s.item = i;
        s.when = item.due;
        s.reading = p.rule.next_reading;
        push(s);
    }
}

bool forecast::settle(stream &s) {
    // The first expected in the range; those expected before it are passed
    // over, a bounded number at a time.
    if (s.expected < double(from_) && s.period > 0) {
        // With from_ 1,000, expected 400 and a period of 250, 2.4 rounds up to 3: expected becomes
        // 1,150 and the reading rises by three intervals.
        const double behind = std::ceil((double(from_) - s.expected) / s.period);
        s.expected += behind * s.period;
        s.reading += static_cast<int64_t>(std::min(behind, 4294967296.0)) * items_[s.item].rule.interval;
    }
    // Past to_ the stream ends; the test also keeps expected within 32 bits for the cast below.
    if (s.expected > double(to_) || s.reading > 0xFFFFFFFFLL) return false;
    // An estimate names a day, not a second.
    s.when = std::max(from_, days_.first_second(days_.day_of(static_cast<uint32_t>(s.expected))));
    return true;
}

bool forecast::advance(stream &s) {
    const planned_item &p = items_[s.item];
    if (s.estimate) {
        s.reading += p.rule.interval;
        // expected keeps the exact moment while when is cut to a day, so rounding does not add up
        // over the periods.
        s.expected += s.period;
        return settle(s);
    }
    if (!p.rule.is_timed()) return false;
    const std::optional<uint32_t> next = following_due_time(p.rule, s.when, days_);
    if (!next || *next <= s.when || *next > to_) return false;
    s.when = *next;
    return true;
}

void forecast::push(const stream &s) {
    streams_.push_back(s);
    heap_.push(streams_.size() - 1);
}

bool forecast::next(occurrence &out) {
    if (overdue_at_ < overdue_.size()) {
        out = overdue_[overdue_at_++];
        return true;
    }
    if (!heap_.empty()) {
        const size_t top = heap_.top();
        heap_.pop();
        stream &s = streams_[top];
        // Cleared first, since the caller may pass the same object again with an earlier
        // occurrence's fields in it.
        out = occurrence{};
        out.item = s.item;
        out.when = s.when;
        if (s.estimate) {
            out.kind = occurrence_kind::estimate;
            out.reading = s.reading;
        } else {
            out.kind = occurrence_kind::planned;
            out.reading = s.reading;
            out.time = standing_of(s.when, at_, days_);
        }
        // The stream's time changes only while its index is out of the heap, or the heap's order
        // would break.
        if (advance(s)) heap_.push(top);
        return true;
    }
    if (undated_at_ < undated_.size()) {
        out = occurrence{};
        out.kind = occurrence_kind::undated;
        out.item = undated_[undated_at_++];
        out.reading = items_[out.item].rule.next_reading;
        return true;
    }
    return false;
}

} // namespace kestrava_cli
