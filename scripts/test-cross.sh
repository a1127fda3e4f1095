#!/usr/bin/env bash
# The 32-bit builds, all run natively (this kernel runs i386 code) or under
# Wine:
#   1. the i686-linux preset: the whole library and its tests built for 32-bit
#      x86 Linux, with the boundary tests driving libkovolink_host.so from an
#      assembly caller that behaves like a register-convention host;
#   2. the Pascal hosts (the units of pascal/, Delphi mode, SQLDB) compiled
#      with Debian's i386 Free Pascal and run natively over the Release
#      libkovolink_host.so, on SQLite and on the test servers
#      (scripts/test-pascal-host.sh);
#   3. the mingw preset: build/mingw/kovolink.dll, whose export table, stack
#      cleanup and imports are then checked, and whose own objects must hold
#      no static initialiser (nothing runs at load or unload); then the same
#      boundary suites built as Windows programs run the DLL under Wine, with
#      a sqlite3.dll built by MinGW (scripts/wine/build-sqlite3-dll.sh), and
#      the real error dialog is photographed once (scripts/test-windows-dll.sh);
#      and a host that loaded Delphi's ShareMem (a stand-in borlndmm.dll) gets
#      its CFOP texts from that heap, under Wine (tests/wine/run_sharemem_host.sh);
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
echo "== i686-linux: build, then every test, natively"
if cmake --preset i686-linux && cmake --build --preset i686-linux -j "$jobs"; then
  step "i686-linux tests" ctest --preset i686-linux -j "$jobs"
else
  failed+=("i686-linux build")
fi

echo "== Pascal host: Free Pascal 3.2.2 i386 over libkovolink_host.so"
step "Pascal host" scripts/test-pascal-host.sh

echo "== mingw: kovolink.dll, and the boundary suites as Windows programs under Wine"
if sqlite_dll=$(scripts/wine/build-sqlite3-dll.sh i686) &&
   cmake --preset mingw -DKOVO_SQLITE3_DLL="$sqlite_dll" && cmake --build --preset mingw -j "$jobs"; then
  step "kovolink.dll exports and imports" tests/boundary/check_dll.sh build/mingw/kovolink.dll
  step "kovolink.dll load-time work" tests/boundary/check_no_load_work.sh build/mingw
  step "kovolink.dll under Wine" scripts/test-windows-dll.sh build/mingw
  step "kovolink.dll with ShareMem, under Wine" tests/wine/run_sharemem_host.sh "$PWD" "$PWD/build/mingw/kovolink.dll"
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
