// Reading and showing times in local time through the date library, so
// that what is shown is what the Kestrava library files by. A local clock
// reading is turned back into moments by trying the UTC offsets in force
// around it, which finds both moments of a repeated hour and none of a
// skipped one.
#include "values/times.h"

#include "text/visible.h"
#include "values/errors.h"
#include "horalib.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace kestrava_cli {

namespace {

constexpr int64_t LAST_TIME = 0xFFFFFFFFLL;
constexpr int64_t DAY_SECONDS = 86400;

// A clock reading: year, month 1-12, day, hour, minute, second.
struct wall_clock {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const wall_clock &o) const {
        return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
               second == o.second;
    }
    bool same_day(const wall_clock &o) const { return year == o.year && month == o.month && day == o.day; }
    bool day_before(const wall_clock &o) const {
        if (year != o.year) return year < o.year;
        if (month != o.month) return month < o.month;
        return day < o.day;
    }
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar
// (H. Hinnant's days_from_civil), and back.
int64_t days_from_civil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
void civil_from_days(int64_t z, int &y, int &m, int &d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The clock reading as if it were UTC: seconds since 1970.
int64_t as_utc_seconds(const wall_clock &w) {
    return days_from_civil(w.year, w.month, w.day) * DAY_SECONDS + w.hour * 3600 + w.minute * 60 + w.second;
}

// The local clock at time, as the date library reads it; false when it
// cannot convert the time.
bool local_clock(int64_t time, wall_clock &w) {
    if (time < 0 || time > LAST_TIME) return false;
    int32_t calendar[HORALIB_FIELDS] = {};
    if (to_calendar(static_cast<uint32_t>(time), 1, calendar) != 0) return false;
    w.year = calendar[HORALIB_YEAR];
    w.month = calendar[HORALIB_MONTH] + 1;
    w.day = calendar[HORALIB_DAY];
    w.hour = calendar[HORALIB_HOUR];
    w.minute = calendar[HORALIB_MINUTE];
    w.second = calendar[HORALIB_SECOND];
    return true;
}

// Seconds east of UTC of the local clock at time.
bool utc_offset(int64_t time, int64_t &offset) {
    wall_clock w;
    if (!local_clock(time, w)) return false;
    offset = as_utc_seconds(w) - time;
    return true;
}

// Every moment in the 32-bit range at which the local clock reads w, in
// order: none for a reading skipped by a clock change, two for one in the
// hour repeated when the clock is set back.
std::vector<uint32_t> moments_of(const wall_clock &w) {
    const int64_t base = as_utc_seconds(w);
    std::vector<int64_t> offsets;
    for (int64_t probe : {base - DAY_SECONDS, base - DAY_SECONDS / 2, base, base + DAY_SECONDS / 2, base + DAY_SECONDS}) {
        int64_t offset = 0;
        if (utc_offset(std::clamp<int64_t>(probe, 0, LAST_TIME), offset) &&
            std::find(offsets.begin(), offsets.end(), offset) == offsets.end())
            offsets.push_back(offset);
    }
    std::vector<uint32_t> moments;
    for (int64_t offset : offsets) {
        const int64_t moment = base - offset;
        wall_clock back;
        if (local_clock(moment, back) && back == w &&
            std::find(moments.begin(), moments.end(), static_cast<uint32_t>(moment)) == moments.end())
            moments.push_back(static_cast<uint32_t>(moment));
    }
    std::sort(moments.begin(), moments.end());
    return moments;
}

// The first second of the local day of w (its clock fields are ignored),
// or false when it lies outside the 32-bit range. Where the clock skips
// midnight the day begins at the first second that it shows.
bool first_second_of_day(wall_clock w, int64_t &first) {
    w.hour = w.minute = w.second = 0;
    std::vector<uint32_t> midnight = moments_of(w);
    if (!midnight.empty()) {
        first = midnight.front();
        return true;
    }
    // Search the moments around the day for the first that shows it; a
    // local day lies within 26 hours of the same day in UTC.
    int64_t low = std::max<int64_t>(0, as_utc_seconds(w) - 26 * 3600);
    int64_t high = std::min<int64_t>(LAST_TIME, as_utc_seconds(w) + 26 * 3600);
    wall_clock at;
    if (low > high || !local_clock(high, at) || at.day_before(w)) return false;
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        if (!local_clock(middle, at)) return false;
        if (at.day_before(w)) low = middle + 1;
        else high = middle;
    }
    if (!local_clock(low, at) || !at.same_day(w)) return false;
    first = low;
    return true;
}

// The last second of the local day of w: one before the next day's first,
// or the last time of the range when the next day lies past it.
bool last_second_of_day(const wall_clock &w, int64_t &last) {
    int64_t first = 0;
    if (!first_second_of_day(w, first)) return false;
    wall_clock next;
    civil_from_days(days_from_civil(w.year, w.month, w.day) + 1, next.year, next.month, next.day);
    int64_t next_first = 0;
    last = first_second_of_day(next, next_first) ? next_first - 1 : LAST_TIME;
    return true;
}

// "+HH:MM" for an offset in seconds east of UTC.
std::string offset_text(int64_t offset) {
    char text[16];
    const int64_t magnitude = offset < 0 ? -offset : offset;
    std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', static_cast<int>(magnitude / 3600),
                  static_cast<int>(magnitude / 60 % 60));
    return text;
}

