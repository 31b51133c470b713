#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers: every test with
# AddressSanitizer and UndefinedBehaviorSanitizer, leaks included (the asan
# preset, build-asan/), and the threaded tests, those whose names hold
# "Thread", with ThreadSanitizer (the tsan preset, build-tsan/). SANITIZERS
# picks the presets ("asan tsan" by default). Any report fails the test it
# came from.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh chromium
export KESTRAVA_REQUIRE_BROWSER=1
for preset in ${SANITIZERS:-asan tsan}; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
  log="build-$preset/ctest.log"
  if ! ctest --preset "$preset" -j "$(nproc)" >"$log" 2>&1; then
    grep -E "Failed|Exception|ERROR|SUMMARY" "$log" || true
    echo "sanitizer run $preset failed: see $log"
    exit 1
  fi
  grep -E "tests passed|Total Test time|Skipped" "$log"
done
