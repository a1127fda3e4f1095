#!/usr/bin/env bash
# The Pascal host: Debian's Free Pascal 3.2.2 for i386 (which cannot be
# installed beside the amd64 one) is unpacked into the i686-linux build tree
# once (scripts/fpc/fetch-i386-compiler.sh); the host compiled with it
# then drives libkovolink_host.so under qemu-i386
# (tests/pascal/run_pascal_host.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}
build=build/i686-linux
fpc_root=$build/fpc-3.2.2

if [[ ! -f $build/build.ninja ]]; then
  cmake --preset i686-linux
fi
cmake --build --preset i686-linux -j "$jobs" --target kovolink_host kovolink_cli

scripts/fpc/fetch-i386-compiler.sh "$PWD/$fpc_root" >/dev/null

tests/pascal/run_pascal_host.sh "$PWD" "$PWD/$build" "$PWD/$fpc_root"
