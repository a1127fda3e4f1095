#!/usr/bin/env bash
# The Windows faces other than the Delphi exports, run for real:
#   1. the mingw and mingw64 presets: kovolink.dll (the C interface beside
#      the Delphi exports) with its import library, and kovolink.exe; then
#      the Windows zip made from them (scripts/windows-zip.sh) and unpacked;
#      sqlite3.dll for both widths (scripts/wine/build-sqlite3-dll.sh);
#   2. under one private Wine prefix (scripts/wine/with-wine.sh), for 32 and
#      64 bits, from the zip's files: a C host built by MinGW against the
#      zip's kovolink.h and import library (tests/windows/c_host.sh), and
#      kovolink.exe beside the Linux tool on a folder named in
#      Windows-1252 (tests/windows/tool.sh);
#   3. libpq.dll for both widths (scripts/wine/build-libpq-dll.sh, built
#      once and kept), then under a fresh Wine prefix and the test servers
#      (scripts/servers/with-servers.sh), from the zip's files, each width's
#      kovolink.dll on its own PostgreSQL connection: the C host and
#      kovolink.exe beside their Linux twins, the Free Pascal hosts on their
#      TPQConnection and through the Delphi exports (tests/windows/servers.sh);
#   4. the C# declarations and example host under Mono against
#      libkovolink.so (tests/csharp/check.sh).
# Needs the Linux tool, libkovolink.so and kovo_cut_relay of the release
# preset (scripts/test-release.sh builds them; so does this script when
# missing).
# Every part runs even when one before it fails; the exit status says
# whether all passed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}
failed=()
step() {
  local name=$1
  shift
  echo "-- $name"
  "$@" || failed+=("$name")
}

linux=build/release
if [[ ! -x $linux/src/cli/kovolink || ! -e $linux/src/capi/libkovolink.so || ! -x $linux/relay/kovo_cut_relay ]]; then
  cmake --preset release >/dev/null &&
    cmake --build --preset release -j "$jobs" --target kovolink kovolink_cli kovo_cut_relay ||
    { echo "the release build of the Linux tool and library failed" >&2; exit 1; }
fi

# Both widths built, then the zip made from them: the tests below use the
# zip's own files.
for p in mingw mingw64; do
  if ! { cmake --preset "$p" >/dev/null && cmake --build --preset "$p" -j "$jobs" --target kovolink_import_library kovolink_cli; }; then
    failed+=("$p build")
  fi
done
zip_dir=$(mktemp -d)
trap 'rm -rf "$zip_dir"' EXIT
zip_file=""
if ((${#failed[@]} == 0)); then
  zip_file=$(scripts/windows-zip.sh) && unzip -q "$zip_file" -d "$zip_dir" || { failed+=("Windows zip"); zip_file=""; }
fi
if [[ -n $zip_file ]]; then
  top=$(echo "$zip_dir"/kovolink-*-windows)
  export KOVO_WINDOWS_INCLUDE=$top/include KOVO_WINDOWS_EXAMPLES=$top/examples
fi
mapfile -t sqlite3_dlls < <(scripts/wine/build-sqlite3-dll.sh i686 x86_64)
((${#sqlite3_dlls[@]} == 2)) || failed+=("sqlite3.dll")

# One Wine prefix for every Windows program on SQLite.
if [[ -n $zip_file ]] && ((${#sqlite3_dlls[@]} == 2)); then
  echo "== $(basename "$zip_file"): $(unzip -Z1 "$zip_file" | wc -l) files"
  step "Windows hosts under Wine, from the zip" \
    scripts/wine/with-wine.sh tests/windows/run.sh "$linux" \
    "i686=$top/x86=${sqlite3_dlls[0]}" "x86_64=$top/x64=${sqlite3_dlls[1]}"
fi

started=$SECONDS
mapfile -t libpq_dlls < <(scripts/wine/build-libpq-dll.sh i686 x86_64)
echo "== libpq.dll, both widths: $((SECONDS - started)) s"
# Another prefix, inside the test servers' lifetime.
if [[ -n $zip_file ]] && ((${#libpq_dlls[@]} == 2)); then
  step "Windows code on PostgreSQL under Wine" \
    scripts/servers/with-servers.sh scripts/wine/with-wine.sh tests/windows/servers.sh "$linux" \
    "i686=$top/x86=${libpq_dlls[0]}" "x86_64=$top/x64=${libpq_dlls[1]}"
elif ((${#libpq_dlls[@]} != 2)); then
  failed+=("libpq.dll")
fi

step "C# under Mono" tests/csharp/check.sh "$linux/src/capi" "$linux/src/cli/kovolink"

if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "Windows hosts, kovolink.exe, Windows code on PostgreSQL and C#: all passed"
