#!/usr/bin/env bash
# Prints the Wine loader that runs a Windows program of TARGET itself (a
# 64-bit program that `wine` is given runs behind start.exe instead).
#   windows_loader.sh TARGET      i386-win32 or x86_64-win64
set -euo pipefail
case ${1:-} in
  i386-win32) loader=wine ;;
  x86_64-win64) loader=wine64 ;;
  *) echo "windows_loader: unknown target '${1:-}' (i386-win32 or x86_64-win64)" >&2; exit 1 ;;
esac
# Debian keeps the 64-bit loader out of PATH.
command -v "$loader" || echo "/usr/lib/wine/$loader"
