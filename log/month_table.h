// A month's log table from its first write to the unload: which month a
// time falls in, the month's and the template's paths, the switch that keeps
// at most one month's table open in the log slot, the creation of a missing
// month from the template, and the close at unload. Everything here runs
// with the table lock held, load and unload apart.
#pragma once

#include <cstdint>

#include "core/table_slots.h"
#include "log/log_record.h"
#include "log/months.h"
#include "platform/platform.h"

// The key buffer of key 0 of the log table.
extern log_key_value log_key;

// The month whose log table is open in log_slot; its year 0 means none.
extern calendar_record open_month;

// The buffer in which the template's path is built.
constexpr int TEMPLATE_PATH_SIZE = TABLE_PATH_SIZE;
extern char template_path[TEMPLATE_PATH_SIZE];

// Builds the path of the table of cal's month into buffer (TABLE_PATH_SIZE
// bytes): the data directory prefix, then Kestrava/YYYY-MM.DBF with the
// platform's separator. Returns false, leaving what fits, when it does not fit.
bool build_month_path(char *buffer, const char *prefix, const calendar_record &cal);

// Makes the table of cal's month the open one in the log slot: closes the
// open table if it belongs to another month, then, unless the wanted month is
// already open, builds its path in table_path and opens it. Returns 0 when
// the month's table is open afterwards, otherwise the status of the failed
// open (STATUS_PATH_TOO_LONG for a path that does not fit, which is never
// opened); table_path then still holds the path, or what fits of it, for the
// caller's report, and no monthly table is open.
int32_t switch_log_month(const calendar_record &cal);

// The switch of a write: as switch_log_month, but a month that has no table
// yet is created from the template and then opened. True when cal's month
// is open afterwards; false after a failure, which has been reported.
bool switch_log_month_creating(const calendar_record &cal);

// Reports a monthly table that would not open: source "Kestrava", the engine
// code of status, and the month's path in table_path as the text.
void report_month_failure(int32_t status);

// Reports a walk through the open table of cal's month that an engine
// error ended: source "Kestrava", the engine code of status, and the
// month's path, built anew in table_path, as the text.
void report_month_read_failure(const calendar_record &cal, int32_t status);

// At load: no monthly table is open.
void forget_open_month();
// At unload: closes the open monthly table, if any, and forgets it.
void close_open_month();
