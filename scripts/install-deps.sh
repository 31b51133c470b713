#!/usr/bin/env bash
# Installs what the Linux build and tests need, from Debian's packages, when
# it is missing, and any further packages named as arguments (the fuzz
# script asks for clang, the test scripts for chromium, in which the report
# page is rendered). Safe to run again: it installs nothing that is there.
# Python 3 reads the command's CSV sheets and drives the browser test;
# Debian's pytest runs the Python binding's tests; dpkg-dev's dpkg-shlibdeps
# finds the Debian package's dependencies, and lintian checks the package.
# tzdata is the zone database that a site's time zone is looked up in.
# liblmdb-dev is for the benchmark alone, whose figures set LMDB beside SQLite.
# PostgreSQL is for the tests of the server store, which start a throwaway
# server of their own (scripts/pg-server.sh); its packaged cluster is not used.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libsqlite3-dev sqlite3 libgtest-dev libgmock-dev libbenchmark-dev binutils
  postgresql libpq-dev python3 python3-pytest dpkg-dev
  lintian tzdata libxlsxwriter-dev libutf8proc-dev python3-openpyxl liblmdb-dev "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