// Reads exactly count decimal digits at text[at...]; false otherwise.
bool read_digits(const std::string &text, size_t at, size_t count, int &value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Reads a UTC offset, "Z", "+HH", "+HHMM" or "+HH:MM" (or with '-'), into
// seconds east of UTC; false for another shape.
bool read_offset(const std::string &text, int64_t &offset) {
    if (text == "Z") {
        offset = 0;
        return true;
    }
    int hours = 0, minutes = 0;
    if (text.size() < 3 || (text[0] != '+' && text[0] != '-') || !read_digits(text, 1, 2, hours)) return false;
    if (text.size() == 6 ? text[3] != ':' || !read_digits(text, 4, 2, minutes)
                         : text.size() == 5 ? !read_digits(text, 3, 2, minutes) : text.size() != 3)
        return false;
    if (hours > 23 || minutes > 59) return false;
    offset = (text[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    return true;
}

// Splits a date, a clock time and an offset: "YYYY-MM-DD", then optionally
// " HH:MM[:SS]" (or with 'T') and an offset after it. has_clock tells
// whether a clock time was given, offset_text holds what followed it.
bool split_time(const std::string &text, wall_clock &w, bool &has_clock, std::string &offset_part) {
    has_clock = false;
    offset_part.clear();
    if (text.size() < 10 || !read_digits(text, 0, 4, w.year) || text[4] != '-' || !read_digits(text, 5, 2, w.month) ||
        text[7] != '-' || !read_digits(text, 8, 2, w.day))
        return false;
    if (text.size() == 10) return true;
    if (text[10] != ' ' && text[10] != 'T') return false;
    if (!read_digits(text, 11, 2, w.hour) || text.size() < 16 || text[13] != ':' || !read_digits(text, 14, 2, w.minute))
        return false;
    size_t rest = 16;
    if (text.size() >= 19 && text[16] == ':') {
        if (!read_digits(text, 17, 2, w.second)) return false;
        rest = 19;
    }
    has_clock = true;
    offset_part = text.substr(rest);
    return true;
}

// True when w names a real calendar date and clock time.
bool is_valid(const wall_clock &w) {
    if (w.month < 1 || w.month > 12 || w.day < 1 || w.hour > 23 || w.minute > 59 || w.second > 59) return false;
    wall_clock back;
    civil_from_days(days_from_civil(w.year, w.month, w.day), back.year, back.month, back.day);
    return back.same_day(w);
}

} // namespace

uint32_t parse_time(const std::string &text, const std::string &what, day_part part) {
    const std::string forms = " (use YYYY-MM-DD, \"YYYY-MM-DD HH:MM[:SS]\" with an optional offset such as +02:00, "
                              "@SECONDS or now)";
    const std::string outside = what + " " + quoted(text) + " lies outside 1970-01-01 to 2106-02-07 (UTC)";
    if (text == "now") return static_cast<uint32_t>(std::time(nullptr));
    if (!text.empty() && text[0] == '@') {
        std::string digits = text.substr(1);
        bool ok = !digits.empty() && digits.size() <= 10;
        unsigned long long value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') ok = false;
            else value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (!ok || value > 0xFFFFFFFFULL) throw usage_error(what + " " + quoted(text) + " is not a time" + forms);
        return static_cast<uint32_t>(value);
    }
    wall_clock w;
    bool has_clock = false;
    std::string offset_part;
    int64_t offset = 0;
    if (!split_time(text, w, has_clock, offset_part) || (!offset_part.empty() && !read_offset(offset_part, offset)))
        throw usage_error(what + " " + quoted(text) + " is not a time" + forms);
    if (!is_valid(w)) throw usage_error(what + " " + quoted(text) + " is no such local date or time");

    if (!has_clock) {
        int64_t moment = 0;
        bool found = part == day_part::first_second ? first_second_of_day(w, moment) : last_second_of_day(w, moment);
        if (!found) throw usage_error(outside);
        return static_cast<uint32_t>(moment);
    }
    if (!offset_part.empty()) {
        const int64_t moment = as_utc_seconds(w) - offset;
        if (moment < 0 || moment > LAST_TIME) throw usage_error(outside);
        return static_cast<uint32_t>(moment);
    }
    std::vector<uint32_t> moments = moments_of(w);
    if (moments.size() > 1) {
        int64_t earlier = 0, later = 0;
        utc_offset(moments.front(), earlier);
        utc_offset(moments.back(), later);
        throw usage_error(what + " " + quoted(text) + " occurs twice in local time, as the clock is set back: add its " +
                          "offset, " + offset_text(earlier) + " (the first) or " + offset_text(later) +
                          " (the second)");
    }
    if (moments.empty()) {
        const int64_t base = as_utc_seconds(w);
        if (base < -2 * DAY_SECONDS || base > LAST_TIME + 2 * DAY_SECONDS) throw usage_error(outside);
        throw usage_error(what + " " + quoted(text) + " is no such local date or time");
    }
    return moments.front();
}

std::string format_time(uint32_t time) {
    wall_clock w;
    if (!local_clock(time, w)) return "@" + std::to_string(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", w.year, w.month, w.day, w.hour, w.minute,
                  w.second);
    int64_t offset = 0;
    if (moments_of(w).size() > 1 && utc_offset(time, offset)) return text + (" " + offset_text(offset));
    return text;
}

std::string iso_time(uint32_t time) {
    wall_clock w;
    int64_t offset = 0;
    if (!local_clock(time, w) || !utc_offset(time, offset)) {
        // Without the local time, the moment in UTC.
        offset = 0;
        civil_from_days(time / DAY_SECONDS, w.year, w.month, w.day);
        w.hour = static_cast<int>(time % DAY_SECONDS / 3600);
        w.minute = static_cast<int>(time % 3600 / 60);
        w.second = static_cast<int>(time % 60);
    }
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", w.year, w.month, w.day, w.hour, w.minute,
                  w.second);
    return text + offset_text(offset);
}

json time_json(uint32_t time) {
    wall_clock w;
    char local[40] = "";
    if (local_clock(time, w))
        std::snprintf(local, sizeof local, "%04d-%02d-%02d %02d:%02d:%02d", w.year, w.month, w.day, w.hour, w.minute,
                      w.second);
    return json::object()
        .set("seconds", time)
        .set("local", local[0] ? json(std::string(local)) : json())
        .set("iso", iso_time(time));
}

bool time_year_month(uint32_t time, int &year, int &month) {
    wall_clock w;
    if (!local_clock(time, w)) return false;
    year = w.year;
    month = w.month;
    return true;
}

bool local_clock_reading(uint32_t time, clock_reading &reading) {
    wall_clock w;
    if (!local_clock(time, w)) return false;
    reading = {w.year, w.month, w.day, w.hour, w.minute, w.second};
    return true;
}

calendar_month month_of(uint32_t time) {
    calendar_month month{1970, 1};
    time_year_month(time, month.year, month.month);
    return month;
}

calendar_month month_after(calendar_month month, int count) {
    const int number = month.number() + count;
    const int year = number >= 0 ? number / 12 : (number - 11) / 12;
    return {year, number - year * 12 + 1};
}

uint32_t month_first_second(calendar_month month) {
    wall_clock first_day;
    first_day.year = month.year;
    first_day.month = month.month;
    first_day.day = 1;
    int64_t first = 0;
    if (first_second_of_day(first_day, first)) return static_cast<uint32_t>(first);
    // Outside the range: before its start, or after its end.
    return as_utc_seconds(first_day) < 0 ? 0 : static_cast<uint32_t>(LAST_TIME);
}

uint32_t month_last_second(calendar_month month) {
    // The second before the next month's first, kept within the range.
    const uint32_t next_first = month_first_second(month_after(month, 1));
    if (next_first == 0 || next_first == LAST_TIME) return next_first;
    return next_first - 1;
}

std::string month_label(calendar_month month) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", month.year, month.month);
    return text;
}

