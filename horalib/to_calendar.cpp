// The date conversion of the stand-in date library.
#include "horalib.h"

#include <cstring>
#include <ctime>

// Converts into a local tm and copies field by field; clearing the array first is what leaves
// zeros behind on the -1 return.
extern "C" int32_t HORALIB_CALL to_calendar(uint32_t time, int32_t flag, int32_t *calendar) {
    std::memset(calendar, 0, HORALIB_FIELDS * sizeof(int32_t));
    std::time_t seconds = static_cast<std::time_t>(time);
    std::tm fields{};
#if defined(_WIN32)
    bool converted = (flag == 1 ? localtime_s(&fields, &seconds) : gmtime_s(&fields, &seconds)) == 0;
#else
    // The POSIX calls take the time first and return null on failure; the Windows ones take the
    // result first and return 0 on success.
    bool converted = (flag == 1 ? localtime_r(&seconds, &fields) : gmtime_r(&seconds, &fields)) != nullptr;
#endif
    if (!converted) return -1;
    calendar[HORALIB_SECOND] = fields.tm_sec;
    calendar[HORALIB_MINUTE] = fields.tm_min;
    calendar[HORALIB_HOUR] = fields.tm_hour;
    calendar[HORALIB_DAY] = fields.tm_mday;
    calendar[HORALIB_MONTH] = fields.tm_mon;
    // tm_year counts from 1900, so 104 gives 2004.
    calendar[HORALIB_YEAR] = fields.tm_year + 1900;
    calendar[HORALIB_WEEKDAY] = fields.tm_wday;
    calendar[HORALIB_YEARDAY] = fields.tm_yday;
    // A negative tm_isdst means unknown and is stored as 0.
    calendar[HORALIB_DST] = fields.tm_isdst > 0 ? 1 : 0;
    return 0;
}
