#!/usr/bin/env bash
# Makes the Debian package with CPack and checks it as a machine would see
# it: its name, its control fields and dependencies (dpkg-deb -I), that it
# carries the whole installed tree, lintian's errors (none allowed), and,
# extracted into a temporary root (dpkg-deb -x), that its command runs the
# demo, its Python package runs the example and its CMake package builds
# the C examples, all on the package's own library.
# Arguments: BUILD_DIR CMAKE CPACK GENERATOR C_COMPILER VERSION
set -euo pipefail
build=$1 cmake=$2 cpack=$3 generator=$4 cc=$5 version=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=Europe/Berlin
unset KESTRAVA_LIBRARY OSTRIN_DATA_DIR OSTRIN_SERVER LD_LIBRARY_PATH PYTHONPATH

fail() { echo "package test: $*" >&2; exit 1; }
quietly() { # COMMAND...: runs it, showing its output only when it fails
  "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "$* failed"; }
}
for tool in dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || fail "$tool is missing: scripts/install-deps.sh installs it"
done

quietly "$cpack" --config "$build/CPackConfig.cmake" -B "$work/package"
deb=$work/package/kestrava_${version}_amd64.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/package")"

# The control fields, and dependencies as dpkg-shlibdeps found them.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestrava ] || fail "the package is named $(field Package)"
[ "$(field Version)" = "$version" ] || fail "the package's version is $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "the package's architecture is $(field Architecture)"
depends=$(field Depends)
dpkg-deb -I "$deb" >"$work/info"
grep -qxF " Depends: $depends" "$work/info" || fail "dpkg-deb -I does not show the Depends field"
declared=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | sort)
while read -r clause; do
  [[ $clause =~ ^[a-z0-9.+-]+\ \(\>=\ [^\)]+\)$ ]] || fail "the dependency \"$clause\" names no lowest version"
done < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//')

# Every file of the installed tree is in the package, under /usr, and
# nothing else is; a manual page (once the tree has one) compressed.
quietly "$cmake" --install "$build" --prefix "$work/tree"
dpkg-deb -x "$deb" "$work/root"
(cd "$work/tree" && find . -not -type d | sed 's|^\./||; s|^\(share/man/.*\.[1-9][a-z]*\)$|\1.gz|' | sort) \
  >"$work/tree.list"
(cd "$work/root/usr" && find . -not -type d | sed 's|^\./||' | sort) >"$work/package.list"
diff "$work/tree.list" "$work/package.list" >"$work/difference" ||
  fail "the package and the installed tree differ (< tree only, > package only):
$(cat "$work/difference")"
for file in bin/kestrava include/kestrava.h lib/libkestrava.so.1 lib/libostrin.so lib/libhoralib.so \
            lib/libostrin_server.so lib/cmake/kestrava/kestravaConfig.cmake lib/pkgconfig/kestrava.pc \
            lib/python3/dist-packages/kestrava/__init__.py share/doc/kestrava/docs/api.md \
            share/doc/kestrava/examples/record_work.c share/doc/kestrava/copyright; do
  grep -qxF "$file" "$work/package.list" || fail "the package lacks /usr/$file"
done
while read -r page; do
  gzip -t "$work/root/usr/$page" || fail "the manual page /usr/$page is not sound gzip"
done < <(grep '^share/man/' "$work/package.list")

# Each library that a binary of the package needs is the package's own or
# comes from a package it depends on.
"$(command -v ldconfig || echo /sbin/ldconfig)" -p >"$work/loader-cache"
owner_of() { # FILE: the installed package that holds it, by its path or the path it resolves to
  local candidate
  for candidate in "$1" "$(realpath "$1")" "/usr$1" "$(realpath "$1" | sed 's|^/usr||')"; do
    local found
    found=$(dpkg -S "$candidate" 2>/dev/null) || continue
    sed -n '1s/:.*//p' <<<"$found"
    return 0
  done
  return 1
}
while read -r elf; do
  for needed in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    [ -e "$work/root/usr/lib/$needed" ] && continue
    path=$(awk -v name="$needed" '$1 == name && /x86-64/ {print $NF; exit}' "$work/loader-cache")
    [ -n "$path" ] || fail "$elf needs $needed, which this machine does not have"
    owner=$(owner_of "$path") || fail "no installed package holds $path, which $elf needs"
    grep -qxF "$owner" <<<"$declared" ||
      fail "$(basename "$elf") needs $needed of $owner, which Depends does not name: $depends"
  done
done < <(find "$work/root/usr" -type f \( -name '*.so*' -o -path '*/bin/*' \) -exec sh -c \
  'readelf -h "$1" >/dev/null 2>&1 && echo "$1"' sh {} \;)

# lintian: warnings are shown, errors fail.
lintian --fail-on error "$deb" >"$work/lintian" 2>&1 ||
  fail "lintian finds errors:
$(cat "$work/lintian")"
cat "$work/lintian"

# The extracted command runs the demo on the package's own library.
usr=$work/root/usr
version_text=$("$usr/bin/kestrava" --version)
[[ $version_text == *"($usr/lib/libkestrava.so.1"* ]] || fail "the package's command loads another library: $version_text"
quietly "$usr/bin/kestrava" demo "$work/demo"
[ -s "$work/demo/pages/report.html" ] || fail "the demo wrote no report"

# The Python package finds the library it was installed with.
quietly "$usr/bin/kestrava" --data "$work/python-data" init
example=$usr/share/doc/kestrava/examples/python/example.py
output=$(PYTHONPATH=$usr/lib/python3/dist-packages /usr/bin/python3 "$example" "$work/python-data") ||
  fail "the Python example failed: $output"
[[ $output == *"item 1  JM    Seal replaced" ]] || fail "the Python example printed: $output"

# The C examples build with the package's CMake files and run.
quietly "$cmake" -S "$usr/share/doc/kestrava/examples" -B "$work/examples" -G "$generator" \
  -DCMAKE_PREFIX_PATH="$usr" -DCMAKE_C_COMPILER="$cc"
quietly "$cmake" --build "$work/examples"
output=$(OSTRIN_DATA_DIR=$work/python-data "$work/examples/list_due" 2026-01-31) || fail "list_due failed: $output"
[ "$output" = "nothing is due by 2026-01-31" ] || fail "list_due printed: $output"
echo "package test: $(basename "$deb") passed ($(field Depends))"
