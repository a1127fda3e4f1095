#!/usr/bin/env bash
# Compiles the Pascal host (tests/pascal/pascal_host.pas) with Free Pascal's
# i386 compiler against the units of pascal/ and runs it, natively, on a
# database made by `kovolink init`, with heaptrc watching its heap.
#   run_pascal_host.sh SOURCE_DIR BUILD_DIR FPC_ROOT
# BUILD_DIR is the i686-linux build (libkovolink_host.so and the tool);
# FPC_ROOT holds the unpacked fp-compiler and fp-units packages.
set -euo pipefail
source=$1 build=$2 fpc_root=$3
fail() { echo "pascal host: $*" >&2; exit 1; }

host_library=$(find "$build/src/interface/host" -name 'libkovolink_host.so*' | head -n1)
[[ -n $host_library ]] || fail "no libkovolink_host.so in $build"
tool=$build/src/cli/kovolink
[[ -x $tool ]] || fail "no kovolink tool in $build"

work=$(mktemp -d)
trap '[[ -n ${KOVO_KEEP_WORK:-} ]] || rm -rf "$work"' EXIT

cp "$source/tests/pascal/pascal_host.pas" "$work/"
"$source/tests/pascal/compile_host.sh" "$source" "$build" "$fpc_root" "$work/pascal_host.pas" "$work" ||
  fail "the Pascal host does not compile"

"$tool" init "sqlite:$work/erp.db" --contador 1 >/dev/null ||
  fail "kovolink init failed"

# heaptrc writes its summary (blocks allocated and freed, and any block that
# was overrun, freed twice or freed at a wrong address) to the log.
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
echo "pascal host: passed"
