#!/usr/bin/env bash
# Builds the project and runs the benchmark: every operation through the
# library beside SQLite doing the same work, on fixture data directories in
# a temporary folder ($TMPDIR, /tmp by default), then the memory run. Prints
# the table on standard output (progress on standard error). About four
# minutes; --quick (10^3 and 10^5 records, 10^5 entries in the memory run,
# fewer rounds) takes under one. Other options: --sizes N,N,...
# --memory-entries N, --keep (leave the fixtures in place).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >&2
exec build/bin/kestrava_bench "$@"
