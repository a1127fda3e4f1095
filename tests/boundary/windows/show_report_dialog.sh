#!/usr/bin/env bash
# The error report as a host's user sees it: windows_report_dialog.exe runs
# under Wine on a private Xvfb display, kovolink.dll shows its real
# MessageBoxA, the dialog window is photographed into PICTURE (its caption
# "Erro" is how it is found; without a window manager it has no frame), OK
# is pressed (Enter, on that window), and the program must report that the
# call came back with its failure result.
#   show_report_dialog.sh BUILD_DIR PICTURE     (inside scripts/wine/with-wine.sh)
# The display listens on no TCP port; it and the program are stopped, by
# their process ids, also when a step fails.
set -euo pipefail
build=${1:?usage: show_report_dialog.sh BUILD_DIR PICTURE}
picture=${2:?usage: show_report_dialog.sh BUILD_DIR PICTURE}
[[ -n ${WINEPREFIX:-} ]] || { echo "show_report_dialog.sh: run it under scripts/wine/with-wine.sh" >&2; exit 2; }
program=$build/windows_report_dialog.exe
[[ -f $program ]] || { echo "show_report_dialog.sh: no $program" >&2; exit 1; }

state=$(mktemp -d "${TMPDIR:-/tmp}/kovo-dialog-XXXXXX")
xvfb_pid="" program_pid=""
cleanup() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$state"
}
trap cleanup EXIT
fail() { echo "show_report_dialog.sh: $*" >&2; exit 1; }

# Xvfb picks a free display itself and writes its number once it accepts
# clients.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$state/display" 2>"$state/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $state/display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$state/xvfb.log")"
  sleep 0.1
done
[[ -s $state/display ]] || fail "Xvfb gave no display number within 10 s"
export DISPLAY=:$(cat "$state/display")
# Wine's desktop process belongs to the prefix's wineserver: one started by
# earlier programs without a display would take this program's windows and
# show none. So this program gets a wineserver of its own, started with the
# display (the prefix is this run's own: with-wine.sh made it).
wineserver -k 2>/dev/null || true
wineserver -w

(cd "$build" && exec wine ./windows_report_dialog.exe) >"$state/out" 2>&1 &
program_pid=$!

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Erro$' | head -n1) ||
  fail "no window \"Erro\" appeared; the program said: $(cat "$state/out")"
# Photographed once Wine has painted it: two pictures in a row alike, and
# not a blank screen.
previous=""
for _ in $(seq 50); do
  import -display "$DISPLAY" -window "$window" "$state/shot.png"
  current=$(md5sum <"$state/shot.png")
  colours=$(convert "$state/shot.png" -format '%k' info:)
  [[ $current == "$previous" && $colours -gt 2 ]] && break
  previous=$current
  sleep 0.1
done
[[ $current == "$previous" && $colours -gt 2 ]] || fail "the dialog was never painted steadily"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended while its dialog was up"

xdotool key --window "$window" Return
status=0
wait "$program_pid" || status=$?
program_pid=""
tr -d '\r' <"$state/out" >"$state/said"
cat "$state/said"
((status == 0)) || fail "the program ended with status $status"
grep -q '^report dialog: the call returned false$' "$state/said" || fail "the call did not return false"
mkdir -p "$(dirname "$picture")"
cp "$state/shot.png" "$picture"
echo "show_report_dialog.sh: the dialog was shown, photographed ($picture) and dismissed"
