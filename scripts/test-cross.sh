#!/usr/bin/env bash
# The 32-bit builds:
#   1. the i686-linux preset: the whole library and its tests built for 32-bit
#      x86 Linux and run under qemu-i386 (CMAKE_CROSSCOMPILING_EMULATOR), with
#      the boundary tests driving libkovolink_host.so from an assembly caller
#      that behaves like a register-convention host;
#   2. a Free Pascal host (Delphi mode, SQLDB) compiled with Debian's i386
#      Free Pascal under qemu-i386, driving libkovolink_host.so on its own
#      connection (scripts/test-pascal-host.sh);
#   3. the mingw preset: build/mingw/kovolink.dll, whose export table, stack
#      cleanup and imports are then checked, and whose own objects must hold
#      no static initialiser (nothing runs at load or unload); then the DLL
#      itself runs under qemu-i386 through the PE loader and Windows shims of
#      tests/boundary/windows_dll (scripts/test-windows-dll.sh);
#   4. the Pascal host compiled for Windows by Free Pascal (i386-win32 and
#      x86_64-win64, their units built once into build/fpc-units/) under
#      Wine, against that DLL and the mingw64 preset's Win64 one
#      (scripts/test-windows-pascal-host.sh).
# Every part runs even when one before it fails; the exit status says whether all
# passed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}
failed=()

step() {
  local name=$1
  shift
  "$@" || failed+=("$name")
}

# The i686-linux test preset leaves out the Firebird tests: Debian's 32-bit
# Firebird engine cannot be installed beside the 64-bit one (their libib-util
# packages collide), so there is no 32-bit engine to run them on; the native
# builds run them.
echo "== i686-linux: build, then every test under qemu-i386"
if cmake --preset i686-linux && cmake --build --preset i686-linux -j "$jobs"; then
  step "i686-linux tests" ctest --preset i686-linux -j "$jobs"
else
  failed+=("i686-linux build")
fi

echo "== Pascal host: Free Pascal 3.2.2 i386 over libkovolink_host.so"
step "Pascal host" scripts/test-pascal-host.sh

echo "== mingw: kovolink.dll"
if cmake --preset mingw && cmake --build --preset mingw -j "$jobs" --target kovolink; then
  step "kovolink.dll exports and imports" tests/boundary/check_dll.sh build/mingw/kovolink.dll
  step "kovolink.dll load-time work" tests/boundary/check_no_load_work.sh build/mingw
  step "kovolink.dll under qemu-i386" scripts/test-windows-dll.sh build/mingw/kovolink.dll
else
  failed+=("kovolink.dll build")
fi

echo "== Pascal hosts for Windows (win32, win64) under Wine"
step "Pascal hosts for Windows under Wine" scripts/test-windows-pascal-host.sh

if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "32-bit builds: all passed"
