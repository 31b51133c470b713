#!/usr/bin/env bash
# The directories that the README's tour (plant/) and scripts/demo.sh
# (kestrava-demo/) make inside the checkout are ignored by git, so they
# never show up as changes. Skipped (77) outside a git checkout.
# Arguments: SOURCE_DIR
set -euo pipefail
source=$1
command -v git >/dev/null && git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1 || exit 77
for dir in plant kestrava-demo; do
  git -C "$source" check-ignore -q "$dir/KV2Group.DBF" || { echo "checkout test: $dir/ is not ignored" >&2; exit 1; }
done
echo "checkout test: passed"
