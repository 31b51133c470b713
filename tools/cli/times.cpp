// Reading times in local time with the C library, showing them with the
// date library, so that what is shown is what the Kestrava library files by.
#include "times.h"

#include "errors.h"
#include "horalib.h"

#include <cstdio>
#include <ctime>

namespace kestrava_cli {

namespace {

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

// Splits a local date and clock time; false when the text has another shape.
bool split_local_time(const std::string &text, int fields[6]) {
    for (int i = 3; i < 6; ++i) fields[i] = 0;
    if (!read_digits(text, 0, 4, fields[0]) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
        !read_digits(text, 5, 2, fields[1]) || !read_digits(text, 8, 2, fields[2]))
        return false;
    if (text.size() == 10) return true;
    if (text[10] != ' ' && text[10] != 'T') return false;
    if (text.size() != 16 && text.size() != 19) return false;
    if (!read_digits(text, 11, 2, fields[3]) || text[13] != ':' || !read_digits(text, 14, 2, fields[4])) return false;
    if (text.size() == 19 && (text[16] != ':' || !read_digits(text, 17, 2, fields[5]))) return false;
    return true;
}

} // namespace

uint32_t parse_time(const std::string &text, const std::string &what) {
    const std::string forms = " (use YYYY-MM-DD, \"YYYY-MM-DD HH:MM[:SS]\", @SECONDS or now)";
    if (text == "now") return static_cast<uint32_t>(std::time(nullptr));
    if (!text.empty() && text[0] == '@') {
        std::string digits = text.substr(1);
        bool ok = !digits.empty() && digits.size() <= 10;
        unsigned long long value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') ok = false;
            else value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (!ok || value > 0xFFFFFFFFULL) throw usage_error(what + " \"" + text + "\" is not a time" + forms);
        return static_cast<uint32_t>(value);
    }
    int fields[6];
    if (!split_local_time(text, fields)) throw usage_error(what + " \"" + text + "\" is not a time" + forms);
    std::tm wanted{};
    wanted.tm_year = fields[0] - 1900;
    wanted.tm_mon = fields[1] - 1;
    wanted.tm_mday = fields[2];
    wanted.tm_hour = fields[3];
    wanted.tm_min = fields[4];
    wanted.tm_sec = fields[5];
    wanted.tm_isdst = -1;
    std::tm normalised = wanted;
    std::time_t seconds = std::mktime(&normalised);
    // mktime moves an impossible date or clock time to a real one; a time
    // that does not come back as typed does not exist in this time zone.
    std::tm back{};
    bool exists = seconds != static_cast<std::time_t>(-1) && localtime_r(&seconds, &back) &&
                  back.tm_year == wanted.tm_year && back.tm_mon == wanted.tm_mon && back.tm_mday == wanted.tm_mday &&
                  back.tm_hour == wanted.tm_hour && back.tm_min == wanted.tm_min && back.tm_sec == wanted.tm_sec;
    if (!exists) throw usage_error(what + " \"" + text + "\" is no such local date or time");
    if (seconds < 0 || static_cast<long long>(seconds) > 0xFFFFFFFFLL)
        throw usage_error(what + " \"" + text + "\" lies outside 1970-01-01 to 2106-02-07 (UTC)");
    return static_cast<uint32_t>(seconds);
}

std::string format_time(uint32_t time) {
    int32_t calendar[HORALIB_FIELDS] = {};
    if (to_calendar(time, 1, calendar) != 0) return "@" + std::to_string(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", calendar[HORALIB_YEAR],
                  calendar[HORALIB_MONTH] + 1, calendar[HORALIB_DAY], calendar[HORALIB_HOUR], calendar[HORALIB_MINUTE],
                  calendar[HORALIB_SECOND]);
    return text;
}

bool time_year_month(uint32_t time, int &year, int &month) {
    int32_t calendar[HORALIB_FIELDS] = {};
    if (to_calendar(time, 1, calendar) != 0) return false;
    year = calendar[HORALIB_YEAR];
    month = calendar[HORALIB_MONTH] + 1;
    return true;
}

} // namespace kestrava_cli
