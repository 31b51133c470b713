#!/usr/bin/env bash
# The manual page that the build wrote is the one the command's
# declarations write now, groff reads it without a warning, and it holds
# every command of the help.
#   manual_page_test.sh KESTRAVA BUILT_PAGE
set -euo pipefail
kestrava=$1 page=$2
if ! "$kestrava" docs man | diff -u "$page" - >/dev/null; then
  echo "$page is not what \`kestrava docs man\` writes: build again"
  exit 1
fi
warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "groff warns: $warnings"; exit 1; }
for command in $("$kestrava" --json help | python3 -c 'import json,sys; print(" ".join(c["name"] for c in json.load(sys.stdin)["commands"]))'); do
  grep -q "^\.SS $command\$" "$page" || { echo "$page has no section for $command"; exit 1; }
done
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
grep -q "kestrava log list \[GROUP_CODE | \-\-all\-groups\]" <<<"$text" || { echo "the page does not show log list's usage"; exit 1; }
echo "the manual page is current"
