// Fixture data directories for the benchmark. Each is made by the init code
// (so its table files are exactly the ones Kestrava creates), monthly tables
// are copies of the template as the library makes them, and then records
// are filled in bulk through SQLite directly: one transaction per table, no
// flushes, and then moved to the write-ahead log, as the engine's first
// write moves a table. Filling 10^6 records through the library's durable
// writes would take most of an hour; the files that result are the same.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// The path of month's table (month 1-12) in data directory dir.
std::string month_path(const std::string &dir, int year, int month);
// The time of the first second of month (1-12) of year, UTC.
uint32_t month_start(int year, int month);

// Keyed fixture of size n: groups 1..n, n items in n/100 groups of 100, and
// n log entries in January 2024 (entry i: group 1 + i % (n/100), time
// KEYED_MONTH_START + 2i, item 1 + i % 100).
void make_keyed_fixture(const std::string &dir, long n);

// Walk fixture: 10,000 groups; 100,000 items in groups 1..1000, 100 each;
// the twelve months of 2023 with 1,000 entries each of groups 5..9 (every
// 600 s from the month's start); the 120 months of 2010-2019 with 2 entries
// each of groups 41 and 42.
void make_walk_fixture(const std::string &dir);

// An empty data directory, for the memory run.
void make_empty_fixture(const std::string &dir);

// Views fixture, a site as the kestrava command's views read it (UTC):
// VIEWS_GROUPS groups; 100 items in each (every tenth disabled; by id, a
// fifth each weekly, every 30 days, every 720 hours, every 3 months and
// counted), each due at a time spread over the 30 days either side of
// VIEWS_NOW; entries (VIEWS_ENTRIES unless told) over the 24 months of 2024
// and 2025, spread evenly over groups, items and time, with comments (the
// counted items' with a reading that rises an hour at a time) and
// technicians that vary.
constexpr int VIEWS_GROUPS = 100;
constexpr int VIEWS_ITEMS = VIEWS_GROUPS * 100;
constexpr int VIEWS_ENTRIES = 100000;
constexpr int VIEWS_MONTHS = 24;
void make_views_fixture(const std::string &dir, int entries = VIEWS_ENTRIES);
// The moment the views are asked at: the last second of 2025.
constexpr uint32_t VIEWS_NOW = 1767225599u;

// Groups, items and entries of the walk fixture that the host reads.
constexpr int WALK_GROUPS = 10000;
constexpr int WALK_ITEMS = 100000;
constexpr int WALK_LOG_GROUP = 7;
constexpr int WALK_ENTRIES_PER_MONTH = 1000;
constexpr int WALK_ENTRY_SPACING = 600;
constexpr int SPARSE_LOG_GROUP = 42;

} // namespace bench
