#!/usr/bin/env bash
# The same Pascal host as run_pascal_host.sh, compiled for x86-64 Linux by
# Debian's native Free Pascal (ppcx64, fp-units-db) against the units of
# pascal/: 24-byte texts with 64-bit counts, records at their natural
# widths, the System V convention. Runs on a database made by `kovolink
# init`, with heaptrc watching its heap.
#   run_pascal_host_x64.sh SOURCE_DIR BUILD_DIR
# BUILD_DIR is a native build without sanitizers (release): a Pascal program
# cannot load a library built with them.
set -euo pipefail
source=$1 build=$2
fail() { echo "pascal host x86-64: $*" >&2; exit 1; }

fpc=$(command -v ppcx64) || fail "no ppcx64 (Debian: fp-compiler-3.2.2)"
units=/usr/lib/x86_64-linux-gnu/fpc/3.2.2/units/x86_64-linux
[[ -d $units/fcl-db ]] || fail "no SQLDB units in $units (Debian: fp-units-db-3.2.2)"
host_library=$(find "$build/src/interface/host" -name 'libkovolink_host.so*' | head -n1)
[[ -n $host_library ]] || fail "no libkovolink_host.so in $build"
tool=${KOVO_TOOL:-$build/src/cli/kovolink}
[[ -x $tool ]] || fail "no kovolink tool in $build"

work=$(mktemp -d)
trap '[[ -n ${KOVO_KEEP_WORK:-} ]] || rm -rf "$work"' EXIT

cp "$source/tests/pascal/pascal_host.pas" "$work/"
# crtbegin.o and crtend.o of the native GCC (fpc.cfg, skipped by -n, names them).
crt=$(dirname "$(gcc -print-libgcc-file-name)")
"$fpc" -Tlinux -n -gh -vew -Fu"$units/*" -Fu"$source/pascal" -Fi"$source/pascal" -Fu"$source/tests/pascal" -Fl"$crt" \
  -Fl"$(dirname "$host_library")" -FE"$work" -FU"$work" "$work/pascal_host.pas" ||
  fail "the Pascal host does not compile"
file "$work/pascal_host" | grep -q 'x86-64' || fail "the host is not an x86-64 program"

"$tool" init "sqlite:$work/erp.db" --contador 1 >/dev/null || fail "kovolink init failed"

status=0
out=$(HEAPTRC="log=$work/heap.log" LD_LIBRARY_PATH=$(dirname "$host_library") \
      "$work/pascal_host" "$work/erp.db" 2>&1) || status=$?
echo "$out"
heap=$(cat "$work/heap.log" 2>/dev/null || true)
echo "$heap"
((status == 0)) || fail "exit status $status"
grep -q '^Pascal host: all checks passed$' <<<"$out" || fail "the checks did not all pass"
grep -q '^0 unfreed memory blocks : 0$' <<<"$heap" || fail "heaptrc found unfreed memory"
if grep -qiE 'corrupt|invalid|wrong|error|Marked memory|released' <<<"$heap"; then
  fail "heaptrc found a corrupted heap"
fi
echo "pascal host x86-64: passed"
