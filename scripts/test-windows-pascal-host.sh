#!/usr/bin/env bash
# The Pascal host compiled for Windows by Free Pascal 3.2.2 and run under
# Wine against the project's DLLs, all in one Wine prefix of its own:
#   test-windows-pascal-host.sh [TARGET...]    (default: both)
#     i386-win32     against build/mingw/kovolink.dll
#     x86_64-win64   against build/mingw64/kovolink.dll
# The Windows units are compiled once into build/fpc-units/ (about 20 s per
# target); sqlite3.dll comes from scripts/wine/build-sqlite3-dll.sh and the
# database from the i686-linux build's kovolink tool. Every target runs even
# when one before it fails; the exit status says whether all passed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}
tool=build/i686-linux/src/cli/kovolink
export KOVO_SQLITE3_DLL_DIR=${KOVO_SQLITE3_DLL_DIR:-$PWD/build/sqlite3-dll}

preset_of() {
  case $1 in
    i386-win32) echo mingw ;;
    x86_64-win64) echo mingw64 ;;
    *) echo "test-windows-pascal-host.sh: unknown target $1" >&2; return 2 ;;
  esac
}

# Inside the prefix: each host in turn.
if [[ ${1:-} == --in-wine ]]; then
  shift
  failed=()
  for target in "$@"; do
    arch=${target%%-*}
    [[ $arch == i386 ]] && arch=i686
    tests/pascal/run_windows_host.sh "$target" "build/$(preset_of "$target")/kovolink.dll" \
      "$KOVO_SQLITE3_DLL_DIR/$arch/sqlite3.dll" "$tool" || failed+=("$target")
  done
  if ((${#failed[@]})); then
    echo "Windows Pascal hosts failed: ${failed[*]}" >&2
    exit 1
  fi
  exit 0
fi

targets=("$@")
((${#targets[@]})) || targets=(i386-win32 x86_64-win64)
arches=()
for target in "${targets[@]}"; do
  preset=$(preset_of "$target")
  [[ -f build/$preset/build.ninja ]] || cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs" --target kovolink
  scripts/fpc/build-windows-units.sh "$target" >/dev/null
  arch=${target%%-*}
  arches+=("${arch/i386/i686}")
done
[[ -f build/i686-linux/build.ninja ]] || cmake --preset i686-linux
cmake --build --preset i686-linux -j "$jobs" --target kovolink_cli
scripts/wine/build-sqlite3-dll.sh "${arches[@]}" >/dev/null

scripts/wine/with-wine.sh "$PWD/scripts/test-windows-pascal-host.sh" --in-wine "${targets[@]}"
