#!/usr/bin/env bash
# Runs kovolink.dll itself under qemu-i386: the i686-linux preset builds the
# PE loader and its Windows shims (tests/boundary/windows_dll) with the
# boundary suites, and ctest runs them (the dll.* tests) against the DLL
# named here. The i686-linux test preset leaves them out, since its DLL may
# be older than the sources.
#   test-windows-dll.sh build/mingw/kovolink.dll
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}
dll=$(realpath "${1:?usage: test-windows-dll.sh path/to/kovolink.dll}")

cmake --preset i686-linux -DKOVO_WINDOWS_DLL="$dll" >/dev/null
cmake --build --preset i686-linux -j "$jobs" --target \
  dll_boundary_tests dll_database_tests dll_default_allocator_test dll_text_layout_test
ctest --test-dir build/i686-linux --output-on-failure --no-tests=error -j "$jobs" -R '^dll\.'
