#!/usr/bin/env bash
# Builds the project and runs every test (the default presets).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
ctest --preset default -j "$(nproc)"
