#!/usr/bin/env bash
# The Pascal host compiled for Windows by Free Pascal 3.2.2 and run under
# Wine against the project's DLL, in a Wine prefix of its own:
#   test-windows-pascal-host.sh i386-win32     build/mingw/kovolink.dll
#   test-windows-pascal-host.sh x86_64-win64   build/mingw64/kovolink.dll
# The Windows units are compiled once into build/fpc-units/ (about 20 s per
# target); sqlite3.dll comes from scripts/wine/build-sqlite3-dll.sh and the
# database from the i686-linux build's kovolink tool.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}
target=${1:-i386-win32}
case $target in
  i386-win32) preset=mingw arch=i686 ;;
  x86_64-win64) preset=mingw64 arch=x86_64 ;;
  *) echo "test-windows-pascal-host.sh: unknown target $target" >&2; exit 2 ;;
esac

[[ -f build/$preset/build.ninja ]] || cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs" --target kovolink
[[ -f build/i686-linux/build.ninja ]] || cmake --preset i686-linux
cmake --build --preset i686-linux -j "$jobs" --target kovolink_cli
sqlite=$(scripts/wine/build-sqlite3-dll.sh "$arch")

scripts/wine/with-wine.sh tests/pascal/run_windows_host.sh "$target" \
  "build/$preset/kovolink.dll" "$sqlite" build/i686-linux/src/cli/kovolink
