#!/usr/bin/env bash
# Puts the Pascal declarations and the host-connection unit that a host
# compiles against into a folder: the very blocks docs/delphi-host.md gives
# (each the fenced block after its "<!-- file: NAME -->" line).
#   pascal_units.sh SOURCE_DIR DEST_DIR
set -euo pipefail
source=$1 dest=$2
for name in kovolink.inc KovoSqlConnection.pas; do
  awk -v marker="<!-- file: $name -->" '
    $0 == marker { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' "$source/docs/delphi-host.md" >"$dest/$name"
  if [[ ! -s $dest/$name ]]; then
    echo "pascal_units.sh: docs/delphi-host.md has no $name" >&2
    exit 1
  fi
done
