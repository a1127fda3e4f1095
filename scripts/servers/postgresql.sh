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
#   postgresql.sh start|stop DIR localized
#                             the same for a second server whose messages
#                             are Spanish (lc_messages es_ES.UTF-8; Debian's
#                             PostgreSQL has no Portuguese catalog), in
#                             DIR/postgresql-localized, its env file
#                             exporting KOVO_TEST_POSTGRESQL_LOCALIZED and
#                             KOVO_TEST_LOCALES: a folder of the locales
#                             es_ES.UTF-8 and pt_BR.UTF-8, made here with
#                             localedef for LOCPATH, so that nothing of the
#                             machine's settings changes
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
  # Two servers may start at once: the other's useradd may come first.
  id -u "$account" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$account" ||
    id -u "$account" >/dev/null
}

# The server listens while it still starts up and then refuses sessions
# ("the database system is starting up"): wait until it accepts them.
accepting() {
  local home=$1 port=$2
  for _ in $(seq 300); do
    as_server_user "$bin/pg_isready" -q -h "$home/socket" -p "$port" && return 0
    sleep 0.1
  done
  return 1
}

# The locales of the localized server and of the hosts that talk to it.
make_locales() {
  local folder=$1 name
  mkdir -p "$folder"
  for name in es_ES pt_BR; do
    [[ -d $folder/$name.UTF-8 ]] || localedef -i "$name" -f UTF-8 "$folder/$name.UTF-8" >/dev/null 2>&1 ||
      { echo "localedef cannot make $name.UTF-8 (the package locales provides its sources)" >&2; return 1; }
  done
  chmod -R o+rX "$folder"
}

start() {
  local dir=$1 variant=${2:-} name home password port messages=() environment=()
  name=postgresql${variant:+-$variant}
  home=$dir/$name
  if [[ -n $variant ]]; then
    make_locales "$dir/locales"
    messages=(-c lc_messages=es_ES.UTF-8)
    environment=(env "LOCPATH=$dir/locales")
  fi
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
    "${as_server[@]}" "${environment[@]}" "$bin/postgres" -D "$home/data" -p "$port" \
      -c listen_addresses=127.0.0.1 -c unix_socket_directories="$home/socket" \
      -c "DateStyle=SQL, DMY" -c fsync=off -c synchronous_commit=off -c full_page_writes=off "${messages[@]}" \
      >"$dir/$name.log" 2>&1 </dev/null &
    record_process $! "$dir/$name.pid"
    # The port opens before the server accepts sessions ("the database
    # system is starting up"): wait until pg_isready says it accepts them.
    if wait_for_port "$port" 30 "$dir/$name.pid" && accepting "$home" "$port"; then
      # CREATEROLE: the tests make least-privilege users and roles of their own.
      local sql="CREATE ROLE kovo LOGIN CREATEDB CREATEROLE PASSWORD '$password'"
      as_server_user "$bin/psql" -q -h "$home/socket" -p "$port" -U postgres -d postgres \
        -v ON_ERROR_STOP=1 -c "$sql" -c "CREATE DATABASE kovo OWNER kovo" >/dev/null
      local variable=KOVO_TEST_POSTGRESQL
      [[ -n $variant ]] && variable+=_${variant^^}
      {
        echo "export $variable='postgresql://kovo:$password@127.0.0.1:$port/kovo'"
        [[ -n $variant ]] && echo "export KOVO_TEST_LOCALES='$dir/locales'"
      } >"$dir/$name.env"
      echo "PostgreSQL server${variant:+ ($variant)} on 127.0.0.1:$port (pid $(cut -d' ' -f1 "$dir/$name.pid"), data $home/data)"
      return 0
    fi
    stop_recorded "$dir/$name.pid" INT 10
  done
  echo "the PostgreSQL server did not start; its log:" >&2
  cat "$dir/$name.log" >&2 || true
  return 1
}

# SIGINT is the fast shutdown: sessions end, nothing waits for clients.
stop() { stop_recorded "$1/postgresql${2:+-$2}.pid" INT 30; }

usage() { echo "usage: $0 start|stop DIR [localized]" >&2; exit 2; }
case ${1:-} in
  start | stop)
    [[ -n ${2:-} ]] || usage
    [[ -z ${3:-} || ${3:-} == localized ]] || usage
    "$1" "$2" "${3:-}" ;;
  *) usage ;;
esac
