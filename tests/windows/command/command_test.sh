#!/usr/bin/env bash
# kestrava.exe under Wine against the stand-in engine's files, beside the
# Linux build's kestrava on the same data: the demo's story (init, groups,
# items, log entries with their due rules, due, the report page), every
# listing as CSV byte for byte the same on both, a CSV import read back, a
# Windows data directory listed by a later Wine process and by Linux after
# copying, text in UTF-8 with the same column widths, the site's zone,
# exit statuses, and Ctrl-C during an import.
#
#   command_test.sh LINUX_KESTRAVA WINDOWS_KESTRAVA
set -euo pipefail
linux_command="$1"
windows_command="$2"
if [ ! -x "$linux_command" ]; then
  echo "no Linux command at $linux_command: build it with" \
    "'cmake --build --preset default --target kestrava_command' (scripts/windows-tests.sh does)" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A step that fails without saying so (a command that hung past its
# timeout, a pipeline under set -e) names itself, its line and its status,
# so that a log of a failed run says where it stopped.
trap 'echo "FAILED: line $LINENO exited with status $?: $BASH_COMMAND" >&2' ERR
# The workstation's zone is UTC on both sides; the site zones are set below.
export TZ=UTC WINEDEBUG=-all
unset OSTRIN_DATA_DIR OSTRIN_SERVER OSTRIN_MESSAGE_LOG KESTRAVA_LIBRARY KESTRAVA_PLATFORM

# Wine reaches the machine's files through Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
on_linux() { "$linux_command" --data "$1" "${@:2}"; }
# A Wine process that has not ended in two minutes has hung: it fails the
# test, which says so, instead of holding it to ctest's timeout.
on_windows() {
  local status=0
  timeout 120 wine "$windows_command" --data "$(windows_path "$1")" "${@:2}" || status=$?
  if [ "$status" = 124 ]; then echo "FAILED: kestrava.exe ${*:2} on $1 did not end within 120 s" >&2; fi
  return "$status"
}
passed=0
same() { # what, expected file, actual file
  if ! cmp -s "$2" "$3"; then
    echo "FAILED: $1" >&2
    diff "$2" "$3" >&2 || true
    exit 1
  fi
  passed=$((passed + 1))
  echo "ok: $1"
}
expect_status() { # what, expected status, command...
  local status=0
  "${@:3}" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  if [ "$status" != "$2" ]; then
    echo "FAILED: $1: exit status $status, not $2" >&2
    cat "$work/out.txt" "$work/err.txt" >&2
    exit 1
  fi
  passed=$((passed + 1))
  echo "ok: $1"
}

# The demo's story on both: its listings, as CSV, are the same bytes.
wine "$windows_command" demo "$(windows_path "$work/windows-demo")" >"$work/windows-demo.txt"
"$linux_command" demo "$work/linux-demo" >"$work/linux-demo.txt"
grep -q "The demo is done" "$work/windows-demo.txt" || { echo "FAILED: the demo under Wine" >&2; exit 1; }
listings=(
  "group list"
  "item list --all"
  "log list"
  "log list --grep seal --last 2"
  "due --at 2026-03-31"
  "summary --from 2025-11-01 --to 2026-03-31"
)
for listing in "${listings[@]}"; do
  read -ra words <<<"$listing"
  on_linux "$work/linux-demo" --format csv "${words[@]}" >"$work/linux.csv"
  on_windows "$work/windows-demo" --format csv "${words[@]}" >"$work/windows.csv"
  grep -q $'\r$' "$work/windows.csv" || { echo "FAILED: $listing: CSV without CRLF line ends" >&2; exit 1; }
  same "$listing: the same CSV from kestrava.exe as from Linux" "$work/linux.csv" "$work/windows.csv"
done

# The report page: the same page but for the data directory's name and the
# moment it was made.
on_linux "$work/linux-demo" report --from 2025-11-01 --to 2026-03-31 --at 2026-03-31 -o "$work/linux.html" >/dev/null
on_windows "$work/windows-demo" report --from 2025-11-01 --to 2026-03-31 --at 2026-03-31 \
  -o "$(windows_path "$work/windows.html")" >/dev/null
sed "s#$(windows_path "$work/windows-demo" | sed 's/\\/\\\\/g')#DIR#; /class=\"meta\">Made /d" "$work/windows.html" \
  >"$work/windows-page.html"
sed "s#$work/linux-demo#DIR#; /class=\"meta\">Made /d" "$work/linux.html" >"$work/linux-page.html"
grep -q "Inspect shaft seals" "$work/windows-page.html" || { echo "FAILED: the report page has no items" >&2; exit 1; }
same "the report page from kestrava.exe is Linux's" "$work/linux-page.html" "$work/windows-page.html"

# A directory written by kestrava.exe, listed on Linux after copying.
cp -a "$work/windows-demo" "$work/windows-demo-copied"
for listing in "log list" "item list --all"; do
  read -ra words <<<"$listing"
  on_windows "$work/windows-demo" --format csv "${words[@]}" >"$work/windows.csv"
  on_linux "$work/windows-demo-copied" --format csv "${words[@]}" >"$work/linux.csv"
  same "$listing: a Wine data directory lists the same on Linux" "$work/windows.csv" "$work/linux.csv"
done

# A CSV import: Linux's sheets read by kestrava.exe into a new directory
# give the same sheets back.
on_linux "$work/linux-demo" --format csv group list >"$work/groups.csv"
on_linux "$work/linux-demo" --format csv item list --all >"$work/items.csv"
on_windows "$work/imported" init --tz UTC >/dev/null
on_windows "$work/imported" import groups "$(windows_path "$work/groups.csv")" >/dev/null
on_windows "$work/imported" import items "$(windows_path "$work/items.csv")" >/dev/null
on_windows "$work/imported" --format csv item list --all >"$work/items-again.csv"
same "items imported by kestrava.exe export as they were imported" "$work/items.csv" "$work/items-again.csv"

# Text in UTF-8, aligned by display width as on Linux; CRLF on Windows.
for side in linux windows; do
  "on_$side" "$work/text-$side" init --tz UTC >/dev/null
  "on_$side" "$work/text-$side" group add PUMPS "Pompes à eau" >/dev/null
  "on_$side" "$work/text-$side" group add 泵 "水泵 (CJK, two columns each)" >/dev/null
  "on_$side" "$work/text-$side" group list >"$work/text-$side.txt"
done
grep -q $'\r$' "$work/text-windows.txt" || { echo "FAILED: the text listing has no CRLF line ends" >&2; exit 1; }
tr -d '\r' <"$work/text-windows.txt" >"$work/text-windows-lf.txt"
same "a text listing of UTF-8 texts is aligned as on Linux" "$work/text-linux.txt" "$work/text-windows-lf.txt"

# The site's zone: a site in Paris files an entry at 23:30 on 31 January
# (22:30 UTC) in January, and refuses a time that the spring change skips.
for side in linux windows; do
  "on_$side" "$work/zone-$side" init --tz Europe/Paris >/dev/null
  "on_$side" "$work/zone-$side" group add PUMPS Pumps >/dev/null
  "on_$side" "$work/zone-$side" item add PUMPS 1 --desc "Check seals" --schedule 3 14 >/dev/null
  "on_$side" "$work/zone-$side" log add PUMPS 1 --at "2026-01-31 23:30" --tech JM --backdate >/dev/null
  "on_$side" "$work/zone-$side" log add PUMPS 1 --at "2026-07-01 12:00" --tech JM --backdate >/dev/null
  "on_$side" "$work/zone-$side" --format csv log list >"$work/zone-$side.csv"
  ls "$work/zone-$side/Kestrava" >"$work/zone-$side-months.txt"
done
same "the site's zone: the same times on both" "$work/zone-linux.csv" "$work/zone-windows.csv"
same "the site's zone: the same months on both" "$work/zone-linux-months.txt" "$work/zone-windows-months.txt"
grep -q '2026-01-31T23:30:00+01:00' "$work/zone-windows.csv" || { echo "FAILED: no entry at 23:30 in Paris" >&2; exit 1; }
expect_status "a time the clock change skips is refused under Wine" 2 \
  on_windows "$work/zone-windows" log add PUMPS 1 --at "2026-03-29 02:30" --backdate

# Exit statuses.
expect_status "a usage error exits with 2 under Wine" 2 on_windows "$work/windows-demo" group frobnicate
expect_status "a directory that is no data directory exits with 1 under Wine" 1 on_windows "$work" group list
grep -q "is not a data directory" "$work/err.txt" || { echo "FAILED: the error does not say why" >&2; exit 1; }

# Ctrl-C during an import: the command stops with status 130, each item is
# written whole or not at all, and a rerun with --update writes the rest.
# Enough rows that half of a whole import's time (below) stays well inside
# the interrupted one whatever Wine's start takes: with 3000 it came after
# the end about one run in forty.
rows=6000
{
  echo "group,id,description"
  for ((i = 1; i <= rows; i++)); do echo "PUMPS,$i,Item $i"; done
} >"$work/many.csv"
on_windows "$work/stopped" init --tz UTC >/dev/null
on_windows "$work/stopped" group add PUMPS Pumps >/dev/null
# The whole import's time, in a directory of its own, tells when the
# interrupted one is in the middle of its rows.
on_windows "$work/timed" init --tz UTC >/dev/null
on_windows "$work/timed" group add PUMPS Pumps >/dev/null
started=$(date +%s%N)
on_windows "$work/timed" import items "$(windows_path "$work/many.csv")" >/dev/null
half=$(( ($(date +%s%N) - started) / 2000000 ))
# Wine itself in the background (not a function's subshell), so that the
# signal reaches it.
wine "$windows_command" --data "$(windows_path "$work/stopped")" import items "$(windows_path "$work/many.csv")" \
  >"$work/out.txt" 2>&1 &
importer=$!
sleep "$(printf '%d.%03d' $((half / 1000)) $((half % 1000)))"
kill -INT "$importer"
status=0
wait "$importer" || status=$?
if [ "$status" != 130 ]; then
  echo "FAILED: an import stopped by Ctrl-C exited with $status, not 130" >&2
  cat "$work/out.txt" >&2
  exit 1
fi
# Between two rows the stop says how far it got; before the rows it ends
# at once, as SIGINT ends a POSIX process.
if grep -q "interrupted by Ctrl-C" "$work/out.txt"; then echo "  (stopped between two rows)"; fi
passed=$((passed + 1))
echo "ok: Ctrl-C stops an import under Wine with exit status 130"
written="$(on_windows "$work/stopped" --format csv item list PUMPS | tail -n +2 | wc -l)"
[ "$written" -lt "$rows" ] || { echo "FAILED: Ctrl-C came after the import was done" >&2; exit 1; }
on_windows "$work/stopped" import items "$(windows_path "$work/many.csv")" --update >/dev/null
written="$(on_windows "$work/stopped" --format csv item list PUMPS | tail -n +2 | wc -l)"
[ "$written" = "$rows" ] || { echo "FAILED: the rerun left $written of $rows items" >&2; exit 1; }
passed=$((passed + 1))
echo "ok: a rerun after Ctrl-C writes the rest"

echo "$passed passed, 0 failed"
