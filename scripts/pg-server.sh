#!/usr/bin/env bash
# A throwaway PostgreSQL server for tests and benchmarks: initdb into a new
# temporary directory, its Unix socket in that directory, no TCP listener,
# a port picked per run, trust authentication, and a role and database
# "kestrava" (the role may create databases, and is no superuser).
#
#   scripts/pg-server.sh start STATE     starts one; STATE (a directory, made
#                                        when missing) receives conninfo (the
#                                        connection string), pg_service.conf
#                                        (the same as service "ostrin_test")
#                                        and server (the temporary directory);
#                                        prints the connection string
#   scripts/pg-server.sh crash STATE     stops it at once (pg_ctl -m immediate)
#   scripts/pg-server.sh restart STATE   starts it again on the same data and port
#   scripts/pg-server.sh stop STATE      stops it, removes its temporary directory
#                                        and the files in STATE
#   scripts/pg-server.sh run COMMAND...  starts one, runs COMMAND with
#                                        OSTRIN_TEST_SERVER (the connection
#                                        string) and OSTRIN_TEST_SERVER_STATE
#                                        set, and stops it afterwards, also
#                                        when COMMAND fails
#
# The server programs run as the postgres account when this runs as root
# (the server refuses root). PG_BIN names their folder when they are not in
# the newest /usr/lib/postgresql/*/bin.
set -euo pipefail

die() {
  echo "pg-server: $*" >&2
  exit 1
}

# The folder of initdb, pg_ctl and psql.
find_bin() {
  if [ -n "${PG_BIN:-}" ]; then
    echo "$PG_BIN"
    return
  fi
  local newest
  newest=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -n "$newest" ] && [ -x "$newest/initdb" ]; then
    echo "$newest"
  elif command -v initdb >/dev/null; then
    dirname "$(command -v initdb)"
  else
    die "no initdb: install postgresql (scripts/install-deps.sh does)"
  fi
}

BIN=$(find_bin)

# Runs a server program as the account that owns the server's files.
as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# The temporary directory of the server recorded in STATE, or nothing.
server_dir_of() {
  [ -f "$1/server" ] && cat "$1/server" || true
}

start() {
  local state=$1
  mkdir -p "$state"
  local old
  old=$(server_dir_of "$state")
  # A server left behind by a run that was killed goes first.
  [ -n "$old" ] && stop "$state" >/dev/null 2>&1 || true

  local dir port
  dir=$(mktemp -d "${TMPDIR:-/tmp}/ostrin-pg-XXXXXX")
  chmod 755 "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  echo "$dir" >"$state/server"
  port=$((20000 + RANDOM % 40000))
  as_server "$BIN/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; die "initdb failed"; }
  # Settings in the data directory, so that a restart after a crash finds
  # them: the socket in the temporary directory, no TCP listener, short
  # deadlock detection for the tests that provoke one.
  as_server tee -a "$dir/data/postgresql.conf" >/dev/null <<EOF
listen_addresses = ''
unix_socket_directories = '$dir'
port = $port
max_connections = 200
deadlock_timeout = 100ms
EOF
  as_server "$BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s start ||
    { cat "$dir/server.log" >&2; die "the server did not start"; }
  "$BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres -d postgres \
    -c "CREATE ROLE kestrava LOGIN CREATEDB" -c "CREATE DATABASE kestrava OWNER kestrava" >/dev/null
  local conninfo="host=$dir port=$port dbname=kestrava user=kestrava"
  echo "$conninfo" >"$state/conninfo"
  printf '[ostrin_test]\nhost=%s\nport=%s\ndbname=kestrava\nuser=kestrava\n' "$dir" "$port" >"$state/pg_service.conf"
  echo "$conninfo"
}

crash() {
  local dir
  dir=$(server_dir_of "$1")
  [ -n "$dir" ] || die "no server recorded in $1"
  as_server "$BIN/pg_ctl" -D "$dir/data" -m immediate -w -s stop
}

restart() {
  local dir
  dir=$(server_dir_of "$1")
  [ -n "$dir" ] || die "no server recorded in $1"
  as_server "$BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s start ||
    { tail -n 20 "$dir/server.log" >&2; die "the server did not start again"; }
}

stop() {
  local state=$1 dir
  dir=$(server_dir_of "$state")
  [ -n "$dir" ] || return 0
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$BIN/pg_ctl" -D "$dir/data" -m fast -w -s stop || true
  fi
  # Only a directory this script made is removed.
  case "$dir" in
    */ostrin-pg-*) rm -rf "$dir" ;;
  esac
  rm -f "$state/server" "$state/conninfo" "$state/pg_service.conf"
}

run() {
  # Not local: the trap runs after this function has returned.
  run_state=$(mktemp -d "${TMPDIR:-/tmp}/ostrin-pg-state-XXXXXX")
  trap 'stop "$run_state" >/dev/null 2>&1; rm -rf "$run_state"' EXIT
  local state=$run_state
  OSTRIN_TEST_SERVER=$(start "$state")
  export OSTRIN_TEST_SERVER OSTRIN_TEST_SERVER_STATE="$state"
  "$@"
}

[ $# -ge 1 ] || die "usage: $0 start|crash|restart|stop STATE, or $0 run COMMAND..."
command=$1
shift
case "$command" in
  start | crash | restart | stop)
    [ $# -eq 1 ] || die "usage: $0 $command STATE"
    "$command" "$1"
    ;;
  run)
    [ $# -ge 1 ] || die "usage: $0 run COMMAND..."
    run "$@"
    ;;
  *) die "unknown command: $command" ;;
esac
