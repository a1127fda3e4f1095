#!/usr/bin/env bash
# The Pascal files are the source and docs/delphi-host.md quotes them: each
# fenced block after a "<!-- from: PATH -->" line must appear, line for
# line and in one piece, in PATH.
#   docs_quote_files.sh SOURCE_DIR
set -euo pipefail
source=$1
page=$source/docs/delphi-host.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v dir="$work" '
  /^<!-- from: .* -->$/ { path = $3; n++; next }
  path != "" && /^```/ && !inside { inside = 1; file = dir "/" n; print path > (dir "/" n ".path"); next }
  inside && /^```/ { inside = 0; path = ""; close(file); next }
  inside { print > file }' "$page"
count=0
for block in "$work"/*.path; do
  quoted=${block%.path}
  path=$(cat "$block")
  [[ -f $source/$path ]] || { echo "docs/delphi-host.md quotes $path, which does not exist" >&2; exit 1; }
  if ! awk 'NR == FNR { want[++n] = $0; next }
            { line[++m] = $0 }
            END {
              for (s = 1; s + n - 1 <= m; s++) {
                for (i = 1; i <= n && line[s + i - 1] == want[i]; i++) {}
                if (i > n) exit 0
              }
              exit 1
            }' "$quoted" "$source/$path"; then
    echo "docs/delphi-host.md: a block quoted from $path is not in it:" >&2
    cat "$quoted" >&2
    exit 1
  fi
  count=$((count + 1))
done
((count > 0)) || { echo "docs/delphi-host.md quotes no file" >&2; exit 1; }
echo "docs/delphi-host.md: $count quoted blocks match their files"
