#!/usr/bin/env bash
# What the README's tour (plant/, items.csv, report.html, worklist.html) and
# scripts/demo.sh (kestrava-demo/) make inside the checkout is ignored by
# git, so it never shows up as a change. Skipped (77) outside a git checkout.
# Arguments: SOURCE_DIR
set -euo pipefail
source=$1
command -v git >/dev/null && git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1 || exit 77
for path in plant/KV2Group.DBF kestrava-demo/KV2Group.DBF items.csv report.html worklist.html; do
  git -C "$source" check-ignore -q "$path" || { echo "checkout test: $path is not ignored" >&2; exit 1; }
done
echo "checkout test: passed"
