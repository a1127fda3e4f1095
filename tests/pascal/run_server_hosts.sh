#!/usr/bin/env bash
# The Pascal hosts on their own SQLDB connections to the test servers
# (scripts/servers/with-servers.sh): the example program pascal/example/
# venda.lpr registers its sale on a TIBConnection and on a TPQConnection,
# and its rows must be byte for byte those that `kovolink registrar` writes
# for the same document (pascal/example/venda.json); tests/pascal/
# server_host.pas checks the sessions, refusals, rollback, a lock conflict,
# a dropped table, messages and texts, then the PostgreSQL sessions through
# a PgBouncer started here (scripts/servers/pgbouncer.sh) that refuses the
# connection's options, and one that drops them; tests/pascal/race_host.pas
# races hosts for the invoice counter on Firebird under every isolation. All
# run natively with heaptrc.
#   run_server_hosts.sh SOURCE_DIR BUILD_DIR FPC_ROOT
# FPC_ROOT: the unpacked i386 compiler, or x86_64 for the native one
# (tests/pascal/compile_host.sh), with BUILD_DIR of the same width.
set -euo pipefail
source=$1 build=$2 fpc_root=$3
fail() { echo "pascal server hosts: $*" >&2; exit 1; }
[[ -n ${KOVO_TEST_FIREBIRD_SERVER:-} && -n ${KOVO_TEST_POSTGRESQL:-} ]] ||
  fail "run under scripts/servers/with-servers.sh"

host_library=$(find "$build/src/interface/host" -name 'libkovolink_host.so*' | head -n1)
[[ -n $host_library ]] || fail "no libkovolink_host.so in $build"
tool=$build/src/cli/kovolink
[[ -x $tool ]] || fail "no kovolink tool in $build"

work=$(mktemp -d)
chmod 755 "$work"  # the Firebird server reaches its files here
trap '[[ -n ${KOVO_KEEP_WORK:-} ]] || rm -rf "$work"' EXIT

for program in "$source/pascal/example/venda.lpr" "$source/tests/pascal/server_host.pas" \
               "$source/tests/pascal/race_host.pas"; do
  "$source/tests/pascal/compile_host.sh" "$source" "$build" "$fpc_root" "$program" "$work" >"$work/fpc.log" ||
    { cat "$work/fpc.log"; fail "$(basename "$program") does not compile"; }
done

# Runs a host with heaptrc; its summary must show no unfreed or damaged block.
run_host() {
  local name=$1 status=0 out heap
  shift
  rm -f "$work/heap.log"
  out=$(HEAPTRC="log=$work/heap.log" LD_LIBRARY_PATH=$(dirname "$host_library") \
        "$work/$name" "$@" 2>&1) || status=$?
  echo "$out"
  heap=$(cat "$work/heap.log" 2>/dev/null || true)
  ((status == 0)) || { echo "$heap"; fail "$name $1: exit status $status"; }
  grep -q '^0 unfreed memory blocks : 0$' <<<"$heap" || { echo "$heap"; fail "$name $1: unfreed memory"; }
  if grep -qiE 'corrupt|invalid|wrong|error|Marked memory|released' <<<"$heap"; then
    echo "$heap"; fail "$name $1: corrupted heap"
  fi
}

init() { "$tool" init "$1" --contador 1 --regime S --aliqsn 2.5 >/dev/null || fail "init $1"; }

