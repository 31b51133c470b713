#!/usr/bin/env bash
# Builds the project and runs the demo story on a fresh data directory,
# ./kestrava-demo by default (made anew on every run).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec build/bin/kestrava demo --force "${1:-kestrava-demo}"
