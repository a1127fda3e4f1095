#!/usr/bin/env bash
# The main job: installs only what the demo needs (a compiler, CMake, Ninja,
# SQLite; the Firebird client and embedded engine only for a firebird:
# target, the PostgreSQL client only for a postgresql: one), builds the tool
# as the Debian package holds it (the `package` preset), and runs `kovolink
# demo` on a fresh SQLite file, or on the target given as the first argument
# (e.g. firebird:/tmp/demo.fdb), which `kovolink init` makes first.
# The tool stays at build/package/src/cli/kovolink; `cmake --install
# build/package` puts it, with the library, in /usr.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}

packages=(build-essential cmake ninja-build libsqlite3-0)
case ${1:-} in
  firebird:*) packages+=(libfbclient2 firebird3.0-server-core) ;;
  postgresql:* | postgres:*) packages+=(libpq5) ;;
esac
scripts/apt-install-missing.sh "${packages[@]}"
cmake --preset package >/dev/null
cmake --build --preset package -j "$jobs" --target kovolink_cli
echo "kovolink is at build/package/src/cli/kovolink"
# Only init creates a database: a target of one's own is made first, with
# the settings of the demo's own database.
if [[ $# -gt 0 ]]; then
  build/package/src/cli/kovolink init "$1" --regime S --aliqsn 2.56 --aliqpis 0.65 --aliqcofins 3
fi
exec build/package/src/cli/kovolink demo "$@"
