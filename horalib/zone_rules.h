// The rules of a time zone as the zone database's compiled files (TZif,
// RFC 8536) hold them: the UTC offset and daylight-saving flag of local
// time at any moment, from the file's transitions and, after the last, the
// POSIX TZ rule at its end. The stand-in date library's local time on
// Windows, whose C runtime reads no zone by its IANA name.
#ifndef HORALIB_ZONE_RULES_H
#define HORALIB_ZONE_RULES_H

#include <cstdint>
#include <string>
#include <vector>

namespace horalib {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// the date of such a day (H. Hinnant's days_from_civil and civil_from_days).
int64_t days_from_civil(int64_t year, int month, int day);
void civil_from_days(int64_t days, int32_t &year, int32_t &month, int32_t &day);

class zone_rules {
  public:
    // Reads the TZif file's bytes; false (and no rules) when they are not
    // one, or hold nothing to convert by.
    bool load(const std::string &bytes);
    // Reads the POSIX TZ rule alone ("CET-1CEST,M3.5.0,M10.5.0/3"); false
    // when it is not one.
    bool load_rule(const std::string &rule);

    // Local time at the moment t (seconds since 1970 UTC): its offset east
    // of UTC in seconds, and whether daylight-saving time is in force.
    void local_at(int64_t t, int32_t &offset, bool &dst) const;

  private:
    struct local_type {
        int32_t offset = 0;
        bool dst = false;
    };
    // The POSIX rule after the last transition: standard time, and, when
    // the zone has daylight-saving time, the rule of its start and end.
    struct change {
        char kind = 0;        // 'M' month/week/day, 'J' day 1-365 without 29 February, 'D' day 0-365
        int month = 0, week = 0, day = 0;
        int32_t time = 7200;  // seconds after local midnight
    };
    struct posix_rule {
        bool valid = false, has_dst = false;
        local_type standard, daylight;
        change start, end;
    };

    bool parse_rule(const std::string &text, posix_rule &rule) const;
    // The moment in UTC of the change in year, whose local clock runs at
    // offset before it.
    static int64_t change_moment(const change &c, int64_t year, int32_t offset);
    static void rule_at(const posix_rule &rule, int64_t t, int32_t &offset, bool &dst);

    std::vector<int64_t> transitions_;
    std::vector<uint8_t> transition_types_;
    std::vector<local_type> types_;
    posix_rule rule_;
};

} // namespace horalib

#endif
