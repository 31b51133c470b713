#!/usr/bin/env bash
# Installs the build tree into several prefixes at once, as the test run's
# package and install tests do: every install succeeds, and each tree's
# pkg-config files name that tree's own prefix, read through pkg-config.
# Arguments: BUILD_DIR CMAKE LIBDIR
set -euo pipefail
build=$1 cmake=$2 libdir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "parallel install test: $*" >&2; exit 1; }
command -v pkg-config >/dev/null || fail "pkg-config is missing: scripts/install-deps.sh installs it"

trees=6
for round in 1 2 3; do
  pids=()
  for tree in $(seq 1 "$trees"); do
    "$cmake" --install "$build" --prefix "$work/$round/$tree" >"$work/log.$round.$tree" 2>&1 &
    pids+=($!)
  done
  for index in "${!pids[@]}"; do
    wait "${pids[$index]}" || { cat "$work/log.$round.$((index + 1))" >&2; fail "install $((index + 1)) of round $round failed"; }
  done
  for tree in $(seq 1 "$trees"); do
    prefix=$work/$round/$tree
    for package in kestrava ostrin horalib; do
      got=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig PKG_CONFIG_LIBDIR= pkg-config --variable=prefix "$package") ||
        fail "pkg-config cannot read $prefix/$libdir/pkgconfig/$package.pc"
      [ "$got" = "$prefix" ] || fail "$prefix/$libdir/pkgconfig/$package.pc names the prefix \"$got\""
    done
  done
done
echo "parallel install test: $((3 * trees)) trees installed in rounds of $trees, each named by its own files"
