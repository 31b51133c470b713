#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a host project
# would: find_package(kestrava) and kestrava::kestrava, pkg-config, and the
# installed kestrava command, also after the tree is moved elsewhere.
# Arguments: BUILD_DIR HOST_PROJECT_DIR CMAKE GENERATOR LIBDIR C_COMPILER
set -euo pipefail
build=$1 host_source=$2 cmake=$3 generator=$4 libdir=$5 cc=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "install test: $*" >&2; exit 1; }
expect_line() { # OUTPUT WANTED
  grep -qxF "$2" <<<"$1" || fail "expected \"$2\", got: $1"
}

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
for file in include/kestrava.h bin/kestrava "$libdir/libkestrava.so.1" "$libdir/cmake/kestrava/kestravaConfig.cmake" \
            "$libdir/pkgconfig/kestrava.pc"; do
  [ -e "$work/prefix/$file" ] || fail "the installed tree lacks $file"
done

# find_package and kestrava::kestrava.
"$cmake" -S "$host_source" -B "$work/host" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_C_COMPILER="$cc" >/dev/null
"$cmake" --build "$work/host" >/dev/null
"$work/prefix/bin/kestrava" --data "$work/data" init >/dev/null
expect_line "$(OSTRIN_DATA_DIR="$work/data" "$work/host/host" PUMPS)" "group PUMPS unique 1"

# pkg-config.
flags=$(PKG_CONFIG_PATH="$work/prefix/$libdir/pkgconfig" pkg-config --cflags --libs kestrava)
"$cc" "$host_source/host.c" $flags -o "$work/host_pc"
expect_line "$(OSTRIN_DATA_DIR="$work/data" "$work/host_pc" FANS)" "group FANS unique 2"

# The installed command finds its own library, also once the tree is moved.
mv "$work/prefix" "$work/moved"
listing=$("$work/moved/bin/kestrava" --data "$work/data" group list)
expect_line "$listing" "PUMPS  added by the host       1"
expect_line "$listing" "FANS   added by the host       2"
echo "install test: passed"
