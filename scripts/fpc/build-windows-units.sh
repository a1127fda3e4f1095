#!/usr/bin/env bash
# Free Pascal 3.2.2's Windows units, compiled from Debian's fpc-source-3.2.2
# into the build tree: the RTL and the packages a SQLDB program needs
# (rtl-objpas, fcl-base, the SQLite, Firebird and PostgreSQL client
# packages, fcl-db), each package with the options its own fpmake.pp gives
# it. Compiled once; a later run with the same compiler, sources and script
# finds the stamp and does nothing.
#   build-windows-units.sh TARGET [UNITS_DIR]
# TARGET is i386-win32 (Debian's i386 ppc386, see fetch-i386-compiler.sh)
# or x86_64-win64 (Debian's native ppcx64). Prints the compiler, then the
# folder whose subfolders a program puts on its unit path (-Fu"DIR/*").
set -euo pipefail
cd "$(dirname "$0")/../.."
target=$1
units=${2:-$PWD/build/fpc-units/$target}
src=${KOVO_FPC_SOURCE:-/usr/share/fpcsrc/3.2.2}
fail() { echo "build-windows-units: $*" >&2; exit 1; }

case $target in
  i386-win32)
    compiler=$(scripts/fpc/fetch-i386-compiler.sh "$PWD/build/fpc-i386-3.2.2")/ppc386
    cpu=i386 os=win32 ;;
  x86_64-win64)
    compiler=$(command -v ppcx64 || true)
    cpu=x86_64 os=win64 ;;
  *) fail "unknown target $target (i386-win32 or x86_64-win64)" ;;
esac
[[ -x $compiler ]] || fail "no compiler for $target"
[[ -f $src/rtl/$os/system.pp ]] || fail "no Free Pascal sources in $src (fpc-source-3.2.2)"

stamp=$units/stamp
# Rebuilt when the compiler, the sources' package or this script changes.
sources=$(dpkg-query -W -f '${Version}' fpc-source-3.2.2 2>/dev/null || echo "$src")
want="$("$compiler" -iV) $sources $(sha256sum "$0" | cut -d' ' -f1)"
if [[ -f $stamp && $(cat "$stamp") == "$want" ]]; then
  printf '%s\n%s\n' "$compiler" "$units"
  exit 0
fi

# Only what this script made is removed: a folder holding anything else is
# refused, so that a mistyped UNITS_DIR loses nothing.
made=(rtl rtl-objpas fcl-base sqlite ibase postgres fcl-db build.log stamp)
if [[ -d $units ]]; then
  for entry in "$units"/* "$units"/.[!.]*; do
    [[ -e $entry ]] || continue
    [[ " ${made[*]} " == *" ${entry##*/} "* ]] ||
      fail "$units holds $(basename "$entry"), which this script did not make; name a new folder"
  done
fi
for entry in "${made[@]}"; do
  rm -rf "${units:?}/$entry"
done
mkdir -p "$units"
log=$units/build.log
start=$SECONDS
# -n: no fpc.cfg (Debian's names the Linux units); -Ur: release units, so
# that programs never try to recompile them from the read-only sources.
base=("$compiler" -T"$os" -P"$cpu" -n -O2 -Ur -Xs -vw)

# One package: its root units compiled with its own paths and options; the
# units they use from the same package follow on their own.
package() {
  local name=$1 options=$2 roots=$3 dir paths=() used=() unit
  shift 3
  dir=$units/$name
  mkdir -p "$dir"
  for unit in "$units"/*/; do
    [[ $unit == "$dir/" ]] || used+=(-Fu"$unit")
  done
  for unit in "$@"; do
    paths+=(-Fu"$src/packages/$name/$unit" -Fi"$src/packages/$name/$unit")
  done
  for unit in $roots; do
    # shellcheck disable=SC2086 # options are separate words
    "${base[@]}" $options "${used[@]}" "${paths[@]}" -FU"$dir" -Fu"$dir" \
      "$(find "${paths[@]/#-F[ui]/}" -maxdepth 1 -name "$unit.p*" | head -n1)" >>"$log" 2>&1 ||
      fail "$name: $unit does not compile (see $log)"
  done
}

# The RTL, as rtl/$os/Makefile.fpc builds it.
rtl=$src/rtl
out=$units/rtl
mkdir -p "$out"
(
  cd "$rtl/$os"
  c=("${base[@]}" -Fi"$rtl/inc" -Fi"$rtl/$cpu" -Fi"$rtl/win" -FE"$out" -FU"$out" -Fu"$out")
  "${c[@]}" -Us -Sg system.pp
  "${c[@]}" "$rtl/inc/heaptrc.pp"
  "${c[@]}" -I"$rtl/objpas" "$rtl/objpas/objpas.pp"
  "${c[@]}" -Fi"$rtl/objpas/sysutils" -Fi"$rtl/objpas/classes" -Fu"$rtl/$cpu" \
    -I"$rtl/objpas" -I"$rtl/win/wininc" -I"$rtl/win" -Fu"$rtl/win/wininc" -Fu"$rtl/win" \
    -I"$rtl/inc" -Fu"$rtl/inc" -Fu"$rtl/objpas" buildrtl.pp
  "${c[@]}" -Fu"$rtl/inc" -Fi"$rtl/charmaps" "$rtl/charmaps/cpall.pas"
  for unit in uuchar lineinfo lnfodwrf; do
    "${c[@]}" "$rtl/inc/$unit.pp"
  done
) >>"$log" 2>&1 || fail "the $target RTL does not compile (see $log)"

package rtl-objpas "" "strutils variants fmtbcd dateutils" src/inc src/win src/$cpu
package fcl-base "" "maskutils contnrs inifiles custapp" src src/win
package sqlite "" "sqlite3dyn" src
package ibase "" "ibase60dyn" src
package postgres "" "postgres3dyn" src
package fcl-db "-S2h" "db bufdataset sqlscript sqltypes sqldb sqlite3conn ibconnection pqconnection" \
  src/base src/sqldb src/sqldb/sqlite src/sqldb/interbase src/sqldb/postgres src/dbase

echo "$want" >"$stamp"
echo "build-windows-units: $target in $((SECONDS - start)) s" >&2
printf '%s\n%s\n' "$compiler" "$units"
