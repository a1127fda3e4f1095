#!/usr/bin/env bash
# Starts the tests' Firebird and PostgreSQL servers (firebird.sh,
# postgresql.sh, and PostgreSQL's localized one) in a fresh temporary
# folder.
#
#   with-servers.sh COMMAND [ARG...]
#       runs COMMAND with KOVO_TEST_FIREBIRD_SERVER, KOVO_TEST_POSTGRESQL,
#       KOVO_TEST_POSTGRESQL_LOCALIZED and KOVO_TEST_LOCALES exported, then
#       stops the servers and removes the folder, also when COMMAND fails or
#       the script is interrupted; exits with COMMAND's code.
#   with-servers.sh
#       starts both and leaves them running; prints the line that exports
#       their targets and the command that stops them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

state=$(mktemp -d "${TMPDIR:-/tmp}/kovo-servers-XXXXXX")

stop_all() {
  "$here/firebird.sh" stop "$state" || true
  "$here/postgresql.sh" stop "$state" || true
  "$here/postgresql.sh" stop "$state" localized || true
  rm -rf "$state"
}

if (($# == 0)); then
  trap 'stop_all' ERR
  "$here/firebird.sh" start "$state"
  "$here/postgresql.sh" start "$state"
  "$here/postgresql.sh" start "$state" localized
  cat "$state/firebird.env" "$state/postgresql.env" "$state/postgresql-localized.env" >"$state/servers.env"
  echo "export the targets:  source $state/servers.env"
  echo "stop the servers:    $here/stop-servers.sh $state"
  exit 0
fi

trap 'stop_all' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The localized server makes its locales first: beside the others' starts.
"$here/postgresql.sh" start "$state" localized &
localized=$!
"$here/firebird.sh" start "$state"
"$here/postgresql.sh" start "$state"
wait "$localized"
source "$state/firebird.env"
source "$state/postgresql.env"
source "$state/postgresql-localized.env"
set +e
"$@"
status=$?
set -e
exit "$status"
