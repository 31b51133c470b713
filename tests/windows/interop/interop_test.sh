#!/usr/bin/env bash
# A data directory moves between the Linux and the Windows builds: made and
# written by one, copied, listed and written by the other, and listed again
# by the first, each step in a process of its own (the Windows one under
# Wine). Every listing of the same tables is the same text, byte for byte,
# on both; and the same writes made on either platform give the same tables.
#
#   interop_test.sh LINUX_DATA_HOST WINDOWS_DATA_HOST
set -euo pipefail
linux_host="$1"
windows_host="$2"
if [ ! -x "$linux_host" ]; then
  echo "no Linux data host at $linux_host: build it with" \
    "'cmake --build --preset default --target kestrava_data_host' (scripts/windows-tests.sh does)" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Local time is UTC on both sides (the library files entries by local month).
export TZ=UTC WINEDEBUG=-all

on_linux() { OSTRIN_DATA_DIR="$1" "$linux_host" "${@:2}"; }
# Wine reaches the machine's files through Z:.
on_windows() { OSTRIN_DATA_DIR="Z:${1//\//\\}" wine "$windows_host" "${@:2}"; }

same() { # what, expected listing, actual listing
  if ! cmp -s "$2" "$3"; then
    echo "FAILED: $1" >&2
    diff "$2" "$3" >&2 || true
    exit 1
  fi
  echo "ok: $1"
}

# Made and written on Linux, listed under Wine after copying.
on_linux "$work/linux" init "$work/linux"
on_linux "$work/linux" write first
on_linux "$work/linux" list > "$work/linux-first.txt"
grep -q '^  log ' "$work/linux-first.txt" || { echo "FAILED: the Linux listing has no log entries" >&2; exit 1; }
cp -a "$work/linux" "$work/linux-to-windows"
on_windows "$work/linux-to-windows" list > "$work/linux-first-on-windows.txt"
same "a Linux data directory lists the same under Wine" "$work/linux-first.txt" "$work/linux-first-on-windows.txt"

# Made and written under Wine, listed by another Wine process and, after
# copying, on Linux; the same writes made the same tables as on Linux.
on_windows "$work/windows" init "Z:${work//\//\\}\\windows"
on_windows "$work/windows" write first
on_windows "$work/windows" list > "$work/windows-first.txt"
same "the same writes make the same tables under Wine as on Linux" "$work/linux-first.txt" "$work/windows-first.txt"
cp -a "$work/windows" "$work/windows-to-linux"
on_linux "$work/windows-to-linux" list > "$work/windows-first-on-linux.txt"
same "a Wine data directory lists the same on Linux" "$work/windows-first.txt" "$work/windows-first-on-linux.txt"

# Each side writes into the other's directory (new months, an update, a
# count), and the first side lists the result after copying it back.
on_windows "$work/linux-to-windows" write second
on_linux "$work/windows-to-linux" write second
cp -a "$work/linux-to-windows" "$work/back-on-linux"
cp -a "$work/windows-to-linux" "$work/back-on-windows"
on_linux "$work/back-on-linux" list > "$work/second-on-linux.txt"
on_windows "$work/back-on-windows" list > "$work/second-on-windows.txt"
grep -q 'greased again' "$work/second-on-linux.txt" || { echo "FAILED: the second set is not listed" >&2; exit 1; }
same "writes under Wine into a Linux directory and on Linux into a Wine one give the same tables" \
  "$work/second-on-linux.txt" "$work/second-on-windows.txt"
