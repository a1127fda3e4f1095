#!/usr/bin/env bash
# Every test: installs what is missing, then builds and runs
#   1. the whole suite natively under address and undefined-behaviour sanitizers,
#   2. the 32-bit builds: the i686 Linux suites and the Pascal host natively,
#      kovolink.dll's checks and its boundary suites under Wine,
#   3. the release build (benchmarks compile, so they cannot rot) with the
#      valgrind memcheck and the bounded fuzzing runs, then the Windows C
#      hosts and kovolink.exe under Wine, the Windows zip and the C# example
#      under Mono,
#   4. the Debian packages: a Release (-O3) build, installed with apt-get and
#      used from the installed files, then purged.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}

scripts/install-deps.sh

# Everything below is also kept in a log, whose ctest summaries make the
# closing line.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
exec > >(tee "$log") 2>&1

echo "== native tests, address and undefined-behaviour sanitizers"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
# With a Firebird and a PostgreSQL server of their own, which the engine
# suites also run on (scripts/servers/).
scripts/servers/with-servers.sh ctest --preset asan -j "$jobs"

if [[ -x scripts/test-cross.sh ]]; then
  echo "== 32-bit: i686 Linux natively, and kovolink.dll under Wine"
  scripts/test-cross.sh
fi

if [[ -x scripts/test-64bit.sh ]]; then
  echo "== 64-bit hosts: x86-64 Linux and Win64 under Wine, the same statements as 32-bit"
  scripts/test-64bit.sh
fi

if [[ -x scripts/test-release.sh ]]; then
  echo "== release build: benchmarks build, memcheck, fuzzing"
  scripts/test-release.sh
fi

if [[ -x scripts/test-windows-hosts.sh ]]; then
  echo "== Windows hosts: the C interface and kovolink.exe under Wine (32 and 64 bits, from the Windows zip), C# under Mono"
  scripts/test-windows-hosts.sh
fi

# Last, as it installs and then purges the Debian packages.
if [[ -x scripts/test-package.sh ]]; then
  echo "== Debian packages: -O3 build, cpack, apt-get install, demo and consumers, purge"
  scripts/test-package.sh
fi

# Every ctest run above passed (set -e stops at the first that fails): sum them.
total=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$log" |
        awk '{ n += $1 } END { print n + 0 }')
echo "kovolink: $total passed, 0 failed"

