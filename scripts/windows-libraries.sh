#!/usr/bin/env bash
# The sources of the libraries that kestrava.exe links besides SQLite,
# for the Windows build, from Debian's source packages of the versions the
# Linux build links: utf8proc (Unicode) and libxlsxwriter (spreadsheets).
# Debian ships no MinGW build of either; cmake/windows.cmake compiles them
# with the i686 MinGW compilers as static libraries (libxlsxwriter over
# Debian's MinGW zlib, libz-mingw-w64-dev).
#
#   scripts/windows-libraries.sh [DESTINATION]    (default build-windows/_deps)
#
# Each lands in DESTINATION/<package>/ with the package's name in PACKAGE;
# one already there is kept.
set -euo pipefail
cd "$(dirname "$0")/.."
destination="${1:-build-windows/_deps}"

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
if ! installed libz-mingw-w64-dev; then
  echo "installing: libz-mingw-w64-dev"
  $sudo_cmd apt-get update -qq
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends libz-mingw-w64-dev
fi

# package, and the upstream version of the -dev package the Linux build links
for wanted in "utf8proc 2.8.0" "libxlsxwriter 1.1.4"; do
  read -r package version <<<"$wanted"
  [ -f "$destination/$package/PACKAGE" ] && grep -q "_$version" "$destination/$package/PACKAGE" && continue
  work="$(mktemp -d)"
  scripts/debian-source.sh "$package" "$work"
  name="$(cat "$work/source/.debian-package")"
  case "$name" in
    "${package}_${version}"*) ;;
    *) echo "Debian's source package is $name, not $package $version as the Linux build links" >&2; rm -rf "$work"; exit 1 ;;
  esac
  rm -rf "${destination:?}/$package"
  mkdir -p "$destination"
  mv "$work/source" "$destination/$package"
  echo "$name" > "$destination/$package/PACKAGE"
  rm -rf "$work"
  echo "$name sources in $destination/$package"
done
