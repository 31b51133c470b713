// The date conversion of the stand-in date library. On Windows, whose C
// runtime knows no zone by its IANA name, local time follows the zone that
// TZ names ("Europe/Paris") through its file in the zone database that the
// package ships (TZDIR, else share\zoneinfo beside the folder of
// Horalib.dll), or a POSIX rule that TZ holds; the C runtime's local time
// only when TZ names neither.
#include "horalib.h"

#include <cstring>
#include <ctime>

#if defined(_WIN32)
#include "zone_rules.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#endif

namespace {

#if defined(_WIN32)
// The folder of this library, with its separator: "C:\Kestrava\platform\".
std::string library_folder() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&library_folder), &self))
        return "";
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(self, path, sizeof path);
    if (length == 0 || length >= sizeof path) return "";
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// True when name has the shape of a zone's name in the database: parts of
// letters, digits and "_+-" joined by '/', none of them "." or "..".
bool zone_name(const std::string &name) {
    if (name.empty() || name.front() == '/' || name.back() == '/' || name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
              c == '-' || c == '/'))
            return false;
    return true;
}

// The rules of local time for the TZ in force, or null when TZ names no
// zone this library can read. Kept until TZ or TZDIR changes.
std::shared_ptr<const horalib::zone_rules> local_rules() {
    static std::mutex guard;
    static std::string known_tz, known_dir;
    static std::shared_ptr<const horalib::zone_rules> known;
    const char *tz_setting = std::getenv("TZ");
    const char *dir_setting = std::getenv("TZDIR");
    const std::string tz = tz_setting ? tz_setting : "", dir = dir_setting ? dir_setting : "";
    std::lock_guard<std::mutex> lock(guard);
    if (known && tz == known_tz && dir == known_dir) return known;
    known_tz = tz;
    known_dir = dir;
    known.reset();
    const std::string name = !tz.empty() && tz[0] == ':' ? tz.substr(1) : tz;
    if (name.empty()) return known;
    auto rules = std::make_shared<horalib::zone_rules>();
    if (zone_name(name)) {
        const std::string database = dir.empty() ? library_folder() + "..\\share\\zoneinfo" : dir;
        std::ifstream in(database + "\\" + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (rules->load(bytes)) known = rules;
    }
    if (!known && rules->load_rule(name)) known = rules;
    return known;
}

#endif

} // namespace

extern "C" int32_t HORALIB_CALL to_calendar(uint32_t time, int32_t flag, int32_t *calendar) {
    std::memset(calendar, 0, HORALIB_FIELDS * sizeof(int32_t));
    std::tm fields{};
#if defined(_WIN32)
    if (flag == 1) {
        if (const auto rules = local_rules()) {
            int32_t offset = 0;
            bool dst = false;
            rules->local_at(int64_t(time), offset, dst);
            const int64_t local = int64_t(time) + offset;
            const int64_t days = (local >= 0 ? local : local - 86399) / 86400;
            const int64_t second_of_day = local - days * 86400;
            int32_t year = 0, month = 0, day = 0;
            horalib::civil_from_days(days, year, month, day);
            calendar[HORALIB_SECOND] = int32_t(second_of_day % 60);
            calendar[HORALIB_MINUTE] = int32_t(second_of_day / 60 % 60);
            calendar[HORALIB_HOUR] = int32_t(second_of_day / 3600);
            calendar[HORALIB_DAY] = day;
            calendar[HORALIB_MONTH] = month - 1;
            calendar[HORALIB_YEAR] = year;
            calendar[HORALIB_WEEKDAY] = int32_t(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
            calendar[HORALIB_YEARDAY] = int32_t(days - horalib::days_from_civil(year, 1, 1));
            calendar[HORALIB_DST] = dst ? 1 : 0;
            return 0;
        }
    }
    // The C runtime's 64-bit conversions: its time_t is 32 bits wide on this
    // target, and would take the times after 2038-01-19 for ones before 1970.
    const __time64_t seconds = static_cast<__time64_t>(time);
    bool converted = (flag == 1 ? _localtime64_s(&fields, &seconds) : _gmtime64_s(&fields, &seconds)) == 0;
#else
    std::time_t seconds = static_cast<std::time_t>(time);
    bool converted = (flag == 1 ? localtime_r(&seconds, &fields) : gmtime_r(&seconds, &fields)) != nullptr;
#endif
    if (!converted) return -1;
    calendar[HORALIB_SECOND] = fields.tm_sec;
    calendar[HORALIB_MINUTE] = fields.tm_min;
    calendar[HORALIB_HOUR] = fields.tm_hour;
    calendar[HORALIB_DAY] = fields.tm_mday;
    calendar[HORALIB_MONTH] = fields.tm_mon;
    calendar[HORALIB_YEAR] = fields.tm_year + 1900;
    calendar[HORALIB_WEEKDAY] = fields.tm_wday;
    calendar[HORALIB_YEARDAY] = fields.tm_yday;
    calendar[HORALIB_DST] = fields.tm_isdst > 0 ? 1 : 0;
    return 0;
}
