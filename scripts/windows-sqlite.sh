#!/usr/bin/env bash
# Makes SQLite's amalgamation (sqlite3.c, sqlite3.h) for the Windows build
# from Debian's source package of SQLite, the same version and the same
# Debian patches as the libsqlite3 that the Linux build links. Debian ships
# no MinGW build of SQLite, so the Windows build compiles this amalgamation
# itself, with the i686 MinGW compilers, as a static library.
#
#   scripts/windows-sqlite.sh [DESTINATION]    (default build-windows/_deps/sqlite3)
#
# Debian's sources are reached through a deb-src line that lives only in a
# private apt configuration made for this one download (a temporary folder
# with its own source list, package lists and cache); the machine's apt
# sources are not changed. Nothing is done when DESTINATION already holds the
# amalgamation of the expected version.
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
# dpkg-source unpacks the package and applies Debian's patches; SQLite's own
# build makes the amalgamation with tclsh and a native compiler.
missing=()
for package in dpkg-dev tcl gcc make xz-utils; do installed "$package" || missing+=("$package"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The suite of the machine's own Debian (bookworm on Debian 12).
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:?the Debian suite is not known}")"
mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
cat > "$work/apt/sources.list.d/debian-source.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_options=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
  -o "Dir::State::Lists=$work/apt/lists"
  -o "Dir::Cache=$work/apt/cache"
  -o "APT::Sandbox::User=root"
)
echo "fetching SQLite's source package from Debian ($suite)"
apt-get "${apt_options[@]}" -qq update
(cd "$work" && apt-get "${apt_options[@]}" -qq source --download-only sqlite3 >/dev/null)
dsc="$(ls "$work"/sqlite3_*.dsc)"
dpkg-source -x "$dsc" "$work/source" >/dev/null 2>&1 || { echo "dpkg-source could not unpack $dsc" >&2; exit 1; }

version="$(cat "$work/source/VERSION")"
if [ "$version" != "$expected_version" ]; then
  echo "Debian's source package has SQLite $version, not $expected_version as the Linux build" >&2
  exit 1
fi

echo "making SQLite's amalgamation ($(basename "$dsc" .dsc))"
mkdir "$work/build"
(cd "$work/build" && "$work/source/configure" >/dev/null && make -s -j "$(nproc)" sqlite3.c >/dev/null)

mkdir -p "$destination"
cp "$work/build/sqlite3.c" "$work/build/sqlite3.h" "$destination/"
basename "$dsc" .dsc > "$destination/PACKAGE"
echo "$version" > "$destination/VERSION"
echo "SQLite $version amalgamation in $destination"
