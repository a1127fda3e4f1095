#!/usr/bin/env bash
# kovolink.exe under Wine beside the Linux tool: the same commands on a
# sqlite: target in a folder whose name ASCII cannot hold ("Usuários"), the
# Windows one given Windows paths (Z:\…). Both must exit alike, print the
# same bytes once each side's folder is written DIR (so the Windows output,
# redirected, is the Linux tool's UTF-8), write the same trace, store the
# same rows and leave the same files:
#   init, demo TARGET, init again (refused), registrar FILE --trace FILE
#   (with "traço.jsonl" as the trace), cfop; then init in a console, and
#   Ctrl-C during a run.
#   tool.sh EXE SQLITE3_DLL LINUX_TOOL
# Runs inside scripts/wine/with-wine.sh (WINEPREFIX set).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$(realpath "${1:?usage: tool.sh EXE SQLITE3_DLL LINUX_TOOL}")
sqlite3_dll=$(realpath "$2")
linux_tool=$(realpath "$3")
: "${WINEPREFIX:?run under scripts/wine/with-wine.sh}"
# Wine reads the command line it is given as UTF-8.
export LC_ALL=C.UTF-8

work=$(mktemp -d "${TMPDIR:-/tmp}/kovo-tool-exe-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/windows/Usuários" "$work/linux/Usuários"
cp "$exe" "$work/bin/kovolink.exe"
cp "$sqlite3_dll" "$work/bin/"
cp "$root/examples/notas-exemplo.json" "$work/windows/Usuários/notas.json"
cp "$root/examples/notas-exemplo.json" "$work/linux/Usuários/notas.json"

windows_dir="Z:${work//\//\\}\\windows"
linux_dir="$work/linux"

# run SIDE NAME ARGS...: the tool's output and status in $work/SIDE.NAME.*,
# each side's folder written DIR and, on Windows, "\" written "/".
run() {
  local side=$1 name=$2
  shift 2
  local status=0
  if [[ $side == windows ]]; then
    wine "$work/bin/kovolink.exe" "$@" >"$work/$side.$name.out" 2>"$work/$side.$name.err" || status=$?
  else
    "$linux_tool" "$@" >"$work/$side.$name.out" 2>"$work/$side.$name.err" || status=$?
  fi
  echo "$status" >"$work/$side.$name.status"
  local dir=$windows_dir
  [[ $side == linux ]] && dir=$linux_dir
  # Wine's own lines ("wine: Unhandled page fault … starting debugger") come
  # from the prefix's system processes, which share the standard error; a
  # fault of the tool itself shows in its status, compared below.
  if grep -q '^wine: ' "$work/$side.$name.err"; then
    echo "note: Wine said during $name: $(grep '^wine: ' "$work/$side.$name.err" | head -n 1)"
  fi
  for stream in out err; do
    DIR=$dir perl -ne 's/\r$//; s/\Q$ENV{DIR}\E/DIR/g; if ($ENV{SIDE} eq "windows") { s{\\}{/}g; next if /^wine: / } print' \
      <"$work/$side.$name.$stream" >"$work/$side.$name.$stream.shown"
  done
}

for side in windows linux; do
  dir=$windows_dir sep='\'
  [[ $side == linux ]] && dir=$linux_dir sep=/
  export SIDE=$side
  run $side init init "sqlite:$dir${sep}Usuários${sep}nfe.db" --contador 1 --regime S --aliqsn 2.5
  run $side demo demo "sqlite:$dir${sep}Usuários${sep}nfe.db"
  run $side init-again init "sqlite:$dir${sep}Usuários${sep}nfe.db"
  run $side init-registrar init "sqlite:$dir${sep}Usuários${sep}notas.db" --contador 1 --regime S --aliqsn 2.5
  run $side registrar registrar "sqlite:$dir${sep}Usuários${sep}notas.db" "$dir${sep}Usuários${sep}notas.json" \
    --trace "$dir${sep}Usuários${sep}traço.jsonl"
  run $side cfop cfop --tipoempresa S --sittrib 102 --uforigem SP --ufdestino RJ --naocontribuinte S
done

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
for name in init demo init-again init-registrar registrar cfop; do
  for part in status out.shown err.shown; do
    if ! diff "$work/linux.$name.$part" "$work/windows.$name.$part" >"$work/diff" 2>&1; then
      fail "$name: kovolink.exe's ${part%.shown} differs from the Linux tool's (< Linux, > Windows):"
      cat "$work/diff" >&2
    fi
  done
  printf '%-15s exit %s, %s lines out, %s lines err: the same\n' "$name" "$(cat "$work/windows.$name.status")" \
    "$(wc -l <"$work/windows.$name.out")" "$(wc -l <"$work/windows.$name.err")"
done
# Nothing may pass unnoticed because both sides failed alike.
for name in init demo init-registrar registrar cfop; do
  [[ $(cat "$work/windows.$name.status") == 0 ]] || fail "$name failed on Windows: $(cat "$work/windows.$name.err")"
done
[[ $(cat "$work/windows.init-again.status") == 2 ]] || fail "init on an existing database was not refused"
grep -q "Usuários" "$work/windows.init-again.err" || fail "the refusal does not name the folder as it is"

# The statements' times aside.
untimed() { sed -E 's/,"us":[0-9]+//' "$1"; }
cmp <(untimed "$work/linux/Usuários/traço.jsonl") <(untimed "$work/windows/Usuários/traço.jsonl") ||
  fail "the traces differ"
for db in nfe notas; do
  diff <(sqlite3 "$work/linux/Usuários/$db.db" .dump) <(sqlite3 "$work/windows/Usuários/$db.db" .dump) >/dev/null ||
    fail "$db.db holds other rows on Windows"
done
listing() { (cd "$1/Usuários" && LC_ALL=C ls -A); }
[[ $(listing "$work/windows") == "$(listing "$work/linux")" ]] ||
  fail "the folders hold other files: Windows $(listing "$work/windows" | tr '\n' ' '), Linux $(listing "$work/linux" | tr '\n' ' ')"
echo "files in each Usuários folder: $(listing "$work/windows" | tr '\n' ' ')"
echo "trace: $(wc -l <"$work/windows/Usuários/traço.jsonl") statements, byte for byte the Linux tool's"

# A console (script(1) gives Wine a terminal, which it shows as the
# process's console): the messages appear as their characters, not as the
# console's code page reads UTF-8 bytes ("UsuÃ¡rios").
shown=$(script -qec "wine '$work/bin/kovolink.exe' init 'sqlite:$windows_dir\\Usuários\\console.db'" /dev/null |
  perl -0777 -pe 's/\e\[[?0-9;]*[A-Za-z]//g; s/[\r\n]//g')
[[ $shown == *"Usuários\console.db: next invoice id 1"* ]] ||
  fail "in a console the message reads: $shown"
rm -f "$work/windows/Usuários/console.db"
echo "console: \"...\\Usuários\\console.db: next invoice id 1\" shown as written"

# Ctrl-C (Wine hands the process's SIGINT to its console handlers as
# CTRL_C_EVENT): the run stops after the document in hand, with the summary
# and status 130, as on Linux.
"$linux_tool" init "sqlite:$work/windows/ctrl-c.db" >/dev/null
{
  printf '['
  for ((i = 0; i < 3000; i++)); do printf '%s{"numero": %d}' "$([[ $i == 0 ]] || echo ,)" "$i"; done
  printf ']'
} >"$work/windows/many.json"
mkfifo "$work/ctrl-c.out"
wine "$work/bin/kovolink.exe" registrar "sqlite:$windows_dir\\ctrl-c.db" "$windows_dir\\many.json" \
  >"$work/ctrl-c.out" 2>"$work/ctrl-c.err" &
wine_pid=$!
exec 3<"$work/ctrl-c.out"
IFS= read -r first <&3 || true
# The process that runs the program: wine itself, or for a 64-bit program
# that 32-bit wine hands to start.exe, a process of its own. Found by its
# command line, which names this run's copy of the program.
tool_pid=$wine_pid
for cmdline in /proc/[0-9]*/cmdline; do
  line=$(tr '\0' ' ' <"$cmdline" 2>/dev/null) || continue
  if [[ $line == "$work/bin/kovolink.exe "* || $line == "Z:${work//\//\\}\\bin\\kovolink.exe "* ]]; then
    tool_pid=${cmdline#/proc/}
    tool_pid=${tool_pid%/cmdline}
  fi
done
kill -INT "$tool_pid" 2>/dev/null || true
rest=$(tr -d '\r' <&3)
exec 3<&-
ctrl_c_status=0
wait "$wine_pid" || ctrl_c_status=$?
stored=$(sqlite3 "$work/windows/ctrl-c.db" "SELECT COUNT(*) FROM NOTAS")
summary="3000 documents: $stored registered, 0 failed, $((3000 - stored)) not tried (interrupted)"
if [[ $first != "document 1 (line 1): invoice 1 registered"* || $ctrl_c_status != 130 || $stored -ge 3000 ||
      $(tail -n 1 <<<"$rest") != "$summary" ]]; then
  fail "Ctrl-C: status $ctrl_c_status, $stored stored, last line '$(tail -n 1 <<<"$rest")', expected '$summary'"
  cat "$work/ctrl-c.err" >&2
fi
echo "Ctrl-C: status $ctrl_c_status, $summary"

if ((failures)); then
  echo "kovolink.exe: $failures check(s) failed" >&2
  exit 1
fi
echo "kovolink.exe under Wine: the Linux tool's outputs, trace, rows and files"
