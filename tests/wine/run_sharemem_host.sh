#!/usr/bin/env bash
# Builds the stand-in borlndmm.dll and the ShareMem host with MinGW and runs
# the host under Wine (scripts/wine/with-wine.sh) beside kovolink.dll.
#   run_sharemem_host.sh SOURCE_DIR KOVOLINK_DLL
set -euo pipefail
source=$1 dll=$2
here=$source/tests/wine
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc=i686-w64-mingw32-gcc
"$cc" -shared -O1 -o "$work/borlndmm.dll" "$here/borlndmm_stand_in.S" "$here/borlndmm_stand_in.c"
"$cc" -O1 -Wall -Werror -o "$work/sharemem_host.exe" "$here/sharemem_host.c"
cp "$dll" "$work/kovolink.dll"
cd "$work"
out=$("$source/scripts/wine/with-wine.sh" wine sharemem_host.exe 2>&1) || { echo "$out"; exit 1; }
echo "$out"
grep -q '^sharemem host: all checks passed' <<<"$out"
