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
# run with heaptrc:
#   run_server_hosts.sh SOURCE_DIR BUILD_DIR FPC_ROOT
#     natively over BUILD_DIR's libkovolink_host.so, on both servers;
#     FPC_ROOT: the unpacked i386 compiler, or x86_64 for the native one
#     (tests/pascal/compile_host.sh), with BUILD_DIR of the same width;
#   run_server_hosts.sh --windows TARGET KOVOLINK_DLL LIBPQ_DLL TOOL RELAY
#     compiled for TARGET (i386-win32 or x86_64-win64) and run under Wine
#     (inside scripts/wine/with-wine.sh) beside kovolink.dll and libpq.dll,
#     on the PostgreSQL server (no pooler); TOOL is a Linux kovolink, RELAY
#     its build's kovo_cut_relay. Here also tests/pascal/own_server_host.pas:
#     the library's own connection through the Delphi exports, its rows
#     those the tool writes for own_server_host.json.
set -euo pipefail
fail() { echo "pascal server hosts${target:+ ($target)}: $*" >&2; exit 1; }
[[ -n ${KOVO_TEST_FIREBIRD_SERVER:-} && -n ${KOVO_TEST_POSTGRESQL:-} ]] ||
  fail "run under scripts/servers/with-servers.sh"

target=""
if [[ ${1:-} == --windows ]]; then
  target=$2 dll=$(realpath "$3") libpq=$(realpath "$4") tool=$(realpath "$5") relay=$(realpath "$6")
  source=$(cd "$(dirname "$0")/../.." && pwd)
  [[ -n ${WINEPREFIX:-} ]] || fail "no WINEPREFIX: run under scripts/wine/with-wine.sh"
  loader=$("$source/tests/pascal/windows_loader.sh" "$target") || fail "no Wine loader"
  # Wine needs no display to run a console program, and must not open one.
  unset DISPLAY
else
  source=$1 build=$2 fpc_root=$3
  host_library=$(find "$build/src/interface/host" -name 'libkovolink_host.so*' | head -n1)
  [[ -n $host_library ]] || fail "no libkovolink_host.so in $build"
  tool=$build/src/cli/kovolink
fi
[[ -x $tool ]] || fail "no kovolink tool at $tool"

work=$(mktemp -d)
chmod 755 "$work"  # the Firebird server reaches its files here
trap '[[ -n ${KOVO_KEEP_WORK:-} ]] || rm -rf "$work"' EXIT

programs=()
programs+=("$source/pascal/example/venda.lpr" "$source/tests/pascal/server_host.pas")
if [[ -n $target ]]; then
  programs+=("$source/tests/pascal/own_server_host.pas")
else
  programs+=("$source/tests/pascal/race_host.pas")
fi
for program in "${programs[@]}"; do
  if [[ -n $target ]]; then
    "$source/tests/pascal/compile_windows_host.sh" "$target" "$program" "$work" >"$work/fpc.log"
  else
    "$source/tests/pascal/compile_host.sh" "$source" "$build" "$fpc_root" "$program" "$work" >"$work/fpc.log"
  fi || { cat "$work/fpc.log"; fail "$(basename "$program") does not compile"; }
done
[[ -z $target ]] || cp "$dll" "$work/kovolink.dll"
[[ -z $target ]] || cp "$libpq" "$work/libpq.dll"

