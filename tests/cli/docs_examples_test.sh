#!/usr/bin/env bash
# Every example of the command's help, pasted in order into a shell in a
# new folder that holds the demo's data directory (./kestrava-demo, made by
# `kestrava demo`, as OSTRIN_DATA_DIR): each example must exit 0. The
# examples write their files beside it.
#   docs_examples_test.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export PATH="$bin:$PATH" TZ=UTC
unset OSTRIN_MESSAGE_LOG KESTRAVA_LIBRARY OSTRIN_SERVER OSTRIN_DATA_DIR
kestrava demo >"$work/demo.out" 2>&1 || { cat "$work/demo.out"; exit 1; }
export OSTRIN_DATA_DIR=kestrava-demo
examples=$(kestrava docs examples)
count=0
while IFS= read -r example; do
  count=$((count + 1))
  if ! bash -c "$example" >"$work/out" 2>&1; then
    echo "FAILED: $example"
    cat "$work/out"
    exit 1
  fi
done <<<"$examples"
[ "$count" -ge 20 ] || { echo "only $count examples found"; exit 1; }
echo "all $count examples ran"
