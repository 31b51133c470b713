#!/usr/bin/env bash
# Every example of docs/commands.md, pasted in order into a shell in a new
# folder: each `kestrava ...` line of the page's examples must exit 0. The
# examples work in the data directory ./plant (as OSTRIN_DATA_DIR), which
# the init example makes, and write their files beside it.
#   docs_examples_test.sh DOCS_COMMANDS_MD BIN_DIR
set -euo pipefail
page=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bin=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export PATH="$bin:$PATH" TZ=UTC OSTRIN_DATA_DIR=plant
unset OSTRIN_MESSAGE_LOG KESTRAVA_LIBRARY
examples=$(awk '/^example/ {inside=1; next} /^```/ {inside=0} inside && /^  kestrava / {sub(/^  /, ""); print}' "$page")
count=0
while IFS= read -r example; do
  count=$((count + 1))
  if ! bash -c "$example" >"$work/out" 2>&1; then
    echo "FAILED: $example"
    cat "$work/out"
    exit 1
  fi
done <<<"$examples"
[ "$count" -ge 20 ] || { echo "only $count examples found in $page"; exit 1; }
echo "all $count examples of $page ran"