# Runs a host with heaptrc; its summary must show no unfreed or damaged
# block. Under Wine, from its own folder, which Windows searches first for
# the DLLs; the limit only keeps a program stuck in a dialog from holding
# the test run forever.
run_host() {
  local name=$1 status=0 out heap
  shift
  rm -f "$work/heap.log"
  if [[ -n $target ]]; then
    out=$(cd "$work" && HEAPTRC="log=heap.log" timeout -k 10 600 "$loader" "$name.exe" "$@" 2>&1) || status=$?
    out=${out//$'\r'/}
  else
    out=$(HEAPTRC="log=$work/heap.log" LD_LIBRARY_PATH=$(dirname "$host_library") \
          "$work/$name" "$@" 2>&1) || status=$?
  fi
  echo "$out"
  heap=$(tr -d '\r' <"$work/heap.log" 2>/dev/null || true)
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

source "$source/scripts/servers/postgresql-client.sh"
pg_new() { pg_create "$1"; init "$(pg_target "$1")"; }
pgbouncer=$source/scripts/servers/pgbouncer.sh
trap '"$pgbouncer" stop "$work"; pg_drop_all; [[ -n ${KOVO_KEEP_WORK:-} ]] || rm -rf "$work"' EXIT
suffix=$$
venda_db=kovo_venda_$suffix registrar_db=kovo_registrar_$suffix checks_db=kovo_checks_$suffix
pooled_db=kovo_pooled_$suffix

# The same sale by the example host and by the tool, on each server (no
# Windows client of Firebird here).
if [[ -z $target ]]; then
  for db in host tool checks race; do init "$(fb_target "$work/$db.fdb")"; done
  run_host venda firebird "$fb_host/$fb_port:$work/host.fdb" "$fb_user" "$fb_password"
  "$tool" registrar "$(fb_target "$work/tool.fdb")" "$source/pascal/example/venda.json" -q ||
    fail "kovolink registrar on Firebird"
  fb_dump "$work/host.fdb" >"$work/host-fb.txt"
  fb_dump "$work/tool.fdb" >"$work/tool-fb.txt"
  grep -q 7001 "$work/host-fb.txt" || fail "Firebird: the example's invoice is missing"
  cmp "$work/host-fb.txt" "$work/tool-fb.txt" ||
    { diff "$work/host-fb.txt" "$work/tool-fb.txt" || true; fail "Firebird: the rows differ from the tool's"; }
fi

for db in "$venda_db" "$registrar_db" "$checks_db" "$pooled_db"; do pg_new "$db"; done
run_host venda postgresql "$pg_host" "$pg_port" "$venda_db" "$pg_user" "$pg_password"
"$tool" registrar "$(pg_target "$registrar_db")" "$source/pascal/example/venda.json" -q ||
  fail "kovolink registrar on PostgreSQL"
pg_dump_rows "$venda_db" >"$work/host-pg.txt"
pg_dump_rows "$registrar_db" >"$work/tool-pg.txt"
cmp "$work/host-pg.txt" "$work/tool-pg.txt" ||
  { diff "$work/host-pg.txt" "$work/tool-pg.txt" || true; fail "PostgreSQL: the rows differ from the tool's"; }
# The server reads dates day first; 7 and 27 March stayed themselves.
dates=$(pg_sql "$venda_db" "COPY (SELECT to_char(notas_dataemissao, 'YYYY-MM-DD') || ' ' ||
  to_char(notas_datasaida, 'YYYY-MM-DD') FROM notas UNION ALL SELECT to_char(contasnotas_datavc,
  'YYYY-MM-DD') FROM contasnotas ORDER BY 1) TO STDOUT")
[[ $dates == $'2024-03-07 2024-03-27\n2024-03-27\n2024-04-26' ]] || fail "PostgreSQL dates: $dates"

if [[ -z $target ]]; then
  run_host server_host firebird "$fb_host/$fb_port:$work/checks.fdb" "$fb_user" "$fb_password" \
    "$(fb_target "$work/checks.fdb")"
  run_host race_host "$fb_host/$fb_port:$work/race.fdb" "$fb_user" "$fb_password"
fi
run_host server_host postgresql "$pg_host" "$pg_port" "$checks_db" "$pg_user" "$pg_password" \
  "$(pg_target "$checks_db")"

if [[ -n $target ]]; then
  own_db=kovo_own_$suffix own_tool_db=kovo_own_tool_$suffix bare_db=kovo_bare_$suffix
  pg_new "$own_db"
  pg_new "$own_tool_db"
  pg_create "$bare_db"
  pg_start_relay "$relay" "$work"
  run_host own_server_host "$(pg_target "$own_db" "options=-c%20lock_timeout%3D200")" "$(pg_target "$bare_db")" \
    "$(pg_relay_target "$own_db")"
  pg_stop_relay
  "$tool" registrar "$(pg_target "$own_tool_db")" "$source/tests/pascal/own_server_host.json" -q ||
    fail "kovolink registrar of own_server_host.json"
  pg_dump_rows "$own_db" >"$work/own-host.txt"
  pg_dump_rows "$own_tool_db" >"$work/own-tool.txt"
  grep -q $'\t7004\t' "$work/own-host.txt" || fail "the commit whose answer was lost is not stored"
  cmp "$work/own-host.txt" "$work/own-tool.txt" ||
    { diff "$work/own-host.txt" "$work/own-tool.txt" || true; fail "own connection: the rows differ from the tool's"; }
else
  for options in default ignored; do
    settings=()
    [[ $options == ignored ]] && settings=("ignore_startup_parameters = options")
    "$pgbouncer" start "$work" "$pg_port" "$pg_user" "$pg_password" "${settings[@]}" ||
      fail "PgBouncer did not start"
    run_host server_host pgbouncer "$pg_host" "$(cat "$work/pgbouncer.port")" "$pooled_db" \
      "$pg_user" "$pg_password" "$options"
    "$pgbouncer" stop "$work"
  done
fi
echo "pascal server hosts${target:+ ($target)}: passed"
