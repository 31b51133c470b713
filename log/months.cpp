// Calendar months.
#include "log/months.h"

calendar_record calendar_of(uint32_t time) {
    calendar_record cal = {};
    to_calendar(time, 1, cal.field);
    return cal;
}

bool same_month(const calendar_record &a, const calendar_record &b) {
    return year_of(a) == year_of(b) && month_of(a) == month_of(b);
}

bool month_after(const calendar_record &a, const calendar_record &b) {
    if (year_of(a) != year_of(b)) return year_of(a) > year_of(b);
    return month_of(a) > month_of(b);
}

void advance_month(calendar_record &cal) {
    if (++cal.field[CALENDAR_MONTH] > 11) {
        cal.field[CALENDAR_MONTH] = 0;
        ++cal.field[CALENDAR_YEAR];
    }
}
