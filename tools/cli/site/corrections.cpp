// The comment convention of voids.
#include "site/corrections.h"

#include "system/os.h"
#include "values/times.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace kestrava_cli {

void void_window(uint32_t time, uint32_t &first, uint32_t &last) {
    const calendar_month month = month_of(time);
    first = std::max(month_first_second(month), time > VOID_WINDOW ? time - VOID_WINDOW : 0);
    last = std::min(month_last_second(month), time > 0xFFFFFFFFu - VOID_WINDOW ? 0xFFFFFFFFu : time + VOID_WINDOW);
}

std::string void_comment(uint32_t voided_time, const std::string &reason) {
    const std::time_t seconds = static_cast<std::time_t>(voided_time);
    std::tm fields{};
#if defined(_WIN32)
    gmtime_s(&fields, &seconds);
#else
    gmtime_r(&seconds, &fields);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return std::string(VOID_MARK) + stamp + (reason.empty() ? "" : " " + reason);
}

bool read_void_comment(const std::string &comment, uint32_t &voided_time, std::string &reason) {
    const std::string mark = VOID_MARK;
    if (comment.compare(0, mark.size(), mark) != 0 || comment.size() < mark.size() + 20) return false;
    int year, month, day, hour, minute, second;
    char zone = 0;
    const std::string stamp = comment.substr(mark.size(), 20);
    if (std::sscanf(stamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &zone) !=
            7 ||
        zone != 'Z' || (comment.size() > mark.size() + 20 && comment[mark.size() + 20] != ' '))
        return false;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    const long long seconds = utc_time_of(fields);
    if (seconds < 0 || seconds > 0xFFFFFFFFLL) return false;
    voided_time = static_cast<uint32_t>(seconds);
    // Only a time written as void_comment writes it (no 30 February).
    if (void_comment(voided_time, "") != comment.substr(0, mark.size() + 20)) return false;
    reason = comment.size() > mark.size() + 21 ? comment.substr(mark.size() + 21) : "";
    return true;
}

} // namespace kestrava_cli
