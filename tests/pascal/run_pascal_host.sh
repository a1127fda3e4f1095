#!/usr/bin/env bash
# Compiles the Pascal host (tests/pascal/pascal_host.pas) with Free Pascal's
# i386 compiler, against the declarations and the unit that
# docs/delphi-host.md gives (extracted here, not retyped), and runs it on a
# database made by `kovolink init`, with heaptrc watching its heap.
#   run_pascal_host.sh SOURCE_DIR BUILD_DIR FPC_ROOT
# BUILD_DIR is the i686-linux build (libkovolink_host.so and the tool);
# FPC_ROOT holds the unpacked fp-compiler and fp-units packages.
set -euo pipefail
source=$1 build=$2 fpc_root=$3
fail() { echo "pascal host: $*" >&2; exit 1; }

fpc=$fpc_root/usr/lib/i386-linux-gnu/fpc/3.2.2
[[ -x $fpc/ppc386 ]] || fail "no ppc386 under $fpc_root"
host_library=$(find "$build/src/interface/host" -name libkovolink_host.so | head -n1)
[[ -n $host_library ]] || fail "no libkovolink_host.so in $build"
tool=$build/src/cli/kovolink
[[ -x $tool ]] || fail "no kovolink tool in $build"

work=$(mktemp -d)
trap '[[ -n ${KOVO_KEEP_WORK:-} ]] || rm -rf "$work"' EXIT

# Each file is the fenced block after its "<!-- file: NAME -->" line.
extract() {
  awk -v marker="<!-- file: $1 -->" '
    $0 == marker { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' "$source/docs/delphi-host.md" >"$work/$1"
  [[ -s $work/$1 ]] || fail "docs/delphi-host.md has no $1"
}
extract kovolink.inc
extract KovoSqlConnection.pas
cp "$source/tests/pascal/pascal_host.pas" "$work/"

# Start files (crtbegin.o) of Debian's i686-linux-gnu cross compiler, the
# i386 C library of its sysroot, Debian's i386 libraries, and the boundary.
crt=$(dirname "$(i686-linux-gnu-gcc -print-libgcc-file-name)")
"$fpc/ppc386" -Tlinux -Pi386 -n -gh -vew \
  -Fu"$fpc/units/i386-linux/*" -Fu"$work" -Fi"$work" \
  -XPi686-linux-gnu- -Fl"$crt" -Fl/usr/i686-linux-gnu/lib -Fl/usr/lib/i386-linux-gnu \
  -Fl"$(dirname "$host_library")" -FE"$work" -FU"$work" "$work/pascal_host.pas" ||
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
