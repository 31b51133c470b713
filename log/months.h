// Calendar months as the log files its entries: the month of a time, as
// the date library gives it, and the arithmetic of months (comparing them,
// stepping to the next). A month is named by a calendar record's year and
// month fields; its other seven fields play no part.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The calendar record of a time, as the date library gives it. Called with
// the table lock held.
calendar_record calendar_of(uint32_t time);

// The full calendar year, and the month 0 (January) to 11 (December).
inline int32_t year_of(const calendar_record &cal) { return cal.field[CALENDAR_YEAR]; }
inline int32_t month_of(const calendar_record &cal) { return cal.field[CALENDAR_MONTH]; }

// True when a and b have the same calendar year and month.
bool same_month(const calendar_record &a, const calendar_record &b);

// True when a's month comes after b's.
bool month_after(const calendar_record &a, const calendar_record &b);

// Moves cal on to the next calendar month: December is followed by January
// of the next year.
void advance_month(calendar_record &cal);
