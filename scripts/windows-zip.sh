#!/usr/bin/env bash
# The Windows zip, from the mingw and mingw64 builds (built first when a
# file is missing):
#   kovolink-VERSION-windows/
#     README.md, docs/             the guides
#     include/                     kovolink.h, kovolink_args.h
#     x86/  x64/                   per width: kovolink.dll (the Delphi
#                                  exports and the C interface), kovolink.exe,
#                                  libkovolink.dll.a (MinGW import library),
#                                  kovolink.def (the C functions, decorated
#                                  as a 32-bit linker names them)
#     examples/                    c_host.c, csharp/, the demo's documents
#     pascal/                      the Delphi and Lazarus units and package
#   windows-zip.sh [OUTPUT_DIR]    (default build/windows-zip); prints the
#                                  zip's path
# The engines' client libraries (sqlite3.dll, fbclient.dll, libpq.dll) are
# not in it: they come from their projects, in the width of the host.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}
out=$(realpath -m "${1:-build/windows-zip}")

version=$(sed -n 's/^#define KOVO_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' include/kovolink.h | paste -sd.)
name=kovolink-$version-windows
declare -A preset=([x86]=mingw [x64]=mingw64)
for width in x86 x64; do
  build=build/${preset[$width]}
  if [[ ! -f $build/kovolink.dll || ! -f $build/libkovolink.dll.a || ! -f $build/src/cli/kovolink.exe ]]; then
    cmake --preset "${preset[$width]}" >/dev/null
    cmake --build --preset "${preset[$width]}" -j "$jobs" --target kovolink_import_library kovolink_cli >/dev/null
  fi
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top=$stage/$name
mkdir -p "$top/include" "$top/docs" "$top/examples/csharp"
for width in x86 x64; do
  build=build/${preset[$width]}
  mkdir -p "$top/$width"
  cp "$build/kovolink.dll" "$build/libkovolink.dll.a" "$build/src/cli/kovolink.exe" "$top/$width/"
  cp "$build/kovolink-c.def" "$top/$width/kovolink.def"
done
cp include/kovolink.h include/kovolink_args.h "$top/include/"
cp README.md "$top/"
cp docs/*.md "$top/docs/"
cp examples/c_host.c examples/notas-exemplo.json examples/cadastros-exemplo.sql "$top/examples/"
cp examples/csharp/*.cs "$top/examples/csharp/"
if [[ -d pascal ]]; then
  cp -R pascal "$top/pascal"
fi

mkdir -p "$out"
zip_file=$out/$name.zip
rm -f "$zip_file"
# Fixed times and order: the same inputs make the same zip.
find "$top" -exec touch -h -d @946684800 {} +
(cd "$stage" && find "$name" | LC_ALL=C sort | zip -q -X -D "$zip_file" -@)
echo "$zip_file"
