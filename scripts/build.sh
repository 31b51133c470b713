#!/usr/bin/env bash
# Configures and builds the project in build/ with the default preset
# (Ninja, release with debug info; CMakePresets.json).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
