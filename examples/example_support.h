/* example_support.h - small helpers the three examples share: the site's
 * zone, the library's fixed-width texts to and from C strings, local times
 * to and from the library's time values, and one line per refused call.
 *
 * The library's times are seconds since 1970-01-01 00:00:00 UTC in an
 * unsigned 32-bit value; it files each log entry under the month of its
 * time in the process's local time zone (TZ), which is the site's zone
 * once use_site_zone has run; these helpers read and show times in it. */
#ifndef KESTRAVA_EXAMPLE_SUPPORT_H
#define KESTRAVA_EXAMPLE_SUPPORT_H

/* localtime_r; included before any system header. */
#ifndef _POSIX_C_SOURCE
#define _POSIX_C_SOURCE 200809L
#endif

#include <kestrava.h>

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Fills a fixed-width field from a C string, padded with spaces. Returns 0
 * (and leaves the field alone) when the text does not fit: a text is never
 * cut, since a cut code or description would name something else. */
static inline int to_field(char *field, size_t width, const char *text) {
    size_t length = strlen(text);
    if (length > width) return 0;
    memset(field, ' ', width);
    memcpy(field, text, length);
    return 1;
}

/* Copies a fixed-width field into a C string of width + 1 bytes, without
 * its trailing spaces and NULs. */
static inline void from_field(char *text, const char *field, size_t width) {
    memcpy(text, field, width);
    text[width] = '\0';
    while (width > 0 && (text[width - 1] == ' ' || text[width - 1] == '\0')) text[--width] = '\0';
}

/* Reads an int in [low, high] from text; 0 when it is not one. */
static inline int parse_int(const char *text, long low, long high, int *value) {
    char *end;
    errno = 0;
    long parsed = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return 0;
    *value = (int)parsed;
    return 1;
}

/* The library's time value of a local clock time; month and day may run
 * past their ends (month 13 is January of the next year, day 32 a day of
 * the next month), as mktime allows. 0 for a time outside the library's
 * range. */
static inline int local_time_value(int year, int month, int day, int hour, int minute, uint32_t *time_value) {
    struct tm fields;
    memset(&fields, 0, sizeof fields);
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_isdst = -1; /* the zone's rule for that day decides */
    time_t seconds = mktime(&fields);
    if (seconds == (time_t)-1 || seconds < 0 || (long long)seconds > (long long)UINT32_MAX) return 0;
    *time_value = (uint32_t)seconds;
    return 1;
}

/* The time value of a local "YYYY-MM-DD HH:MM"; 0 for anything else. */
static inline int parse_local_time(const char *text, uint32_t *time_value) {
    int year, month, day, hour, minute;
    char rest;
    if (sscanf(text, "%4d-%2d-%2d %2d:%2d%c", &year, &month, &day, &hour, &minute, &rest) != 5) return 0;
    return local_time_value(year, month, day, hour, minute, time_value);
}

/* Writes a time value as local "YYYY-MM-DD HH:MM" into text (17 bytes). */
static inline void format_local_time(char *text, size_t size, uint32_t time_value) {
    time_t seconds = (time_t)time_value;
    struct tm fields;
    if (!localtime_r(&seconds, &fields) || strftime(text, size, "%Y-%m-%d %H:%M", &fields) == 0)
        snprintf(text, size, "@%lu", (unsigned long)time_value);
}

/* Makes the site's zone the process's local time, as every host of a site
 * must before its first call: the library files entries by the month of
 * their local time. The zone is the "zone = NAME" line of the data
 * directory's kestrava-site.conf (a site on a server keeps it in its table
 * KV2Site.DBF instead: there, set TZ yourself). Without one, the process's
 * own zone stays. */
static inline void use_site_zone(void) {
    const char *directory = getenv("OSTRIN_DATA_DIR");
    char path[4096], line[512];
    snprintf(path, sizeof path, "%s%s%s", directory && *directory ? directory : ".", "/", "kestrava-site.conf");
    FILE *settings = fopen(path, "r");
    if (!settings) return;
    while (fgets(line, sizeof line, settings)) {
        char zone[256];
        if (sscanf(line, " zone = %255s", zone) == 1) {
            setenv("TZ", zone, 1);
            tzset();
            break;
        }
    }
    fclose(settings);
}

/* The name of a result code, for messages. */
static inline const char *result_name(int result) {
    switch (result) {
    case KESTRAVA_RESULT_OK: return "OK";
    case KESTRAVA_RESULT_FAILED: return "FAILED";
    case KESTRAVA_RESULT_NO_MEMORY: return "NO_MEMORY";
    case KESTRAVA_RESULT_NOT_FOUND: return "NOT_FOUND";
    case KESTRAVA_RESULT_WRONG_SCHEDULE: return "WRONG_SCHEDULE";
    default: return "an unknown result";
    }
}

/* Prints "PROGRAM: WHAT (RESULT)" on stderr when result is not OK, and
 * returns whether it was OK. A FAILED call may have posted a report to the
 * platform's message log (`kestrava messages` shows it). */
static inline int succeeded(const char *program, int result, const char *what) {
    if (result == KESTRAVA_RESULT_OK) return 1;
    fprintf(stderr, "%s: %s (%s)\n", program, what, result_name(result));
    return 0;
}

#endif /* KESTRAVA_EXAMPLE_SUPPORT_H */