int64_t calendar_day::number() const { return days_from_civil(year, month, day); }

int calendar_day::weekday() const {
    // 1970-01-01 was a Thursday (3 counted from Monday).
    const int64_t shifted = (number() + 3) % 7;
    return static_cast<int>(shifted < 0 ? shifted + 7 : shifted);
}

calendar_day day_of_number(int64_t number) {
    calendar_day day;
    civil_from_days(number, day.year, day.month, day.day);
    return day;
}

int days_in_month(int year, int month) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[(month - 1) % 12];
}

calendar_day days_after(const calendar_day &day, int64_t count) { return day_of_number(day.number() + count); }

calendar_day months_after(const calendar_day &day, int count) {
    const calendar_month month = month_after({day.year, day.month}, count);
    return {month.year, month.month, std::min(day.day, days_in_month(month.year, month.month))};
}

bool local_day(uint32_t time, calendar_day &day) {
    wall_clock w;
    if (!local_clock(time, w)) return false;
    day = {w.year, w.month, w.day};
    return true;
}

bool day_first_second(const calendar_day &day, uint32_t &first) {
    wall_clock w;
    w.year = day.year;
    w.month = day.month;
    w.day = day.day;
    int64_t moment = 0;
    if (!first_second_of_day(w, moment)) return false;
    first = static_cast<uint32_t>(moment);
    return true;
}

