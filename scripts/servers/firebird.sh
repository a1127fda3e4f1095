#!/usr/bin/env bash
# A Firebird 3 server of its own for the tests, on 127.0.0.1 and a free port.
#
#   firebird.sh start DIR   builds a private root in DIR/firebird, starts the
#                           server and writes DIR/firebird.env, which exports
#                           KOVO_TEST_FIREBIRD_SERVER (the target prefix,
#                           "firebird://127.0.0.1:PORT/?user=SYSDBA&password=…";
#                           a database path goes before the "?")
#   firebird.sh stop DIR    stops that server (SIGTERM, then SIGKILL)
#
# The root holds its own firebird.conf (address, port, security database),
# a fresh security database with a SYSDBA password made up here, a lock
# folder, and copies of the engine's files: the character sets in intl are
# not found through a symbolic link.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

installed=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/firebird/3.0
server=/usr/sbin/firebird

make_root() {
  local root=$1 port=$2 password=$3
  rm -rf "$root"
  mkdir -p "$root/lock" "$root/intl" "$root/plugins"
  for entry in "$installed"/*; do
    case $(basename "$entry") in
      firebird.conf | intl | plugins | databases.conf) ;;
      *) ln -s "$entry" "$root/" ;;
    esac
  done
  cp -L "$installed"/intl/* "$root/intl/"
  cp -L "$installed"/plugins/* "$root/plugins/"
  : >"$root/databases.conf"
  cat >"$root/firebird.conf" <<CONF
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $port
SecurityDatabase = $root/security3.fdb
ServerMode = Super
AuthServer = Srp
UserManager = Srp
WireCrypt = Enabled
CONF
  # The security database, made by the embedded engine from the package's
  # own script, then SYSDBA with the password of this run.
  local -x FIREBIRD=$root FIREBIRD_LOCK=$root/lock
  echo "create database '$root/security3.fdb';" | isql-fb -q >/dev/null
  isql-fb -q -user SYSDBA -i /usr/share/firebird/3.0/security.sql "$root/security3.fdb" >/dev/null
  printf "create user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$password" |
    isql-fb -q -user SYSDBA "$root/security3.fdb" >/dev/null
}

start() {
  local dir=$1 root password port
  root=$dir/firebird
  password=$(new_password)
  for _ in 1 2 3; do
    port=$(free_port)
    make_root "$root" "$port" "$password"
    (
      export FIREBIRD=$root FIREBIRD_LOCK=$root/lock FIREBIRD_TMP=$root/lock
      cd "$root"
      exec "$server" >"$dir/firebird.log" 2>&1 </dev/null
    ) &
    record_process $! "$dir/firebird.pid"
    if wait_for_port "$port" 20 "$dir/firebird.pid"; then
      echo "export KOVO_TEST_FIREBIRD_SERVER='firebird://127.0.0.1:$port/?user=SYSDBA&password=$password'" \
        >"$dir/firebird.env"
      echo "Firebird server on 127.0.0.1:$port (pid $(cut -d' ' -f1 "$dir/firebird.pid"), root $root)"
      return 0
    fi
    stop_recorded "$dir/firebird.pid" TERM 5
  done
  echo "the Firebird server did not start; its log:" >&2
  cat "$dir/firebird.log" >&2 || true
  return 1
}

# The 3.0 server sometimes ignores SIGTERM: a short grace, then SIGKILL.
stop() { stop_recorded "$1/firebird.pid" TERM 3; }

case ${1:-} in
  start | stop) [[ -n ${2:-} ]] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }; "$1" "$2" ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
