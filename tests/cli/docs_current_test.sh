#!/usr/bin/env bash
# docs/commands.md is what the command's declarations write: it fails
# while the committed page is stale.
#   docs_current_test.sh KESTRAVA DOCS_COMMANDS_MD
set -euo pipefail
if ! "$1" docs markdown | diff -u "$2" -; then
  echo "$2 is stale: write it anew with \`cmake --build build --target kestrava_docs\`"
  exit 1
fi
