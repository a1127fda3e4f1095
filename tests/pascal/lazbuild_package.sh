#!/usr/bin/env bash
# lazbuild compiles the Lazarus package pascal/kovolinkpkg.lpk natively, in
# a copy of the folder (it writes its output beside the package) and with a
# configuration of its own.
#   lazbuild_package.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source/pascal" "$work/"
if ! lazbuild --pcp="$work/config" "$work/pascal/kovolinkpkg.lpk" >"$work/lazbuild.log" 2>&1; then
  cat "$work/lazbuild.log"
  echo "lazbuild: the package does not compile" >&2
  exit 1
fi
cmp -s "$source/pascal/kovolinkpkg.pas" "$work/pascal/kovolinkpkg.pas" ||
  { echo "lazbuild: pascal/kovolinkpkg.pas is not the unit lazbuild writes" >&2; exit 1; }
echo "lazbuild: kovolinkpkg compiled"
