#!/usr/bin/env bash
# Compiles the Pascal host (tests/pascal/pascal_host.pas) for Windows with
# Free Pascal 3.2.2 in Delphi mode with heaptrc, against the units of
# pascal/ and the Windows units of scripts/fpc/build-windows-units.sh, and
# runs it under Wine beside kovolink.dll and sqlite3.dll on a database made
# by `kovolink init`.
# Runs inside a Wine prefix of its own (scripts/wine/with-wine.sh sets
# WINEPREFIX and stops its wineserver).
#   run_windows_host.sh TARGET KOVOLINK_DLL SQLITE3_DLL TOOL
# TARGET: i386-win32 or x86_64-win64; TOOL: a kovolink command-line tool
# that runs here (it makes the database).
set -euo pipefail
cd "$(dirname "$0")/../.."
target=$1 dll=$2 sqlite=$3 tool=$4
fail() { echo "windows pascal host ($target): $*" >&2; exit 1; }

[[ -n ${WINEPREFIX:-} ]] || fail "no WINEPREFIX: run under scripts/wine/with-wine.sh"
[[ -f $dll ]] || fail "no $dll"
[[ -f $sqlite ]] || fail "no $sqlite"
[[ -x $tool ]] || fail "no kovolink tool at $tool"
loader=$(tests/pascal/windows_loader.sh "$target") || fail "no Wine loader"
# Wine needs no display to run a console program, and must not open one.
unset DISPLAY

work=$(mktemp -d)
trap '[[ -n ${KOVO_KEEP_WORK:-} ]] || rm -rf "$work"' EXIT
cp tests/pascal/pascal_host.pas "$work/"
tests/pascal/compile_windows_host.sh "$target" "$work/pascal_host.pas" "$work" ||
  fail "the Pascal host does not compile"
cp "$dll" "$work/kovolink.dll"
cp "$sqlite" "$work/sqlite3.dll"

"$tool" init "sqlite:$work/erp.db" --contador 1 >/dev/null || fail "kovolink init failed"

# Every Linux path is on Wine's drive Z:. heaptrc writes its summary (blocks
# allocated and freed, and any block overrun, freed twice or at a wrong
# address) to the log named in HEAPTRC, here relative to the program. The
# run takes seconds; the limit only keeps a program stuck in a dialog from
# holding the test run forever.
status=0
out=$(cd "$work" && HEAPTRC="log=heap.log" timeout -k 10 600 \
      "$loader" pascal_host.exe "Z:${work//\//\\}\\erp.db" 2>&1) || status=$?
out=${out//$'\r'/}
echo "$out"
heap=$(tr -d '\r' <"$work/heap.log" 2>/dev/null || true)
echo "$heap"
((status != 124)) || fail "still running after 600 s (a dialog waiting for a click?)"
((status == 0)) || fail "exit status $status"
grep -q '^Pascal host: all checks passed$' <<<"$out" || fail "the checks did not all pass"
grep -q '^0 unfreed memory blocks : 0$' <<<"$heap" || fail "heaptrc found unfreed memory"
if grep -qiE 'corrupt|invalid|wrong|error|Marked memory|released' <<<"$heap"; then
  fail "heaptrc found a corrupted heap"
fi
echo "windows pascal host ($target): passed"
