#!/usr/bin/env bash
# Stops the servers that `with-servers.sh` (without a command) left running
# in DIR, and removes DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:?usage: stop-servers.sh DIR}
[[ -f $dir/servers.env ]] || { echo "$dir holds no servers of with-servers.sh" >&2; exit 2; }
"$here/firebird.sh" stop "$dir"
"$here/postgresql.sh" stop "$dir"
"$here/postgresql.sh" stop "$dir" localized
rm -rf "$dir"
