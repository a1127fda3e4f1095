#!/usr/bin/env bash
# Compiles one Pascal host for Windows with Free Pascal 3.2.2 in Delphi mode
# with heaptrc, against the units of pascal/ and tests/pascal/ and the Windows units of
# scripts/fpc/build-windows-units.sh (built on first use).
#   compile_windows_host.sh TARGET PROGRAM.pas OUT_DIR
# TARGET: i386-win32 or x86_64-win64; the program lands in OUT_DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
target=$1 program=$2 out=$3
case $target in
  i386-win32) os=win32 cpu=i386 ;;
  x86_64-win64) os=win64 cpu=x86_64 ;;
  *) echo "compile_windows_host: unknown target $target (i386-win32 or x86_64-win64)" >&2; exit 1 ;;
esac
{ read -r compiler; read -r units; } < <("$root/scripts/fpc/build-windows-units.sh" "$target") ||
  { echo "compile_windows_host: no Windows units for $target" >&2; exit 1; }
[[ -n $units ]] || { echo "compile_windows_host: no Windows units for $target" >&2; exit 1; }
"$compiler" -T"$os" -P"$cpu" -Mdelphi -n -gh -vew -Fu"$units/*" -Fu"$root/pascal" -Fi"$root/pascal" -Fu"$root/tests/pascal" \
  -FE"$out" -FU"$out" "$program"
