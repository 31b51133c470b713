#!/usr/bin/env bash
# The README's tour of the command, its lines run in order as a newcomer
# pastes them, in a new folder with the built command as $k: each must exit
# 0, whatever today's date (its history is old, and given as such).
#   readme_tour_test.sh README KESTRAVA
set -euo pipefail
readme=$1 k=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export TZ=UTC
unset OSTRIN_MESSAGE_LOG KESTRAVA_LIBRARY OSTRIN_SERVER OSTRIN_DATA_DIR
count=0
while IFS= read -r line; do
  count=$((count + 1))
  if ! k=$k bash -c "$line" >"$work/out" 2>&1; then
    echo "FAILED: $line"
    cat "$work/out"
    exit 1
  fi
done < <(sed -n 's/^    \(\$k .*\)$/\1/p' "$readme")
[ "$count" -ge 15 ] || { echo "only $count lines of the tour found"; exit 1; }
echo "all $count lines of the README's tour ran"
