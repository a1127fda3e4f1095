#!/usr/bin/env bash
# Compiles one Pascal host against the units of pascal/, with heaptrc,
# linked to libkovolink_host.so: with Free Pascal's i386 compiler unpacked
# under FPC_ROOT (it runs natively on an x86-64 kernel), or, when FPC_ROOT
# is "x86_64", with Debian's native x86-64 one (ppcx64, fp-units-db).
#   compile_host.sh SOURCE_DIR BUILD_DIR FPC_ROOT PROGRAM.pas OUT_DIR
set -euo pipefail
source=$1 build=$2 fpc_root=$3 program=$4 out=$5
host_library=$(find "$build/src/interface/host" -name 'libkovolink_host.so*' | head -n1)
[[ -n $host_library ]] || { echo "compile_host: no libkovolink_host.so in $build" >&2; exit 1; }
sources=(-Fu"$source/pascal" -Fi"$source/pascal" -Fu"$source/tests/pascal")

if [[ $fpc_root == x86_64 ]]; then
  fpc=$(command -v ppcx64) || { echo "compile_host: no ppcx64 (Debian: fp-compiler-3.2.2)" >&2; exit 1; }
  # crtbegin.o and crtend.o of the native GCC (fpc.cfg, skipped by -n, names them).
  crt=$(dirname "$(gcc -print-libgcc-file-name)")
  "$fpc" -Tlinux -n -gh -vew -Fu"/usr/lib/x86_64-linux-gnu/fpc/3.2.2/units/x86_64-linux/*" \
    "${sources[@]}" -Fl"$crt" -Fl"$(dirname "$host_library")" -FE"$out" -FU"$out" "$program"
  exit
fi

fpc=$fpc_root/usr/lib/i386-linux-gnu/fpc/3.2.2
[[ -x $fpc/ppc386 ]] || { echo "compile_host: no ppc386 under $fpc_root" >&2; exit 1; }
# Start files (crtbegin.o) of Debian's i686-linux-gnu cross compiler, the
# i386 C library of its sysroot, Debian's i386 libraries, and the library.
crt=$(dirname "$(i686-linux-gnu-gcc -print-libgcc-file-name)")
"$fpc/ppc386" -Tlinux -Pi386 -n -gh -vew -Fu"$fpc/units/i386-linux/*" "${sources[@]}" \
  -XPi686-linux-gnu- -Fl"$crt" -Fl/usr/i686-linux-gnu/lib -Fl/usr/lib/i386-linux-gnu \
  -Fl"$(dirname "$host_library")" -FE"$out" -FU"$out" "$program"
