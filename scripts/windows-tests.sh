#!/usr/bin/env bash
# Builds Kestrava.dll and the stand-in platform for 32-bit Windows (the
# `windows` preset, in build-windows/) and runs their tests under Wine, one
# of them beside the Linux build (build/): a data directory moves between
# the two. Installs the i686 MinGW-w64 cross compilers, GoogleTest's sources
# and 32-bit Wine first when they are missing, and makes SQLite's
# amalgamation from Debian's source package for the stand-in engine
# (scripts/windows-sqlite.sh) and the sources of the command's libraries
# (scripts/windows-libraries.sh); that takes a couple of minutes on a fresh
# machine.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
install_missing() {
  local missing=()
  for package in "$@"; do installed "$package" || missing+=("$package"); done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    $sudo_cmd apt-get update -qq
    $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# tzdata and unicode-cldr-core: the zone database and the Windows zone
# names that kestrava.exe ships.
install_missing cmake ninja-build googletest g++-mingw-w64-i686 tzdata unicode-cldr-core
# Wine runs the 32-bit test programs: wine32 needs the i386 architecture.
if ! installed wine32:i386 || ! installed wine; then
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo_cmd dpkg --add-architecture i386
  install_missing wine32:i386 wine
fi

# Quiet Wine, and no Mono or Gecko: the tests need neither, and without a
# display Wine would only ask for them.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
# The first run of Wine makes its prefix; do it once, before the tests.
[ -d "${WINEPREFIX:-$HOME/.wine}" ] || wineboot --init >/dev/null 2>&1 || true

# The Linux build's data host and command, for the tests that move a data
# directory between the Linux and the Windows builds and compare kestrava.exe
# with the Linux command.
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target kestrava_data_host kestrava_command

# SQLite for the stand-in engine's file store, utf8proc and libxlsxwriter
# for kestrava.exe, built from Debian's sources.
scripts/windows-sqlite.sh build-windows/_deps/sqlite3
scripts/windows-libraries.sh build-windows/_deps
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
ctest --preset windows -j "$(nproc)"
