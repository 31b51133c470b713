#!/usr/bin/env bash
# Builds the project and runs the benchmark: every operation through the
# library beside SQLite doing the same work, on fixture data directories in
# a temporary folder ($TMPDIR, /tmp by default), then the memory run. Prints
# the table on standard output (progress on standard error). About a
# minute, most of it the 10^6-record fixture and the memory run; --quick
# (10^3 and 10^5 records, 10^5 entries in the memory run, fewer rounds)
# about 15 s. Other options:
# --sizes N,N,... --memory-entries N, --keep (leave the fixtures in place).
#
# scripts/bench.sh --views [--rounds N] [--entries N] [--keep] instead times
# the kestrava command's views (due, summary, report, log list of every
# group) on a data directory of 100 groups, 10,000 items and 100,000 entries
# (or N) over 24 months, with each view's peak resident memory.
# Then the imports of its sheets (its groups, its items three times over,
# its entries) into a new data directory, each timed whole.
#
# scripts/bench.sh --server [--quick] [--groups N] instead times the library
# with its tables on a PostgreSQL server beside raw libpq, and durable writes
# a second of 1 and 8 writers on the server and in files, on a throwaway
# server that it starts (scripts/pg-server.sh) and stops; OSTRIN_SERVER,
# when set, names a server to use instead. About half a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >&2
if [ "${1:-}" = "--views" ]; then
  shift
  exec build/bin/kestrava_bench_views "$@"
fi
if [ "${1:-}" = "--server" ]; then
  shift
  if [ -n "${OSTRIN_SERVER:-}" ]; then
    exec build/bin/kestrava_bench_server "$@"
  fi
  exec scripts/pg-server.sh run sh -c 'OSTRIN_SERVER="$OSTRIN_TEST_SERVER" exec build/bin/kestrava_bench_server "$@"' sh "$@"
fi
exec build/bin/kestrava_bench "$@"
