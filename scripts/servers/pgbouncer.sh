#!/usr/bin/env bash
# A PgBouncer of its own in front of the tests' PostgreSQL server
# (postgresql.sh), on 127.0.0.1 and a free port, pooling by session, every
# database passed on to the server under its own name.
#
#   pgbouncer.sh start DIR SERVER_PORT USER PASSWORD [SETTING...]
#       makes DIR/pgbouncer (its settings, users and log), starts PgBouncer
#       and writes its port to DIR/pgbouncer.port; each SETTING, such as
#       "ignore_startup_parameters = options", is added to its settings
#   pgbouncer.sh stop DIR     stops it (SIGINT: it closes every session)
#
# PgBouncer refuses to run as root: under root it runs as kovo-postgres,
# the account of postgresql.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

account=kovo-postgres
if ((EUID == 0)); then
  as_server=(setpriv --reuid="$account" --regid="$account" --clear-groups --)
else
  as_server=()
fi

start() {
  local dir=$1 server_port=$2 user=$3 password=$4 home port setting
  shift 4
  home=$dir/pgbouncer
  rm -rf "$home"
  mkdir -p "$home"
  chmod o+x "$dir"
  printf '"%s" "%s"\n' "$user" "$password" >"$home/users.txt"
  for _ in 1 2 3; do
    port=$(free_port)
    {
      echo "[databases]"
      echo "* = host=127.0.0.1 port=$server_port"
      echo "[pgbouncer]"
      echo "listen_addr = 127.0.0.1"
      echo "listen_port = $port"
      echo "unix_socket_dir ="
      echo "auth_type = scram-sha-256"
      echo "auth_file = $home/users.txt"
      echo "pool_mode = session"
      echo "logfile = $home/pgbouncer.log"
      for setting in "$@"; do echo "$setting"; done
    } >"$home/pgbouncer.ini"
    ((EUID == 0)) && chown -R "$account:$account" "$home"
    chmod 600 "$home/users.txt"
    # A simple command, so that $! is PgBouncer itself (setpriv execs it).
    "${as_server[@]}" /usr/sbin/pgbouncer "$home/pgbouncer.ini" >"$home/stdout.log" 2>&1 </dev/null &
    record_process $! "$dir/pgbouncer.pid"
    if wait_for_port "$port" 30 "$dir/pgbouncer.pid"; then
      echo "$port" >"$dir/pgbouncer.port"
      return 0
    fi
    stop_recorded "$dir/pgbouncer.pid" INT 10
  done
  echo "PgBouncer did not start; its log:" >&2
  cat "$home/pgbouncer.log" "$home/stdout.log" >&2 || true
  return 1
}

stop() { stop_recorded "$1/pgbouncer.pid" INT 10; }

case ${1:-} in
  start) (($# >= 5)) || { echo "usage: $0 start DIR SERVER_PORT USER PASSWORD [SETTING...]" >&2; exit 2; }
         shift; start "$@" ;;
  stop) [[ -n ${2:-} ]] || { echo "usage: $0 stop DIR" >&2; exit 2; }; stop "$2" ;;
  *) echo "usage: $0 start DIR SERVER_PORT USER PASSWORD [SETTING...] | stop DIR" >&2; exit 2 ;;
esac