std::string day_label(const calendar_day &day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

std::string describe_duration(uint32_t seconds) {
    const uint32_t days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60;
    if (days > 0) return std::to_string(days) + "d " + std::to_string(hours) + "h";
    if (hours > 0) return std::to_string(hours) + "h " + std::to_string(minutes) + "m";
    return std::to_string(minutes) + "m";
}

} // namespace kestrava_cli

namespace kestrava_cli {

std::string utc_stamp(uint32_t time) {
    int year = 0, month = 0, day = 0;
    civil_from_days(int64_t(time) / DAY_SECONDS, year, month, day);
    const int64_t seconds = int64_t(time) % DAY_SECONDS;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, int(seconds / 3600),
                  int(seconds / 60 % 60), int(seconds % 60));
    return text;
}

bool read_utc_stamp(const std::string &text, uint32_t &time) {
    wall_clock w;
    if (text.size() != 20 || text[19] != 'Z' || !read_digits(text, 0, 4, w.year) || text[4] != '-' ||
        !read_digits(text, 5, 2, w.month) || text[7] != '-' || !read_digits(text, 8, 2, w.day) || text[10] != 'T' ||
        !read_digits(text, 11, 2, w.hour) || text[13] != ':' || !read_digits(text, 14, 2, w.minute) ||
        text[16] != ':' || !read_digits(text, 17, 2, w.second))
        return false;
    const int64_t seconds = as_utc_seconds(w);
    if (seconds < 0 || seconds > LAST_TIME || utc_stamp(static_cast<uint32_t>(seconds)) != text) return false;
    time = static_cast<uint32_t>(seconds);
    return true;
}

} // namespace kestrava_cli
