#!/usr/bin/env bash
# Builds the project and runs every test (the default presets).
set -euo pipefail
cd "$(dirname "$0")/.."
# The report page is tested in a real browser: here it must be there.
scripts/install-deps.sh chromium
export KESTRAVA_REQUIRE_BROWSER=1
scripts/build.sh
ctest --preset default -j "$(nproc)"
