#!/usr/bin/env bash
# kovolink.dll's own PostgreSQL connection, as Windows code under Wine,
# beside the Linux library and tool on the same test server: each side in
# databases of its own, fresh from `kovolink init`.
#   1. the C host (c_api_host.c --server), built by MinGW against the
#      import library and natively against libkovolink.so: a sale, a
#      rollback, a database error (a database without the tables), a counter
#      row held by another connection (KOVO_BUSY) and a commit whose answer
#      a relay loses (KOVO_OUTCOME_UNKNOWN);
#   2. kovolink.exe beside the Linux tool: registrar of the demo's
#      documents, then on a database without the tables (refused), on a
#      counter row that a psql session holds (each document rolled back
#      after the lock wait) and through a relay that loses a commit's
#      answer (found again on connecting).
# Both sides must print the same lines, exit alike and store the same rows.
#   postgresql.sh LINUX_BUILD ARCH=WINDOWS_DIR=LIBPQ_DLL...
#     LINUX_BUILD holds src/cli/kovolink, src/capi/libkovolink.so and
#     relay/kovo_cut_relay; WINDOWS_DIR kovolink.dll, libkovolink.dll.a and
#     kovolink.exe (a width's folder of the Windows zip); the header comes
#     from KOVO_WINDOWS_INCLUDE (the zip's include/), or else the sources.
# Runs inside scripts/servers/with-servers.sh and scripts/wine/with-wine.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
linux=$(realpath "${1:?usage: postgresql.sh LINUX_BUILD ARCH=WINDOWS_DIR=LIBPQ_DLL...}")
shift
: "${WINEPREFIX:?run under scripts/wine/with-wine.sh}"
source "$root/scripts/servers/postgresql-client.sh"
tool=$linux/src/cli/kovolink
relay_program=$linux/relay/kovo_cut_relay
[[ -x $tool && -x $relay_program && -e $linux/src/capi/libkovolink.so ]] ||
  { echo "postgresql.sh: $linux lacks the tool, libkovolink.so or kovo_cut_relay" >&2; exit 1; }
export LC_ALL=C.UTF-8

work=$(mktemp -d "${TMPDIR:-/tmp}/kovo-windows-server-XXXXXX")
trap 'pg_drop_all; rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A database of this run: kw_NAME_PID, made by `kovolink init` unless bare.
database() {
  local name=kw_$1_$$
  pg_create "$name"
  [[ ${2:-} == bare ]] || "$tool" init "$(pg_target "$name")" --contador 1 --regime S --aliqsn 2.5 >/dev/null
  echo "$name"
}

# A target's lines with its database and port written DB and PORT, and on
# Windows its line ends and Wine's own lines gone.
shown() {
  perl -pe 's/\r$//; s/kw_\w+/DB/g; s/127\.0\.0\.1:\d+/127.0.0.1:PORT/g; $_ = "" if /^wine: /' "$1"
}

# A psql session that holds the counter row of a database until released.
hold_counter() {
  coproc HOLD { PGPASSWORD=$pg_password psql -X -q -v ON_ERROR_STOP=1 -h "$pg_host" -p "$pg_port" -U "$pg_user" -d "$1"; }
  echo 'BEGIN; UPDATE parametros SET parametros_ultimoidnota = parametros_ultimoidnota; \echo held' >&"${HOLD[1]}"
  local line
  read -r line <&"${HOLD[0]}"
  [[ $line == held ]] || fail "psql did not take the counter row: $line"
}
release_counter() {
  local input=${HOLD[1]}
  echo 'ROLLBACK;' >&"$input"
  exec {input}>&-
  wait "$HOLD_PID" || fail "the psql session that held the counter row failed"
}

# Each side of the C host: the Windows program and the Linux one.
linux_host=$work/c_api_host
cc -std=c11 -Wall -Wextra -Werror -O1 -I"$root/include" "$here/c_api_host.c" \
  -L"$linux/src/capi" -Wl,-rpath,"$linux/src/capi" -lkovolink -o "$linux_host"
bare=$(database bare bare)
lock=options=-c%20lock_timeout%3D200

