#!/usr/bin/env bash
# The Pascal host: Debian's Free Pascal 3.2.2 for i386 (which cannot be
# installed beside the amd64 one) is downloaded with apt-get download and
# unpacked into the i686-linux build tree once; the host compiled with it
# then drives libkovolink_host.so (tests/pascal/run_pascal_host.sh); all
# of it runs natively as 32-bit code.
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
