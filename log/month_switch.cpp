// Choosing, naming and switching the open monthly log table.
#include "log/month_switch.h"

#include <cstdio>

#include "platform/runtime.h"
#include "report/report.h"

namespace {
constexpr const char *TEMPLATE_NAME = "KV2Log.DBF";

// The name of a month's table under the data directory, with the system's
// separator. The month is printed with at least two digits and the year in
// a field at least four wide.
constexpr const char *MONTH_PATH_FORMAT = "%sKestrava%c%4d-%.2d.DBF";

int32_t year_of(const calendar_record &cal) { return cal.field[CALENDAR_YEAR]; }
int32_t month_of(const calendar_record &cal) { return cal.field[CALENDAR_MONTH]; }
} // namespace

log_key_value log_key = {};
char template_path[TEMPLATE_PATH_SIZE];

calendar_record calendar_of(uint32_t time) {
    calendar_record cal = {};
    to_calendar(time, 1, cal.field);
    return cal;
}

bool same_month(const calendar_record &a, const calendar_record &b) {
    return year_of(a) == year_of(b) && month_of(a) == month_of(b);
}

bool build_month_path(char *buffer, const char *prefix, const calendar_record &cal) {
    int length = std::snprintf(buffer, TABLE_PATH_SIZE, MONTH_PATH_FORMAT, prefix ? prefix : "", PATH_SEPARATOR,
                               year_of(cal), month_of(cal) + 1);
    return length >= 0 && length < TABLE_PATH_SIZE;
}

bool build_template_path() { return build_table_path(template_path, data_directory(), TEMPLATE_NAME); }

int32_t switch_log_month(const calendar_record &cal) {
    if (year_of(open_month) != 0 && !same_month(open_month, cal)) {
        close_table(log_slot);
        open_month.field[CALENDAR_YEAR] = 0;
    }
    if (year_of(open_month) != 0) return STATUS_OK;
    // A path cut off at the buffer's end would name another file: it is
    // never opened, and counts as an open failure of its own.
    if (!build_month_path(table_path, data_directory(), cal)) return STATUS_PATH_TOO_LONG;
    int32_t status = open_table(log_slot, table_path);
    if (status == STATUS_OK) open_month = cal;
    return status;
}

void report_month_failure(int32_t status) { report_error("Kestrava", engine_code(status), table_path); }
