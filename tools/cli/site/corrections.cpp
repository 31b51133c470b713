// The comment convention of voids.
#include "site/corrections.h"

#include "values/times.h"

#include <algorithm>

namespace kestrava_cli {

// Computes where a void may be filed, and writes and parses its comment; void_comment and
// read_void_comment must agree on the layout of mark, 20-character stamp, space and reason.
void void_window(uint32_t time, uint32_t &first, uint32_t &last) {
    const calendar_month month = month_of(time);
    // Compared before subtracting because uint32_t would wrap: for time 1000 the window's start is
    // 0, not a huge number.
    first = std::max(month_first_second(month), time > VOID_WINDOW ? time - VOID_WINDOW : 0);
    last = std::min(month_last_second(month), time > 0xFFFFFFFFu - VOID_WINDOW ? 0xFFFFFFFFu : time + VOID_WINDOW);
}

std::string void_comment(uint32_t voided_time, const std::string &reason) {
    return std::string(VOID_MARK) + utc_stamp(voided_time) + (reason.empty() ? "" : " " + reason);
}

bool read_void_comment(const std::string &comment, uint32_t &voided_time, std::string &reason) {
    const std::string mark = VOID_MARK;
    constexpr size_t STAMP = 20; // "2026-03-05T07:30:00Z"
    if (comment.compare(0, mark.size(), mark) != 0 || comment.size() < mark.size() + STAMP) return false;
    if (comment.size() > mark.size() + STAMP && comment[mark.size() + STAMP] != ' ') return false;
    if (!read_utc_stamp(comment.substr(mark.size(), STAMP), voided_time)) return false;
    // In "VOID 2026-03-05T07:30:00Z wrong item" the reason starts at 5 + 20 + 1 = 26.
    reason = comment.size() > mark.size() + STAMP + 1 ? comment.substr(mark.size() + STAMP + 1) : "";
    return true;
}

} // namespace kestrava_cli
