// The benchmark's host process: loaded with the library against one fixture
// data directory (OSTRIN_DATA_DIR), it measures one scenario and writes its
// result lines to standard output for the driver.
#pragma once

#include <string>

namespace bench {

// How much work each scenario does: rounds of the median and operations per
// round are multiplied by this (1 normally, less in quick mode).
struct effort {
    double scale = 1;
    int rounds(int normal) const { int r = int(normal * scale); return r < 7 ? 7 : r; }
    int ops(int normal) const { int n = int(normal * scale); return n < 1 ? 1 : n; }
};

// Keyed reads and writes in the keyed fixture of n records at dir.
void run_keyed(const std::string &dir, long n, const effort &effort);
// Listings, range queries and month switches in the walk fixture at dir.
void run_walks(const std::string &dir, const effort &effort);
// Peak memory of writing entries log entries across 12 months and walking them.
void run_memory(const std::string &dir, long entries);
// The bounds on reads that share a snapshot, between processes on the walk
// fixture at dir (host_snapshots.cpp), and one process's part in them.
void run_snapshots(const std::string &dir);
int run_snapshot_role(const std::string &role, const std::string &times_path, int reader);
// calls calls of one side of a scenario on the walk fixture at dir, for
// counting instructions (see host_count.cpp).
void run_count(const std::string &dir, const std::string &scenario, const std::string &side, int calls);

} // namespace bench
