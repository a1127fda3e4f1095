#!/usr/bin/env bash
# The 64-bit builds, for Delphi Win64 and Free Pascal / Lazarus x86-64 hosts:
#   1. libkovolink_host.so for x86-64 Linux (release preset) driven by the
#      Pascal host compiled with Debian's native Free Pascal (SQLDB, 24-byte
#      texts, heaptrc), on SQLite and on the test servers (Firebird,
#      PostgreSQL and PgBouncer in front of it: tests/pascal/run_server_hosts.sh);
#   2. kovolink.dll for Win64 (mingw64 preset): its export table and
#      imports, then a MinGW-w64 program under Wine that calls it as Delphi
#      Win64 does and checks the convention's promises;
#   3. the same digits: a few thousand generated documents registered by the
#      32-bit tool (i686-linux preset), the x86-64 tool and the Win64 tool
#      under Wine, their statements compared byte for byte.
# (The x86-64 boundary's own tests, host64.*, run with the native suite.)
# Every part runs even when one before it fails; the exit status says
# whether all passed. KOVO_DOCUMENTS sets how many documents are compared.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}
documents=${KOVO_DOCUMENTS:-3000}
failed=()
step() {
  local name=$1
  shift
  "$@" || failed+=("$name")
}

echo "== x86-64 Linux: libkovolink_host.so and the Free Pascal host"
if cmake --preset release >/dev/null &&
   cmake --build --preset release -j "$jobs" --target kovolink_host kovolink_cli; then
  step "Pascal host x86-64" tests/pascal/run_pascal_host_x64.sh "$PWD" "$PWD/build/release"
  step "Pascal trace host x86-64" tests/pascal/run_trace_host.sh "$PWD" "$PWD/build/release" x86_64
  step "Pascal server hosts x86-64" scripts/servers/with-servers.sh \
    tests/pascal/run_server_hosts.sh "$PWD" "$PWD/build/release" x86_64
else
  failed+=("release build")
fi

root=$PWD
# Run from the folder that holds the DLL, which Windows searches first.
conventions_under_wine() {
  local out
  out=$(cd "$win64" && "$root/scripts/wine/with-wine.sh" wine ./conventions.exe) || { echo "$out"; return 1; }
  echo "$out"
  # A program whose registers the library broke can end with status 0 before
  # its last check: only its closing line says it ran them all.
  grep -q 'win64 conventions: all checks passed' <<<"$out"
}

echo "== Win64: kovolink.dll"
win64=$(mktemp -d)
trap 'rm -rf "$win64"' EXIT
if cmake --preset mingw64 >/dev/null &&
   cmake --build --preset mingw64 -j "$jobs" --target kovolink kovolink_cli &&
   x86_64-w64-mingw32-gcc -std=c11 -Wall -Wextra -Werror -Iinclude -Itests/win64 \
     tests/win64/conventions.c tests/win64/checked_call.S -o "$win64/conventions.exe"; then
  cp build/mingw64/kovolink.dll "$win64/"
  step "Win64 DLL exports and imports" tests/win64/check_dll64.sh build/mingw64/kovolink.dll
  step "Win64 conventions under Wine" conventions_under_wine
else
  failed+=("Win64 build")
fi

echo "== the same statements from the 32-bit and the 64-bit builds"
tools=()
if cmake --build --preset i686-linux -j "$jobs" --target kovolink_cli 2>/dev/null ||
   { cmake --preset i686-linux >/dev/null && cmake --build --preset i686-linux -j "$jobs" --target kovolink_cli; }; then
  tools+=("$PWD/build/i686-linux/src/cli/kovolink")
else
  failed+=("i686-linux tool")
fi
[[ -x build/release/src/cli/kovolink ]] && tools+=("$PWD/build/release/src/cli/kovolink")
if [[ -f build/mingw64/src/cli/kovolink.exe ]] && sqlite_dll=$(scripts/wine/build-sqlite3-dll.sh x86_64); then
  # The tool with the MinGW runtime it was linked against and the engine.
  cp build/mingw64/src/cli/kovolink.exe "$sqlite_dll" "$win64/"
  for runtime in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp "$(x86_64-w64-mingw32-g++-posix -print-file-name="$runtime")" "$win64/" 2>/dev/null || true
  done
  tools+=("$win64/kovolink.exe")
fi
if ((${#tools[@]} >= 2)); then
  step "the same statements" scripts/wine/with-wine.sh tests/digits/compare_builds.sh "$documents" "${tools[@]}"
else
  failed+=("the same statements: fewer than two builds")
fi

if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "64-bit builds: all passed"
