#!/usr/bin/env bash
# Makes SQLite's amalgamation (sqlite3.c, sqlite3.h) for the Windows build
# from Debian's source package of SQLite, the same version and the same
# Debian patches as the libsqlite3 that the Linux build links. Debian ships
# no MinGW build of SQLite, so the Windows build compiles this amalgamation
# itself, with the i686 MinGW compilers, as a static library.
#
#   scripts/windows-sqlite.sh [DESTINATION]    (default build-windows/_deps/sqlite3)
#
# Debian's source package comes through scripts/debian-source.sh. Nothing
# is done when DESTINATION already holds the amalgamation of the expected
# version.
set -euo pipefail
cd "$(dirname "$0")/.."

# The upstream version the Linux build uses (Debian 12's libsqlite3).
expected_version=3.40.1
destination="${1:-build-windows/_deps/sqlite3}"

if [ -f "$destination/sqlite3.c" ] && [ "$(cat "$destination/VERSION" 2>/dev/null)" = "$expected_version" ]; then
  exit 0
fi

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# SQLite's own build makes the amalgamation with tclsh and a native compiler.
missing=()
for package in tcl gcc make; do installed "$package" || missing+=("$package"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
scripts/debian-source.sh sqlite3 "$work"
dsc_name="$(cat "$work/source/.debian-package")"

version="$(cat "$work/source/VERSION")"
if [ "$version" != "$expected_version" ]; then
  echo "Debian's source package has SQLite $version, not $expected_version as the Linux build" >&2
  exit 1
fi

echo "making SQLite's amalgamation ($dsc_name)"
mkdir "$work/build"
(cd "$work/build" && "$work/source/configure" >/dev/null && make -s -j "$(nproc)" sqlite3.c >/dev/null)

mkdir -p "$destination"
cp "$work/build/sqlite3.c" "$work/build/sqlite3.h" "$destination/"
echo "$dsc_name" > "$destination/PACKAGE"
echo "$version" > "$destination/VERSION"
echo "SQLite $version amalgamation in $destination"
