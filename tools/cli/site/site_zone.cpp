// The site's time zone and this process's local time. The zone database is
// the system's (TZDIR, else /usr/share/zoneinfo), the one the C library
// reads local time from.
#include "site/site_zone.h"

#include "system/os.h"
#include "values/errors.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>
#include <filesystem>

namespace kestrava_cli {

namespace {

namespace fs = std::filesystem;

std::string zone_database() {
    const char *setting = std::getenv("TZDIR");
    return setting && *setting ? setting : default_zone_database();
}

// The bytes of the zone database's file for name, or "" when there is none
// that holds zone rules (a TZif file).
std::string zone_rules(const std::string &name) {
    std::ifstream in(zone_database() + "/" + name, std::ios::binary);
    if (!in) return "";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.compare(0, 4, "TZif") == 0 ? bytes : "";
}

// True when name has the shape of a zone's name: parts of letters, digits
// and "_+-" joined by '/', none of them "." or "..".
bool zone_name_shape(const std::string &name) {
    if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/') return false;
    size_t part_start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            const std::string part = name.substr(part_start, i - part_start);
            if (part.empty() || part == "." || part == "..") return false;
            part_start = i + 1;
            continue;
        }
        const char c = name[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '+' || c == '-';
        if (!plain) return false;
    }
    return true;
}

// The zone name of a path into the zone database ("/usr/share/zoneinfo/
// Europe/Paris" gives "Europe/Paris"), or "".
std::string name_in_database(const std::string &path) {
    const std::string marker = "zoneinfo/";
    const size_t at = path.rfind(marker);
    if (at == std::string::npos) return "";
    std::string name = path.substr(at + marker.size());
    // The database's own copies under posix/ are the same zones.
    if (name.rfind("posix/", 0) == 0) name = name.substr(6);
    return check_zone_name(name).empty() ? name : "";
}

} // namespace

std::string check_zone_name(const std::string &name) {
    if (!zone_name_shape(name))
        return "\"" + name + "\" is not the name of a time zone (an IANA name such as Europe/Paris or UTC)";
    // The database also holds zones that count leap seconds, which the
    // library's times do not, and names that are no zone of their own.
    if (name.rfind("right/", 0) == 0 || name == "localtime" || name == "posixrules" || name == "Factory")
        return "\"" + name + "\" is not a zone a site can use: give an IANA name such as Europe/Paris or UTC";
    if (zone_rules(name).empty())
        return "there is no time zone \"" + name + "\" in the zone database " + zone_database() +
               " (an IANA name such as Europe/Paris or UTC)";
    return "";
}

std::string workstation_zone(std::string &detail) {
    detail.clear();
    if (const char *tz = std::getenv("TZ"); tz && *tz) {
        std::string name = *tz == ':' ? tz + 1 : tz;
        if (!name.empty() && name.front() == '/') name = name_in_database(name);
        if (!name.empty() && check_zone_name(name).empty()) return name;
        detail = std::string("TZ is \"") + tz + "\", which names no zone of the zone database";
        return "";
    }
#if defined(_WIN32)
    // Windows names its zones its own way ("W. Europe Standard Time").
    const std::string name = system_zone(detail);
    if (name.empty()) return "";
    detail = check_zone_name(name);
    return detail.empty() ? name : "";
#else
    std::error_code error;
    const fs::path link = fs::read_symlink("/etc/localtime", error);
    if (!error) {
        const std::string name = name_in_database(link.string());
        if (!name.empty()) return name;
    }
    std::ifstream timezone_file("/etc/timezone");
    std::string named;
    if (timezone_file && std::getline(timezone_file, named) && check_zone_name(named).empty()) return named;
    if (!fs::exists("/etc/localtime", error)) return "UTC";
    detail = "/etc/localtime is no link into the zone database, and /etc/timezone names no zone";
    return "";
#endif
}

bool same_zone(const std::string &a, const std::string &b) {
    if (a == b) return true;
    const std::string rules = zone_rules(a);
    return !rules.empty() && rules == zone_rules(b);
}

void use_zone(const std::string &zone) {
#if defined(_WIN32)
    // The date library finds the zone in the same database as the command.
    if (!set_environment("TZDIR", zone_database()) || !set_environment("TZ", zone))
        throw command_failure("cannot set the time zone " + zone);
    _tzset();
#else
    if (setenv("TZ", zone.c_str(), 1) != 0) throw command_failure("cannot set the time zone " + zone);
    tzset();
#endif
}

} // namespace kestrava_cli
