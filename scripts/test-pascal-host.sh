#!/usr/bin/env bash
# The Pascal hosts: Debian's Free Pascal 3.2.2 for i386 (which cannot be
# installed beside the amd64 one) is downloaded with apt-get download and
# unpacked into the i686-linux build tree once; the hosts compiled with it
# against the units of pascal/ run natively over libkovolink_host.so:
#   1. on SQLite (tests/pascal/run_pascal_host.sh);
#   2. the example program and a checking host on their own TIBConnection
#      and TPQConnection to a Firebird and a PostgreSQL server started for
#      the run (tests/pascal/run_server_hosts.sh);
# and lazbuild compiles the Lazarus package pascal/kovolinkpkg.lpk natively.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}
build=build/i686-linux
fpc_root=$build/fpc-3.2.2

if [[ ! -f $build/build.ninja ]]; then
  cmake --preset i686-linux
fi
cmake --build --preset i686-linux -j "$jobs" --target kovolink_host kovolink_cli

packages=(fp-compiler-3.2.2:i386 fp-units-rtl-3.2.2:i386 fp-units-base-3.2.2:i386
          fp-units-fcl-3.2.2:i386 fp-units-db-3.2.2:i386)
if [[ ! -x $fpc_root/usr/lib/i386-linux-gnu/fpc/3.2.2/ppc386 ]]; then
  debs=$build/fpc-debs
  rm -rf "$debs" "$fpc_root"
  mkdir -p "$debs" "$fpc_root"
  # The i386 package lists exist once install-deps.sh has added the
  # architecture; refresh them if they are stale.
  (cd "$debs" && { apt-get download "${packages[@]}" ||
                   { apt-get update -q && apt-get download "${packages[@]}"; }; })
  for deb in "$debs"/*.deb; do
    dpkg -x "$deb" "$fpc_root"
  done
fi

tests/pascal/run_pascal_host.sh "$PWD" "$PWD/$build" "$PWD/$fpc_root"
scripts/servers/with-servers.sh tests/pascal/run_server_hosts.sh "$PWD" "$PWD/$build" "$PWD/$fpc_root"
tests/pascal/lazbuild_package.sh "$PWD"
