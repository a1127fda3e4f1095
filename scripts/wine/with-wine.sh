#!/usr/bin/env bash
# Runs a command with a private Wine prefix of its own.
#
#   with-wine.sh COMMAND [ARG...]
#       creates a fresh prefix in a temporary folder (mktemp -d), initialises
#       it once (wineboot), runs COMMAND with these exported:
#         WINEPREFIX        the prefix (its C: drive is $WINEPREFIX/drive_c;
#                           every Linux path is on Z:, "/a/b" is "Z:\a\b")
#         WINEARCH=win64    one prefix runs both 32-bit and 64-bit programs:
#                           `wine prog.exe` picks the loader from the program
#         WINEDEBUG=-all    no debug chatter on standard error
#         WINEDLLOVERRIDES  mscoree, mshtml and winemenubuilder.exe disabled:
#                           no Mono/Gecko installer prompt, no menu entries or
#                           file associations written into $HOME
#       then stops that prefix's wineserver (wineserver -k with WINEPREFIX
#       set), waits until no process of the prefix is left and removes the
#       folder, also when COMMAND fails or the script is interrupted. Exits
#       with COMMAND's code.
# Nothing is shown on a display: DISPLAY is passed through as it is (unset,
# or an Xvfb that the caller started).
set -euo pipefail

if (($# == 0)); then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/kovo-wine-XXXXXX")
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# The processes that run in this prefix: Wine passes WINEPREFIX on to every
# process it starts, wineserver included. Read with builtins only, so that no
# helper process of this scan (which inherits WINEPREFIX) counts itself.
prefix_processes() {
  local environ pid entry entries
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    mapfile -d "" entries 2>/dev/null <"$environ" || continue
    for entry in "${entries[@]}"; do
      if [[ $entry == "WINEPREFIX=$WINEPREFIX" ]]; then
        echo "$pid"
        break
      fi
    done
  done
}

stop_wine() {
  local left
  wineserver -k 2>/dev/null || true
  # wineserver -k returns once it has sent its signals; wait for them to land.
  for _ in $(seq 100); do
    left=$(prefix_processes)
    [[ -z $left ]] && break
    sleep 0.1
  done
  if [[ -n $left ]]; then
    echo "with-wine.sh: still running after wineserver -k, killed: $(echo $left)" >&2
    # shellcheck disable=SC2086  # one process id per word
    kill -KILL $left 2>/dev/null || true
  fi
  rm -rf "$WINEPREFIX"
}

trap 'stop_wine' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Builds the prefix now, so that the first program run by COMMAND does not pay
# for it (nor time out on it); -i: initialise, then wait for it to finish.
wineboot -i >/dev/null 2>&1 || { echo "with-wine.sh: wineboot failed in $WINEPREFIX" >&2; exit 1; }

set +e
"$@"
status=$?
set -e
exit "$status"
