# shellcheck shell=bash
# Sourced by test scripts that run under with-servers.sh: the test
# PostgreSQL server's parts, and databases of their own on it.
#   pg_user pg_password pg_address (HOST:PORT) pg_host pg_port
#   pg_target DB [QUERY]   the target text of a database
#   pg_sql DB SQL          runs SQL there with psql
#   pg_create DB           a fresh WIN1252 database, dropped by pg_drop_all
#   pg_dump_rows DB        the issuer tables' rows, ordered, as COPY writes them
#   pg_start_relay RELAY DIR  starts RELAY (kovo_cut_relay) in front of the
#                          server, losing the answer to the first document
#                          commit through it; pg_relay_target DB names a
#                          database through it
#   pg_stop_relay          stops it
#   pg_drop_all            drops what pg_create made and stops a relay left
#                          running (for the caller's trap)
# KOVO_TEST_POSTGRESQL is "postgresql://USER:PASSWORD@127.0.0.1:PORT/kovo".
[[ -n ${KOVO_TEST_POSTGRESQL:-} ]] || { echo "run under scripts/servers/with-servers.sh" >&2; return 1; }
pg_rest=${KOVO_TEST_POSTGRESQL#postgresql://}
pg_user=${pg_rest%%:*} pg_rest=${pg_rest#*:}
pg_password=${pg_rest%%@*} pg_address=${pg_rest#*@}
pg_address=${pg_address%%/*}
pg_host=${pg_address%:*} pg_port=${pg_address##*:}
unset pg_rest
pg_databases=()
pg_relay_pid=""

pg_target() { echo "postgresql://$pg_user:$pg_password@$pg_address/$1${2:+?$2}"; }
pg_sql() { PGPASSWORD=$pg_password psql -X -q -v ON_ERROR_STOP=1 -h "$pg_host" -p "$pg_port" -U "$pg_user" -d "$1" -c "$2"; }
pg_create() {
  pg_databases+=("$1")
  pg_sql kovo "CREATE DATABASE $1 ENCODING 'WIN1252' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0" >/dev/null
}
pg_dump_rows() {
  local table
  for table in notas itensnotas contasnotas cupom_nfe; do
    pg_sql "$1" "COPY (SELECT * FROM $table ORDER BY 1, 2) TO STDOUT"
  done
}
pg_relay_target() { echo "postgresql://$pg_user:$pg_password@127.0.0.1:$pg_relay_port/$1"; }
pg_start_relay() {
  local fifo
  fifo=$(mktemp -u "$2/relay-XXXXXX")
  mkfifo "$fifo.in" "$fifo.out"
  "$1" postgresql "$pg_port" delivered <"$fifo.in" >"$fifo.out" &
  pg_relay_pid=$!
  exec {pg_relay_in}>"$fifo.in"
  read -r pg_relay_port <"$fifo.out"
  rm -f "$fifo.in" "$fifo.out"
}
pg_stop_relay() {
  [[ -n $pg_relay_pid ]] || return 0
  exec {pg_relay_in}>&-
  wait "$pg_relay_pid" || true
  pg_relay_pid=""
}
pg_drop_all() {
  local db
  pg_stop_relay
  for db in "${pg_databases[@]}"; do pg_sql kovo "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null || true; done
}