for width in "$@"; do
  IFS== read -r arch dir libpq <<<"$width"
  bin=$work/$arch
  mkdir -p "$bin"
  cp "$dir/kovolink.dll" "$dir/kovolink.exe" "$libpq" "$bin/"
  "$arch-w64-mingw32-gcc" -std=c11 -Wall -Wextra -Werror -O1 -I"${KOVO_WINDOWS_INCLUDE:-$root/include}" \
    "$here/c_api_host.c" -L"$dir" -lkovolink -o "$bin/c_api_host.exe"

  echo "== C host, $arch: kovolink.dll under Wine beside libkovolink.so"
  for side in windows linux; do
    db=$(database "c_${side}_$arch")
    pg_start_relay "$relay_program" "$work"
    args=(--server "$(pg_target "$db" "$lock")" "$(pg_target "$bare")"
          "$(pg_relay_target "$db")")
    status=0
    if [[ $side == windows ]]; then
      wine "$bin/c_api_host.exe" "${args[@]}" >"$work/c.$side.out" 2>&1 || status=$?
    else
      "$linux_host" "${args[@]}" >"$work/c.$side.out" 2>&1 || status=$?
    fi
    pg_stop_relay
    ((status == 0)) || fail "the $side C host ($arch) exit status $status"
    pg_dump_rows "$db" >"$work/c.$side.rows"
  done
  shown "$work/c.windows.out" | tee "$work/c.windows.shown"
  diff <(shown "$work/c.linux.out") "$work/c.windows.shown" ||
    fail "the C host ($arch) printed other lines under Wine than on Linux (< Linux, > Windows)"
  diff "$work/c.linux.rows" "$work/c.windows.rows" ||
    fail "the C host ($arch) stored other rows under Wine than on Linux (< Linux, > Windows)"
  grep -q $'^1\t7001\t' "$work/c.windows.rows" || fail "the C host's sale ($arch) is not stored"
  echo "rows: $(wc -l <"$work/c.windows.rows") lines, the same on both"

  echo "== kovolink.exe, $arch, beside the Linux tool"
  # run SIDE NAME ARGS...: the tool's lines and status in $work/SIDE.NAME.
  run() {
    local side=$1 name=$2 status=0
    shift 2
    if [[ $side == windows ]]; then
      wine "$bin/kovolink.exe" "$@" >"$work/$side.$name.out" 2>"$work/$side.$name.err" || status=$?
    else
      "$tool" "$@" >"$work/$side.$name.out" 2>"$work/$side.$name.err" || status=$?
    fi
    echo "$status" >"$work/$side.$name.status"
  }
  windows_file() { echo "Z:${1//\//\\}"; }
  notas=$root/examples/notas-exemplo.json
  printf '[{"numero": 1}, {"numero": 2}]' >"$work/two.json"
  for side in windows linux; do
    file=$notas two=$work/two.json
    [[ $side == windows ]] && file=$(windows_file "$notas") two=$(windows_file "$work/two.json")
    db=$(database "t_${side}_$arch")
    run $side registrar registrar "$(pg_target "$db")" "$file"
    pg_dump_rows "$db" >"$work/$side.registrar.rows"
    run $side error registrar "$(pg_target "$bare")" "$two"
    db=$(database "b_${side}_$arch")
    hold_counter "$db"
    run $side busy registrar "$(pg_target "$db")" "$two" --lock-wait 0.2 --tries 1
    release_counter
    db=$(database "l_${side}_$arch")
    pg_start_relay "$relay_program" "$work"
    run $side lost registrar "$(pg_relay_target "$db")" "$two"
    pg_stop_relay
    pg_dump_rows "$db" >"$work/$side.lost.rows"
  done
  for name in registrar error busy lost; do
    for stream in out err; do
      diff <(shown "$work/linux.$name.$stream") <(shown "$work/windows.$name.$stream") ||
        fail "$name: kovolink.exe's standard $stream differs from the Linux tool's (< Linux, > Windows)"
    done
    cmp -s "$work/linux.$name.status" "$work/windows.$name.status" ||
      fail "$name: kovolink.exe exits $(cat "$work/windows.$name.status"), the Linux tool $(cat "$work/linux.$name.status")"
    printf '%-10s exit %s: %s\n' "$name" "$(cat "$work/windows.$name.status")" \
      "$(shown "$work/windows.$name.out" | tail -n 1)"
  done
  for name in registrar lost; do
    diff "$work/linux.$name.rows" "$work/windows.$name.rows" ||
      fail "$name: kovolink.exe stored other rows than the Linux tool (< Linux, > Windows)"
  done
  # Nothing may pass because both sides failed alike.
  [[ $(cat "$work/windows.registrar.status") == 0 && -s $work/windows.registrar.rows ]] ||
    fail "registrar failed under Wine: $(cat "$work/windows.registrar.err")"
  grep -q 'not an issuer database: no table PARAMETROS' "$work/windows.error.err" ||
    fail "the refusal of a database without the tables does not say so"
  [[ $(cat "$work/windows.busy.status") != 0 ]] || fail "a held counter row did not stop the run"
  grep -q 'lock timeout' "$work/windows.busy.out" "$work/windows.busy.err" ||
    fail "the busy run does not say it met a lock"
  grep -q 'the answer to its commit was lost; found on connecting again' "$work/windows.lost.out" ||
    fail "the lost commit is not reported as found again"
done

if ((failures)); then
  echo "kovolink.dll on PostgreSQL under Wine: $failures check(s) failed" >&2
  exit 1
fi
echo "kovolink.dll on PostgreSQL under Wine: the same lines and rows as on Linux"
