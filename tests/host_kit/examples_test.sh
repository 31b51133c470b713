#!/usr/bin/env bash
# Builds the host examples of examples/ against an installed tree, once
# with find_package(kestrava) and once with pkg-config, and runs each build
# on a fresh data directory that the installed kestrava command made.
# Arguments: BUILD_DIR EXAMPLES_DIR CMAKE GENERATOR LIBDIR C_COMPILER
set -euo pipefail
build=$1 examples=$2 cmake=$3 generator=$4 libdir=$5 cc=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The site's zone, not the process's, decides the month of an entry and
# how times are shown: the examples take it from the site's settings.
export TZ=UTC

fail() { echo "examples test: $*" >&2; exit 1; }
quietly() { # COMMAND...: runs it, showing its output only when it fails
  "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "$* failed"; }
}
expect_output() { # WANTED COMMAND...: the command succeeds and prints exactly WANTED
  local wanted=$1 got
  shift
  got=$("$@") || fail "$* failed with status $?"
  [ "$got" = "$wanted" ] || fail "$* printed:
$got
instead of:
$wanted"
}
expect_refusal() { # STATUS MESSAGE COMMAND...: the command exits STATUS and says MESSAGE on stderr
  local wanted=$1 message=$2 status=0
  shift 2
  "$@" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = "$wanted" ] || fail "$* exited $status, not $wanted"
  grep -qF "$message" "$work/err" || fail "$* said: $(cat "$work/err")"
}

quietly "$cmake" --install "$build" --prefix "$work/prefix"
prefix=$work/prefix
warnings=(-Wall -Wextra -Werror)

# The two builds, as a host engineer would make them.
quietly "$cmake" -S "$examples" -B "$work/with-cmake" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="${warnings[*]}"
quietly "$cmake" --build "$work/with-cmake"
mkdir "$work/with-pkg-config"
flags=$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs kestrava)
for example in record_work list_due read_month_log; do
  # shellcheck disable=SC2086 # the flags are words
  quietly "$cc" "${warnings[@]}" "$examples/$example.c" $flags -o "$work/with-pkg-config/$example"
done

# The same story for each build, on a data directory of its own.
run_story() { # BIN_DIR DATA_DIR
  local bin=$1 data=$2 k=("$prefix/bin/kestrava" --data "$2")
  "${k[@]}" init --tz Europe/Berlin >/dev/null
  "${k[@]}" group add PUMPS "Pumps and circulation" >/dev/null
  "${k[@]}" group add FANS "Fans" >/dev/null
  "${k[@]}" item add PUMPS 1 --desc "Check seals" --due 2026-01-15 >/dev/null
  "${k[@]}" item add PUMPS 2 --desc "Overhaul" --due 2026-03-01 >/dev/null
  "${k[@]}" item add FANS 1 --desc "Clean filters" --due 2026-01-10 --disabled >/dev/null
  "${k[@]}" item add FANS 2 --desc "Check belts" --due "2026-01-31 18:00" >/dev/null
  export OSTRIN_DATA_DIR=$data

  # Recording work, read back; the first entry is filed under December.
  expect_output "PUMPS item 1 at 2025-12-31 23:30 by JM: Seal replaced" \
    "$bin/record_work" PUMPS 1 "Seal replaced" JM "2025-12-31 23:30"
  [ -f "$data/Kestrava/2025-12.DBF" ] || fail "the entry of 2025-12-31 23:30 did not go to December's table"
  expect_output "PUMPS item 1 at 2026-01-20 08:00 by -: Seals checked" \
    "$bin/record_work" PUMPS 1 "Seals checked" "" "2026-01-20 08:00"
  expect_output "FANS item 2 at 2026-01-20 08:00 by AB: Belts tightened" \
    "$bin/record_work" FANS 2 "Belts tightened" AB "2026-01-20 08:00"
  expect_refusal 1 "the group has no item with that id (NOT_FOUND)" "$bin/record_work" PUMPS 9 "Nothing"
  expect_refusal 1 "no group with that code (NOT_FOUND)" "$bin/record_work" VALVES 1 "Nothing"
  expect_refusal 1 "PUMPS item 1 has an entry at 2026-01-20 08:00 already, to the second: give another time" \
    "$bin/record_work" PUMPS 1 "Seals checked again" "" "2026-01-20 08:00"
  expect_refusal 2 "usage: record_work" "$bin/record_work" TOOLONGCODE 1 "Nothing"

  # What is due by a day: groups in description order, disabled items left out.
  expect_output "FANS          2  due 2026-01-31 18:00  Check belts
PUMPS         1  due 2026-01-15 00:00  Check seals" "$bin/list_due" 2026-01-31
  expect_output "PUMPS         1  due 2026-01-15 00:00  Check seals" "$bin/list_due" 2026-01-30
  expect_output "nothing is due by 2026-01-14" "$bin/list_due" 2026-01-14
  expect_refusal 2 "usage: list_due" "$bin/list_due" 2026-01-14T00

  # A month's log, with the comment and mark of each entry.
  expect_output "2025-12-31 23:30  item 1  JM    Seal replaced" "$bin/read_month_log" PUMPS 2025-12
  expect_output "2026-01-20 08:00  item 1  -     Seals checked" "$bin/read_month_log" PUMPS 2026-01
  expect_output "no entries of PUMPS in 2025-11" "$bin/read_month_log" PUMPS 2025-11
  expect_refusal 1 "no group with that code (NOT_FOUND)" "$bin/read_month_log" VALVES 2026-01
  expect_refusal 2 "usage: read_month_log" "$bin/read_month_log" PUMPS 2026-13

  # The command sees what the examples wrote.
  "${k[@]}" --no-header log list PUMPS --from 2025-12-01 --to 2026-01-31 >"$work/listing"
  [ "$(wc -l <"$work/listing")" = 2 ] || fail "the command lists: $(cat "$work/listing")"
  unset OSTRIN_DATA_DIR
}
run_story "$work/with-cmake" "$work/data-cmake"
LD_LIBRARY_PATH="$prefix/$libdir" run_story "$work/with-pkg-config" "$work/data-pkg-config"
echo "examples test: passed"
