#!/usr/bin/env bash
# A PostgreSQL 15 server of its own for the tests, on 127.0.0.1 and a free
# port.
#
#   postgresql.sh start DIR   makes a data folder with initdb in
#                             DIR/postgresql, starts the server and writes
#                             DIR/postgresql.env, which exports
#                             KOVO_TEST_POSTGRESQL
#                             ("postgresql://kovo:…@127.0.0.1:PORT/kovo", a
#                             password user allowed to create databases, and
#                             its database)
#   postgresql.sh stop DIR    stops that server (SIGINT: fast shutdown)
#
# initdb and postgres refuse to run as root: under root both run as the
# unprivileged user kovo-postgres, made here when missing. The server's
# default DateStyle is 'SQL, DMY', so that nothing passes only because the
# server reads dates month first. Durability is off: the data is thrown
# away.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

bin=/usr/lib/postgresql/15/bin
account=kovo-postgres

# What runs a command as the server's user.
if ((EUID == 0)); then
  as_server=(setpriv --reuid="$account" --regid="$account" --clear-groups --)
else
  as_server=()
fi
as_server_user() { "${as_server[@]}" "$@"; }

prepare_account() {
  ((EUID == 0)) || return 0
  id -u "$account" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$account"
}

start() {
  local dir=$1 home password port
  home=$dir/postgresql
  password=$(new_password)
  prepare_account
  rm -rf "$home"
  mkdir -p "$home"
  # The user must reach its folder through DIR.
  chmod o+x "$dir"
  ((EUID == 0)) && chown "$account:$account" "$home"
  as_server_user "$bin/initdb" -D "$home/data" -U postgres -E UTF8 --locale=C \
    --auth-local=trust --auth-host=scram-sha-256 >"$home/initdb.log" 2>&1 ||
    { cat "$home/initdb.log" >&2; return 1; }
  as_server_user mkdir "$home/socket"
  for _ in 1 2 3; do
    port=$(free_port)
    # A simple command, so that $! is the server itself (setpriv execs it).
    "${as_server[@]}" "$bin/postgres" -D "$home/data" -p "$port" \
      -c listen_addresses=127.0.0.1 -c unix_socket_directories="$home/socket" \
      -c "DateStyle=SQL, DMY" -c fsync=off -c synchronous_commit=off -c full_page_writes=off \
      >"$dir/postgresql.log" 2>&1 </dev/null &
    record_process $! "$dir/postgresql.pid"
    # The port opens before the server accepts sessions ("the database
    # system is starting up"): pg_isready waits for that, up to 30 s.
    if wait_for_port "$port" 30 "$dir/postgresql.pid" &&
       "$bin/pg_isready" -q -h "$home/socket" -p "$port" -t 30; then
      # CREATEROLE: the tests make least-privilege users and roles of their own.
      local sql="CREATE ROLE kovo LOGIN CREATEDB CREATEROLE PASSWORD '$password'"
      as_server_user "$bin/psql" -q -h "$home/socket" -p "$port" -U postgres -d postgres \
        -v ON_ERROR_STOP=1 -c "$sql" -c "CREATE DATABASE kovo OWNER kovo" >/dev/null
      echo "export KOVO_TEST_POSTGRESQL='postgresql://kovo:$password@127.0.0.1:$port/kovo'" \
        >"$dir/postgresql.env"
      echo "PostgreSQL server on 127.0.0.1:$port (pid $(cut -d' ' -f1 "$dir/postgresql.pid"), data $home/data)"
      return 0
    fi
    stop_recorded "$dir/postgresql.pid" INT 10
  done
  echo "the PostgreSQL server did not start; its log:" >&2
  cat "$dir/postgresql.log" >&2 || true
  return 1
}

# SIGINT is the fast shutdown: sessions end, nothing waits for clients.
stop() { stop_recorded "$1/postgresql.pid" INT 30; }

case ${1:-} in
  start | stop) [[ -n ${2:-} ]] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }; "$1" "$2" ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
