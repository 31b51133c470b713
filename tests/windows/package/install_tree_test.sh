#!/usr/bin/env bash
# The Windows install tree: installed from the build into a folder of its
# own, it holds what README-Windows.txt says, kestrava.exe finds its library
# beside it, the stand-ins through KESTRAVA_PLATFORM and the zone database,
# and the README's first five commands run in it under Wine as they stand.
# Without KESTRAVA_PLATFORM the command names the platform library it
# cannot find.
#
#   install_tree_test.sh BUILD_FOLDER
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TZ=UTC WINEDEBUG=-all
unset OSTRIN_DATA_DIR OSTRIN_SERVER OSTRIN_MESSAGE_LOG KESTRAVA_LIBRARY KESTRAVA_PLATFORM TZDIR
fail() { echo "FAILED: $*" >&2; exit 1; }
passed=0
ok() { passed=$((passed + 1)); echo "ok: $1"; }

tree="$work/Kestrava"
cmake --install "$build" --prefix "$tree" >/dev/null
for file in bin/kestrava.exe bin/Kestrava.dll include/kestrava.h lib/libKestrava.dll.a \
  standins/Ostrin.dll standins/Horalib.dll share/zoneinfo/Europe/Paris README-Windows.txt; do
  [ -f "$tree/$file" ] || fail "the tree has no $file"
done
[ ! -e "$tree/bin/Ostrin.dll" ] && [ ! -e "$tree/bin/Horalib.dll" ] || fail "the stand-ins lie beside the command"
ok "the tree holds the command, the library, its header and import library, the stand-ins apart"

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# Nothing of the build on the way: the tree is run from a folder of its own.
cd "$work"
status=0
wine "$tree/bin/kestrava.exe" --data "$(windows_path "$work/nowhere")" group list >"$work/out.txt" 2>&1 || status=$?
[ "$status" = 1 ] && grep -q "cannot load the platform's Ostrin.dll" "$work/out.txt" ||
  fail "without the platform's libraries: exit $status, $(cat "$work/out.txt")"
ok "without the platform's libraries the command names the one it cannot load"

export KESTRAVA_PLATFORM="$(windows_path "$tree/standins")"
# The README's five commands, as they stand, on a data directory of the test.
mapfile -t commands < <(grep -E '^  kestrava --data C:\\Plant ' "$tree/README-Windows.txt" | sed 's/^  kestrava //')
[ "${#commands[@]}" = 5 ] || fail "README-Windows.txt shows ${#commands[@]} first commands, not 5"
plant="$(windows_path "$work/Plant")"
for line in "${commands[@]}"; do
  eval "words=(${line//\\/\\\\})"
  for i in "${!words[@]}"; do [ "${words[$i]}" = 'C:\Plant' ] && words[$i]="$plant"; done
  wine "$tree/bin/kestrava.exe" "${words[@]}" >"$work/out.txt" 2>&1 || fail "kestrava $line: $(cat "$work/out.txt")"
done
grep -q "Inspect shaft seals" "$work/out.txt" || fail "due does not show the item: $(cat "$work/out.txt")"
grep -q "Europe/Paris" "$work/Plant/kestrava-site.conf" || fail "the site's zone was not kept"
ok "the README's first five commands run in the tree"

wine "$tree/bin/kestrava.exe" --version >"$work/out.txt"
grep -q "library 1\.0\.0 (.*Kestrava.dll)" "$work/out.txt" || fail "--version: $(cat "$work/out.txt")"
ok "the command names the library it loaded and its version"
echo "$passed passed, 0 failed"
