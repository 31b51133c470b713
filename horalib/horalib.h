/*
 * horalib.h - the stand-in date library: turns a time (seconds since
 * 1970-01-01 00:00:00 UTC, unsigned 32-bit) into calendar fields.
 */
#ifndef HORALIB_H
#define HORALIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define HORALIB_CALL __cdecl
#define HORALIB_API
#else
#define HORALIB_CALL
#define HORALIB_API __attribute__((visibility("default")))
#endif

/* Indexes of the nine fields that to_calendar fills. */
#define HORALIB_SECOND 0
#define HORALIB_MINUTE 1
#define HORALIB_HOUR 2
#define HORALIB_DAY 3     /* day of the month, 1-31 */
#define HORALIB_MONTH 4   /* 0 for January to 11 for December */
#define HORALIB_YEAR 5    /* the full year, 2004 for 2004 */
#define HORALIB_WEEKDAY 6 /* 0 for Sunday */
#define HORALIB_YEARDAY 7 /* 0 for 1 January */
#define HORALIB_DST 8     /* 1 while daylight-saving time is in force */
#define HORALIB_FIELDS 9

/* Fills calendar[0..8] with the fields of time: in the process's local time
 * zone (TZ honoured) when flag is 1, in UTC otherwise. Thread-safe. Returns 0,
 * or -1 (calendar all zero) when the platform cannot convert the time. */
HORALIB_API int32_t HORALIB_CALL to_calendar(uint32_t time, int32_t flag, int32_t *calendar);

#ifdef __cplusplus
}
#endif

#endif /* HORALIB_H */
