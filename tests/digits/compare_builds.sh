#!/usr/bin/env bash
# Registers the same generated documents with the kovolink tool of several
# builds (the 32-bit i686 one, the x86-64 ones) and compares their traces,
# which hold every statement exactly as it was sent, byte for byte.
#   compare_builds.sh COUNT TOOL... 
# A TOOL ending in .exe runs under Wine (the caller provides the prefix,
# scripts/wine/with-wine.sh, and puts sqlite3.dll beside it). Prints how
# many statements of how many documents were compared.
set -euo pipefail
count=$1
shift
here=$(dirname "$0")
fail() { echo "compare builds: $*" >&2; exit 1; }

# In memory where there is /dev/shm: every document commits, and what is
# compared is the statements, not the disk's syncs.
if [[ -d /dev/shm && -w /dev/shm ]]; then
  work=$(mktemp -d -p /dev/shm)
else
  work=$(mktemp -d)
fi
trap 'rm -rf "$work"' EXIT
awk -v count="$count" -v seed=20240307 -f "$here/generate_documents.awk" >"$work/documents.json"

run() {
  local tool=$1 dir=$2
  local target=sqlite:$dir/erp.db documents=$work/documents.json trace=$dir/trace.jsonl
  local runner=()
  if [[ $tool == *.exe ]]; then
    runner=(wine)
    target="sqlite:Z:${dir//\//\\}\\erp.db"
    documents="Z:${documents//\//\\}"
    trace="Z:${trace//\//\\}"
  fi
  "${runner[@]}" "$tool" init "$target" --contador 1 --regime S --aliqsn 2.5 \
    --aliqpis 1.65 --aliqcofins 7.6 >/dev/null || fail "$tool: init failed"
  # Documents that the engine refuses are part of what is compared: the
  # summary's status is not.
  "${runner[@]}" "$tool" registrar "$target" "$documents" --trace "$trace" -q \
    >"$dir/out.txt" 2>&1 || true
  [[ -s $dir/trace.jsonl ]] || fail "$tool wrote no trace: $(tail -n3 "$dir/out.txt")"
}

untimed() { sed -E 's/,"us":[0-9]+//' "$1"; }

first=
for tool in "$@"; do
  dir=$work/run$((${#first} + 1))-$RANDOM
  mkdir -p "$dir"
  run "$tool" "$dir"
  if [[ -z $first ]]; then
    first=$dir
    continue
  fi
  # The statements' times aside, the lines are the same.
  if ! cmp -s <(untimed "$first/trace.jsonl") <(untimed "$dir/trace.jsonl"); then
    diff <(untimed "$first/trace.jsonl") <(untimed "$dir/trace.jsonl") | head -n 20 >&2
    fail "$tool wrote other statements than $1"
  fi
done
statements=$(grep -c '"sql":' "$first/trace.jsonl")
errors=$(grep -c '"op":"error"' "$first/trace.jsonl" || true)
echo "compared $statements statements ($errors refused by the engine) of $count documents across $# builds: identical"
