#!/usr/bin/env bash
# Builds the project and runs the demo story on a fresh data directory,
# ./kestrava-demo by default (made anew on every run), which ends by writing
# the maintenance report of that directory; prints the report's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
dir="${1:-kestrava-demo}"
build/bin/kestrava demo --force "$dir"
echo "The demo's maintenance report: $(cd "$dir" && pwd)/pages/report.html"
