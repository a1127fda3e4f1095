#!/usr/bin/env bash
# `cmake --install --component pascal` of the i386 release build into a
# temporary prefix: libkovolink_host.so with its soname and link name and
# only the boundary's exports, the units, package and example; then the
# example compiled from the installed files alone, its output in a folder
# of its own (the docs' own lines run on the installed Debian packages:
# docs_compile_lines.sh).
#   installed_files.sh SOURCE_DIR BUILD_DIR FPC_ROOT
set -euo pipefail
source=$1 build=$2 fpc_root=$3
fail() { echo "installed Pascal files: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --component pascal --prefix "$prefix" >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
major=${version%%.*}
lib=$(find "$prefix" -name "libkovolink_host.so.$version" -type f)
[[ -n $lib ]] || fail "libkovolink_host.so.$version not installed"
libdir=$(dirname "$lib")
[[ $(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p') == "libkovolink_host.so.$major" ]] ||
  fail "soname is not libkovolink_host.so.$major"
[[ $(readlink "$libdir/libkovolink_host.so.$major") == "libkovolink_host.so.$version" ]] || fail "no .so.$major link"
[[ $(readlink "$libdir/libkovolink_host.so") == "libkovolink_host.so.$major" ]] || fail "no link name"
others=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | grep -v '^kovo_' || true)
[[ -z $others ]] || fail "unexpected exports: $others"
[[ $(nm -D --defined-only "$lib" | grep -c ' T kovo_') == 18 ]] || fail "not the 18 exports"

pascal=$prefix/share/kovolink/pascal
for f in kovolink.inc KovoLink.pas KovoSqlConnection.pas kovolinkpkg.lpk kovolinkpkg.pas \
         example/venda.lpr example/venda.json; do
  [[ -f $pascal/$f ]] || fail "share/kovolink/pascal/$f not installed"
done
[[ -z $(find "$pascal" -name '*.ppu' -o -name '*.o' -o -name lib) ]] || fail "build output installed"

fpc=$fpc_root/usr/lib/i386-linux-gnu/fpc/3.2.2
crt=$(dirname "$(i686-linux-gnu-gcc -print-libgcc-file-name)")
"$fpc/ppc386" -Mdelphi -n -Fu"$fpc/units/i386-linux/*" -Fu"$pascal" -Fi"$pascal" \
  -Fl"$libdir" -Fl/usr/lib/i386-linux-gnu -Fl"$crt" -Fl/usr/i686-linux-gnu/lib -XPi686-linux-gnu- \
  -FE"$work" -FU"$work" "$pascal/example/venda.lpr" >"$work/fpc.log" 2>&1 ||
  { cat "$work/fpc.log"; fail "the example does not compile from the installed files"; }
needed=$(readelf -d "$work/venda" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -qx "libkovolink_host.so.$major" <<<"$needed" || fail "the example needs no libkovolink_host.so.$major: $needed"
echo "installed Pascal files: libkovolink_host.so.$version, the units, package and example; the example compiles"
