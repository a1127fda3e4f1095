#!/usr/bin/env bash
# The main job: installs what is missing, builds the library and the tool,
# and runs `kovolink demo` on the embedded default (a fresh SQLite file), or
# on the target given as the first argument (e.g. firebird:/tmp/demo.fdb).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target kovolink_cli
# Only init creates a database: a target of one's own is made first, with
# the settings of the demo's own database.
if [[ $# -gt 0 ]]; then
  build/release/src/cli/kovolink init "$1" --regime S --aliqsn 2.56 --aliqpis 0.65 --aliqcofins 3
fi
exec build/release/src/cli/kovolink demo "$@"
