// Reading TZif files and POSIX TZ rules, after RFC 8536 and POSIX's TZ.
#include "zone_rules.h"

#include <algorithm>
#include <cctype>

namespace horalib {

// Counts years from 1 March, so that a leap day falls at the end of its year and the month lengths
// fit one linear formula. Whole 400-year eras have 146097 days, and 719468 is the day count from
// 0000-03-01 to 1970-01-01. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, and the sum
// before the last subtraction is 719468, giving 0.
int64_t days_from_civil(int64_t y, int m, int d) {
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years, which keeps yoe
    // within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// Undoes days_from_civil with the same March-based years. Day 0 becomes 719468, which gives era 4,
// doe 135080, yoe 369, doy 306 and mp 10, so 1 January; the final (m <= 2) moves the year on from
// 1969 to 1970.
void civil_from_days(int64_t z, int32_t &y, int32_t &m, int32_t &d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int32_t>(yoe + era * 400 + (m <= 2));
}

namespace {

constexpr int64_t DAY = 86400;

// Reads four bytes, the most significant first. The casts through uint8_t stop bytes above 127
// from being sign-extended into the higher ones. The caller checks the length.
uint32_t read32(const std::string &bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}
int64_t read64(const std::string &bytes, size_t at) {
    return int64_t(uint64_t(read32(bytes, at)) << 32 | read32(bytes, at + 4));
}

bool leap_year(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Rounds towards minus infinity where plain division rounds towards zero: second -1 must fall on
// day -1, 1969-12-31, not on day 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The year of the moment t (UTC seconds), by the civil calendar.
int64_t year_of(int64_t t) {
    int32_t year = 0, month = 0, day = 0;
    civil_from_days(floor_div(t, DAY), year, month, day);
    return year;
}

// A reader of one POSIX TZ text.
struct rule_reader {
    const std::string &text;
    size_t at = 0;

    bool done() const { return at >= text.size(); }
    // Gives NUL at the end of the text, so the callers' comparisons and digit tests simply fail
    // there.
    char peek() const { return done() ? '\0' : text[at]; }

    // A zone abbreviation: three or more letters, or <...> quoted.
    bool name() {
        if (peek() == '<') {
            const size_t close = text.find('>', at);
            if (close == std::string::npos) return false;
            at = close + 1;
            return true;
        }
        const size_t start = at;
        while (!done() && std::isalpha(static_cast<unsigned char>(text[at]))) ++at;
        return at - start >= 3;
    }
    // [+-]hh[:mm[:ss]] in seconds; hours up to 167 (RFC 8536's extension).
    bool clock(int32_t &seconds, bool allow_sign) {
        int sign = 1;
        if (allow_sign && (peek() == '+' || peek() == '-')) sign = text[at++] == '-' ? -1 : 1;
        int32_t parts[3] = {0, 0, 0};
        for (int part = 0; part < 3; ++part) {
            if (part > 0) {
                if (peek() != ':') break;
                ++at;
            }
            // Each part needs at least one digit, so "5:" is refused; "5:30" gives 19800.
            if (!std::isdigit(static_cast<unsigned char>(peek()))) return false;
            int32_t value = 0;
            while (std::isdigit(static_cast<unsigned char>(peek()))) value = value * 10 + (text[at++] - '0');
            parts[part] = value;
        }
        if (parts[0] > 167 || parts[1] > 59 || parts[2] > 59) return false;
        seconds = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
        return true;
    }
    bool number(int &value) {
        if (!std::isdigit(static_cast<unsigned char>(peek()))) return false;
        value = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) value = value * 10 + (text[at++] - '0');
        return true;
    }
};

} // namespace

// Resets rule first and sets valid only once the whole text has been consumed. After a failure
// rule may be partly filled, but valid stays false, and that is what local_at tests.
bool zone_rules::parse_rule(const std::string &text, posix_rule &rule) const {
    rule = posix_rule();
    rule_reader r{text};
    int32_t west = 0;
    if (!r.name() || !r.clock(west, true)) return false;
    // POSIX counts offsets positive to the west, the reverse of the stored offset: "CET-1" gives
    // west -3600 and offset 3600.
    rule.standard.offset = -west;
    if (r.done()) {
        rule.valid = true;
        return true;
    }
    if (!r.name()) return false;
    rule.has_dst = true;
    rule.daylight.dst = true;
    rule.daylight.offset = rule.standard.offset + 3600;
    if (r.peek() != ',' && !r.done()) {
        if (!r.clock(west, true)) return false;
        rule.daylight.offset = -west;
    }
    if (r.done()) {
        // No rule given: the United States' rules, as POSIX's default.
        rule.start = change{'M', 3, 2, 0, 7200};
        rule.end = change{'M', 11, 1, 0, 7200};
        rule.valid = true;
        return true;
    }
    // Both changes must be present: a text that ends after the start rule fails at the comma test
    // of the second round.
    for (change *c : {&rule.start, &rule.end}) {
        if (r.peek() != ',') return false;
        ++r.at;
        if (r.peek() == 'M') {
            ++r.at;
            c->kind = 'M';
            if (!r.number(c->month) || r.peek() != '.') return false;
            ++r.at;
            if (!r.number(c->week) || r.peek() != '.') return false;
            ++r.at;
            if (!r.number(c->day)) return false;
            // change_moment indexes its month table with month - 1, so the month must be in range
            // here. The day has no lower test because number accepts no sign.
            if (c->month < 1 || c->month > 12 || c->week < 1 || c->week > 5 || c->day > 6) return false;
        } else if (r.peek() == 'J') {
            ++r.at;
            c->kind = 'J';
            if (!r.number(c->day) || c->day < 1 || c->day > 365) return false;
        } else {
            c->kind = 'D';
            if (!r.number(c->day) || c->day > 365) return false;
        }
        c->time = 7200;
        if (r.peek() == '/') {
            ++r.at;
            if (!r.clock(c->time, true)) return false;
        }
    }
    if (!r.done()) return false;
    rule.valid = true;
    return true;
}

int64_t zone_rules::change_moment(const change &c, int64_t year, int32_t offset) {
    int64_t day = 0; // days since 1970 of the change's date
    if (c.kind == 'M') {
        const int64_t first = days_from_civil(year, c.month, 1);
        // Adding 11, which is 4 for the Thursday plus 7, keeps the result from 0 to 6 for days
        // before 1970 too.
        const int first_weekday = int(((first % 7) + 11) % 7); // 1970-01-01 was a Thursday (4)
        // Finds the first wanted weekday, then adds whole weeks. Week 5 means the last one, so the
        // loop below steps back if the month is too short. For M4.5.0 in 2024, 1 April is a
        // Monday: 1 + 6 + 28 = 35, which becomes 28.
        int mday = 1 + (c.day - first_weekday + 7) % 7 + (c.week - 1) * 7;
        static const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const int length = month_days[c.month - 1] + (c.month == 2 && leap_year(year));
        while (mday > length) mday -= 7;
        day = first + mday - 1;
    } else if (c.kind == 'J') {
        // Day 1 to 365; 29 February is never counted.
        day = days_from_civil(year, 1, 1) + c.day - 1 + (leap_year(year) && c.day >= 60);
    } else {
        // Day 0 is 1 January and 29 February is counted, so day 59 is 29 February in a leap year.
        day = days_from_civil(year, 1, 1) + c.day;
    }
    return day * DAY + c.time - offset;
}

void zone_rules::rule_at(const posix_rule &rule, int64_t t, int32_t &offset, bool &dst) {
    offset = rule.standard.offset;
    dst = false;
    if (!rule.has_dst) return;
    // The year of the local time, which a change may cross: try the year
    // around t by standard time.
    const int64_t year = year_of(t + rule.standard.offset);
    // Each change is timed by the clock in force just before it: standard time for the start,
    // daylight time for the end.
    const int64_t start = change_moment(rule.start, year, rule.standard.offset);
    const int64_t end = change_moment(rule.end, year, rule.daylight.offset);
    // When the start falls later in the year than the end, as in southern zones, daylight time
    // spans New Year and covers both ends of the year. The start moment belongs to daylight time,
    // the end moment to standard time.
    const bool in_dst = start < end ? (t >= start && t < end) : (t < end || t >= start);
    if (in_dst) {
        offset = rule.daylight.offset;
        dst = true;
    }
}

// Empties the type list as well, because local_at turns to the rule alone only when there are no
// types.
bool zone_rules::load_rule(const std::string &rule) {
    transitions_.clear();
    transition_types_.clear();
    types_.clear();
    return parse_rule(rule, rule_) && rule_.valid;
}

bool zone_rules::load(const std::string &bytes) {
    transitions_.clear();
    transition_types_.clear();
    types_.clear();
    rule_ = posix_rule();
    constexpr size_t HEADER = 44;
    if (bytes.size() < HEADER || bytes.compare(0, 4, "TZif") != 0) return false;
    const char version = bytes[4];
    auto counts = [&](size_t at, uint32_t out[6]) {
        for (int i = 0; i < 6; ++i) out[i] = read32(bytes, at + 20 + 4 * size_t(i));
    };
    // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
    uint32_t c[6];
    counts(0, c);
    size_t at = HEADER;
    size_t time_size = 4;
    // Bytes in a data block: times, one type index per time, 6-byte types, abbreviation
    // characters, leap-second records, and the two indicator arrays. Only times and leap-second
    // records depend on the time width.
    auto block_size = [&](const uint32_t n[6], size_t width) {
        return size_t(n[3]) * width + n[3] + size_t(n[4]) * 6 + n[5] + size_t(n[2]) * (width + 4) + n[1] + n[0];
    };
    // From version 2 on, the block with 4-byte times is skipped in favour of a second header and
    // block with 8-byte times.
    if (version >= '2') {
        at += block_size(c, 4);
        if (bytes.size() < at + HEADER || bytes.compare(at, 4, "TZif") != 0) return false;
        counts(at, c);
        at += HEADER;
        time_size = 8;
    }
    // At least one type is required, since local_at uses the first one for moments before the
    // first transition.
    if (c[4] == 0 || bytes.size() < at + block_size(c, time_size)) return false;
    for (uint32_t i = 0; i < c[3]; ++i)
        transitions_.push_back(time_size == 8 ? read64(bytes, at + 8 * size_t(i))
                                              : int64_t(int32_t(read32(bytes, at + 4 * size_t(i)))));
    at += size_t(c[3]) * time_size;
    for (uint32_t i = 0; i < c[3]; ++i) transition_types_.push_back(uint8_t(bytes[at + i]));
    at += c[3];
    for (uint32_t i = 0; i < c[4]; ++i) {
        local_type type;
        type.offset = int32_t(read32(bytes, at + 6 * size_t(i)));
        type.dst = bytes[at + 6 * size_t(i) + 4] != 0;
        types_.push_back(type);
    }
    // local_at looks types up by these indexes without a test of its own, so an index out of range
    // rejects the file here.
    for (uint8_t type : transition_types_)
        if (type >= types_.size()) return false;
    // The times and their indexes are already passed, so only the rest of the block is added to
    // reach the footer.
    at += block_size(c, time_size) - size_t(c[3]) * (time_size + 1);
    // The footer: "\n" TZ rule "\n", for the moments after the last
    // transition.
    if (version >= '2' && at < bytes.size() && bytes[at] == '\n') {
        const size_t close = bytes.find('\n', at + 1);
        // The result is ignored on purpose of control flow: with an empty or unreadable footer
        // rule_ stays invalid, the load still succeeds, and the last transition's type holds from
        // then on.
        if (close != std::string::npos && close > at + 1) parse_rule(bytes.substr(at + 1, close - at - 1), rule_);
    }
    return true;
}

void zone_rules::local_at(int64_t t, int32_t &offset, bool &dst) const {
    if (types_.empty()) {
        if (rule_.valid) rule_at(rule_, t, offset, dst);
        else offset = 0, dst = false;
        return;
    }
    if (transitions_.empty() || t < transitions_.front()) {
        // Before the first transition: the first type (RFC 8536, 3.2).
        offset = types_[0].offset;
        dst = types_[0].dst;
        return;
    }
    if (t >= transitions_.back() && rule_.valid) {
        rule_at(rule_, t, offset, dst);
        return;
    }
    // upper_bound finds the first transition later than t, so the one before it is in force; a t
    // equal to a transition already takes the new type. With transitions 100 and 200, t = 150
    // gives index 0. The earlier test against the first transition keeps the subtraction from
    // going below zero.
    const size_t i = size_t(std::upper_bound(transitions_.begin(), transitions_.end(), t) - transitions_.begin()) - 1;
    const local_type &type = types_[transition_types_[i]];
    offset = type.offset;
    dst = type.dst;
}

} // namespace horalib