# Firebird: "firebird://127.0.0.1:PORT/?user=U&password=P".
fb_address=${KOVO_TEST_FIREBIRD_SERVER#firebird://}
fb_address=${fb_address%%/*}
fb_options=${KOVO_TEST_FIREBIRD_SERVER#*\?}
fb_user=$(sed -n 's/.*user=\([^&]*\).*/\1/p' <<<"$fb_options")
fb_password=$(sed -n 's/.*password=\([^&]*\).*/\1/p' <<<"$fb_options")
fb_host=${fb_address%:*} fb_port=${fb_address##*:}
fb_target() { echo "firebird://$fb_address/$1?$fb_options"; }
fb_dump() {
  local table
  for table in NOTAS ITENSNOTAS CONTASNOTAS CUPOM_NFE; do
    echo "SELECT * FROM $table ORDER BY 1, 2;"
  done | isql-fb -q -ch WIN1252 -user "$fb_user" -password "$fb_password" "$fb_host/$fb_port:$1"
}

# PostgreSQL: "postgresql://kovo:PASSWORD@127.0.0.1:PORT/kovo".
pg=${KOVO_TEST_POSTGRESQL#postgresql://}
pg_user=${pg%%:*} pg_rest=${pg#*:}
pg_password=${pg_rest%%@*} pg_address=${pg_rest#*@}
pg_address=${pg_address%%/*}
pg_host=${pg_address%:*} pg_port=${pg_address##*:}
pg_target() { echo "postgresql://$pg_user:$pg_password@$pg_address/$1"; }
pg_sql() { PGPASSWORD=$pg_password psql -X -q -v ON_ERROR_STOP=1 -h "$pg_host" -p "$pg_port" -U "$pg_user" -d "$1" -c "$2"; }
pg_new() {
  pg_sql kovo "CREATE DATABASE $1 ENCODING 'WIN1252' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0" >/dev/null
  init "$(pg_target "$1")"
}
pg_dump_rows() {
  local table
  for table in notas itensnotas contasnotas cupom_nfe; do
    pg_sql "$1" "COPY (SELECT * FROM $table ORDER BY 1, 2) TO STDOUT"
  done
}
pg_databases=()
drop_pg() { for db in "${pg_databases[@]}"; do pg_sql kovo "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null || true; done; }
pgbouncer=$source/scripts/servers/pgbouncer.sh
trap '"$pgbouncer" stop "$work"; drop_pg; [[ -n ${KOVO_KEEP_WORK:-} ]] || rm -rf "$work"' EXIT
suffix=$$
pg_databases=(kovo_venda_$suffix kovo_registrar_$suffix kovo_checks_$suffix kovo_pooled_$suffix)

# The same sale by the example host and by the tool, on each server.
for db in host tool checks race; do init "$(fb_target "$work/$db.fdb")"; done
run_host venda firebird "$fb_host/$fb_port:$work/host.fdb" "$fb_user" "$fb_password"
"$tool" registrar "$(fb_target "$work/tool.fdb")" "$source/pascal/example/venda.json" -q ||
  fail "kovolink registrar on Firebird"
fb_dump "$work/host.fdb" >"$work/host-fb.txt"
fb_dump "$work/tool.fdb" >"$work/tool-fb.txt"
grep -q 7001 "$work/host-fb.txt" || fail "Firebird: the example's invoice is missing"
cmp "$work/host-fb.txt" "$work/tool-fb.txt" ||
  { diff "$work/host-fb.txt" "$work/tool-fb.txt" || true; fail "Firebird: the rows differ from the tool's"; }

for db in "${pg_databases[@]}"; do pg_new "$db"; done
run_host venda postgresql "$pg_host" "$pg_port" "${pg_databases[0]}" "$pg_user" "$pg_password"
"$tool" registrar "$(pg_target "${pg_databases[1]}")" "$source/pascal/example/venda.json" -q ||
  fail "kovolink registrar on PostgreSQL"
pg_dump_rows "${pg_databases[0]}" >"$work/host-pg.txt"
pg_dump_rows "${pg_databases[1]}" >"$work/tool-pg.txt"
cmp "$work/host-pg.txt" "$work/tool-pg.txt" ||
  { diff "$work/host-pg.txt" "$work/tool-pg.txt" || true; fail "PostgreSQL: the rows differ from the tool's"; }
# The server reads dates day first; 7 and 27 March stayed themselves.
dates=$(pg_sql "${pg_databases[0]}" "COPY (SELECT to_char(notas_dataemissao, 'YYYY-MM-DD') || ' ' ||
  to_char(notas_datasaida, 'YYYY-MM-DD') FROM notas UNION ALL SELECT to_char(contasnotas_datavc,
  'YYYY-MM-DD') FROM contasnotas ORDER BY 1) TO STDOUT")
[[ $dates == $'2024-03-07 2024-03-27\n2024-03-27\n2024-04-26' ]] || fail "PostgreSQL dates: $dates"

run_host server_host firebird "$fb_host/$fb_port:$work/checks.fdb" "$fb_user" "$fb_password" \
  "$(fb_target "$work/checks.fdb")"
run_host race_host "$fb_host/$fb_port:$work/race.fdb" "$fb_user" "$fb_password"
run_host server_host postgresql "$pg_host" "$pg_port" "${pg_databases[2]}" "$pg_user" "$pg_password" \
  "$(pg_target "${pg_databases[2]}")"
for options in default ignored; do
  settings=()
  [[ $options == ignored ]] && settings=("ignore_startup_parameters = options")
  "$pgbouncer" start "$work" "$pg_port" "$pg_user" "$pg_password" "${settings[@]}" ||
    fail "PgBouncer did not start"
  run_host server_host pgbouncer "$pg_host" "$(cat "$work/pgbouncer.port")" "${pg_databases[3]}" \
    "$pg_user" "$pg_password" "$options"
  "$pgbouncer" stop "$work"
done
echo "pascal server hosts: passed"
