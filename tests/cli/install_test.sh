#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a host project
# would: find_package(kestrava) and kestrava::kestrava, the pkg-config files
# of the library and the stand-ins, and the installed kestrava command, also
# after the tree is moved elsewhere.
# Arguments: BUILD_DIR HOST_PROJECT_DIR CMAKE GENERATOR LIBDIR C_COMPILER
set -euo pipefail
build=$1 host_source=$2 cmake=$3 generator=$4 libdir=$5 cc=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "install test: $*" >&2; exit 1; }
expect_line() { # OUTPUT WANTED
  grep -qxF "$2" <<<"$1" || fail "expected \"$2\", got: $1"
}

# A prefix given with a trailing slash must not leave doubled slashes.
"$cmake" --install "$build" --prefix "$work/prefix/" >/dev/null
for file in include/kestrava.h bin/kestrava "$libdir/libkestrava.so.1" "$libdir/cmake/kestrava/kestravaConfig.cmake" \
            "$libdir/pkgconfig/kestrava.pc" "$libdir/pkgconfig/ostrin.pc" "$libdir/pkgconfig/horalib.pc" \
            share/man/man1/kestrava.1; do
  [ -e "$work/prefix/$file" ] || fail "the installed tree lacks $file"
done

# find_package and kestrava::kestrava.
"$cmake" -S "$host_source" -B "$work/host" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_C_COMPILER="$cc" >/dev/null
"$cmake" --build "$work/host" >/dev/null
"$work/prefix/bin/kestrava" --data "$work/data" init >/dev/null
expect_line "$(OSTRIN_DATA_DIR="$work/data" "$work/host/host" PUMPS)" "group PUMPS unique 1"

# pkg-config: conventional files, each path under the prefix, no run path.
expect_flags() { # PACKAGE WANTED
  local got
  got=$(PKG_CONFIG_PATH="$work/prefix/$libdir/pkgconfig" pkg-config --cflags --libs "$1")
  got=${got% }
  [ "$got" = "$2" ] || fail "pkg-config $1 gives \"$got\", not \"$2\""
}
expect_flags kestrava "-I$work/prefix/include -L$work/prefix/$libdir -lkestrava"
expect_flags ostrin "-I$work/prefix/include/ostrin -L$work/prefix/$libdir -lostrin"
expect_flags horalib "-I$work/prefix/include/horalib -L$work/prefix/$libdir -lhoralib"
flags=$(PKG_CONFIG_PATH="$work/prefix/$libdir/pkgconfig" pkg-config --cflags --libs kestrava)
"$cc" "$host_source/host.c" $flags -o "$work/host_pc"
expect_line "$(LD_LIBRARY_PATH="$work/prefix/$libdir" OSTRIN_DATA_DIR="$work/data" "$work/host_pc" FANS)" \
  "group FANS unique 2"
# The stand-ins' files give their headers as the package's targets do.
cat >"$work/standins.c" <<'SOURCE'
#include <horalib.h>
#include <ostrin.h>
#include <stdio.h>
int main(void) {
    int32_t calendar[HORALIB_FIELDS];
    to_calendar(0, 0, calendar);
    printf("%d %s\n", (int)calendar[HORALIB_YEAR], ostrin_status_text(STATUS_OK) ? "ostrin" : "none");
    return 0;
}
SOURCE
"$cc" "$work/standins.c" $(PKG_CONFIG_PATH="$work/prefix/$libdir/pkgconfig" pkg-config --cflags --libs ostrin horalib) \
  -o "$work/standins"
expect_line "$(LD_LIBRARY_PATH="$work/prefix/$libdir" "$work/standins")" "1970 ostrin"

# The installed command finds its own library, also once the tree is moved.
mv "$work/prefix" "$work/moved"
listing=$("$work/moved/bin/kestrava" --data "$work/data" group list)
expect_line "$listing" "PUMPS  added by the host       1"
expect_line "$listing" "FANS   added by the host       2"
# A moved tree is found with pkg-config --define-prefix.
moved_flags=$(PKG_CONFIG_PATH="$work/moved/$libdir/pkgconfig" pkg-config --define-prefix --libs kestrava)
[ "${moved_flags% }" = "-L$work/moved/$libdir -lkestrava" ] || fail "a moved tree gives \"$moved_flags\""
echo "install test: passed"
