// Corrections to the log, which stays append-only: a wrong entry is voided
// by a new entry of the same group and item, the void, whose comment is
// "VOID <the voided entry's time in UTC, ISO 8601> <reason>", for instance
// "VOID 2026-03-05T07:30:00Z wrong item". The void is filed in the voided
// entry's month, within VOID_WINDOW seconds of it: at the first second
// after it that the item has free, or, at a month's very end, the last one
// free before it. So a view that reads the voided entry reads its void in
// the same month's table. Views leave voided entries and voids out unless
// asked to show them.
#pragma once

#include <cstdint>
#include <string>

namespace kestrava_cli {

// How far after the voided entry its void may lie.
constexpr uint32_t VOID_WINDOW = 3600;

// What the comment of a void begins with (part of the log's convention:
// do not change).
constexpr const char *VOID_MARK = "VOID ";

// The longest reason a void's comment holds: the comment's 80 bytes less
// the mark, the time and the space after it.
constexpr size_t VOID_REASON_WIDTH = 80 - 5 - 20 - 1;

// The seconds where the void of an entry at time may lie: within the window
// either side of it, inside its month (of the zone this process works in).
void void_window(uint32_t time, uint32_t &first, uint32_t &last);

// The comment of the void of an entry at voided_time, for reason (checked
// by the caller to fit VOID_REASON_WIDTH).
std::string void_comment(uint32_t voided_time, const std::string &reason);

// True when comment is that of a void, with the voided entry's time and the
// reason read out.
bool read_void_comment(const std::string &comment, uint32_t &voided_time, std::string &reason);

} // namespace kestrava_cli
