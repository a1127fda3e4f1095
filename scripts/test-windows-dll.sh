#!/usr/bin/env bash
# Runs kovolink.dll on Windows, which here is Wine: the mingw preset's
# build holds the DLL, sqlite3.dll and the boundary suites built as 32-bit
# Windows programs (tests/boundary/windows); ctest runs each test as a
# program of its own under Wine, then the real error dialog is shown once
# on a private Xvfb display and photographed into docs/report-dialog.png
# (tests/boundary/windows/show_report_dialog.sh).
#   test-windows-dll.sh [BUILD_DIR]      default build/mingw, built already
# Runs itself inside scripts/wine/with-wine.sh (a private Wine prefix,
# stopped afterwards) unless it is in one already.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/mingw}
if [[ -z ${WINEPREFIX:-} ]]; then
  exec scripts/wine/with-wine.sh "$0" "$build"
fi
jobs=${KOVO_JOBS:-2}

[[ -f $build/kovolink.dll && -f $build/sqlite3.dll ]] ||
  { echo "test-windows-dll.sh: $build lacks kovolink.dll or sqlite3.dll" >&2; exit 1; }
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" -R '^windows\.'
tests/boundary/windows/show_report_dialog.sh "$build" docs/report-dialog.png
