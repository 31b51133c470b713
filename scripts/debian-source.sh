#!/usr/bin/env bash
# Fetches and unpacks one of Debian's source packages, with Debian's
# patches applied, for the Windows build, which compiles what Debian ships
# no MinGW build of (SQLite, utf8proc, libxlsxwriter) from the sources of
# the very packages that the Linux build links.
#
#   scripts/debian-source.sh PACKAGE FOLDER    (the sources land in FOLDER/source)
#
# Debian's sources are reached through a deb-src line that lives only in a
# private apt configuration made for this one download (in FOLDER: its own
# source list, package lists and cache); the machine's apt sources are not
# changed. apt checks the package against the signed index.
set -euo pipefail
package="$1"
work="$2"

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# dpkg-source unpacks the package and applies Debian's patches.
missing=()
for tool in dpkg-dev xz-utils; do installed "$tool" || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The suite of the machine's own Debian (bookworm on Debian 12).
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:?the Debian suite is not known}")"
mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
cat > "$work/apt/sources.list.d/debian-source.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_options=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
  -o "Dir::State::Lists=$work/apt/lists"
  -o "Dir::Cache=$work/apt/cache"
  -o "APT::Sandbox::User=root"
)
echo "fetching the source package $package from Debian ($suite)"
[ -f "$work/apt/lists/.updated" ] || { apt-get "${apt_options[@]}" -qq update && touch "$work/apt/lists/.updated"; }
(cd "$work" && apt-get "${apt_options[@]}" -qq source --download-only "$package" >/dev/null)
dsc="$(ls "$work"/"${package}"_*.dsc)"
dpkg-source -x "$dsc" "$work/source" >/dev/null 2>&1 || { echo "dpkg-source could not unpack $dsc" >&2; exit 1; }
basename "$dsc" .dsc > "$work/source/.debian-package"
