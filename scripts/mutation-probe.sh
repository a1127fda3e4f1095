#!/usr/bin/env bash
# A mutation probe, run on demand (not in CI): each slip of the list (a
# plausible one-token or one-line change a developer could make by mistake)
# is applied alone to a clean copy of the committed tree, the suites that
# cover its file are built and run, and a slip none of them notices is then
# tried against the whole ctest suite. Prints each slip's fate, the share
# caught and the survivors.
#
#   scripts/mutation-probe.sh [--list FILE] [--only REGEX] [--no-whole]
#                             [--tree DIR] [--check]
#
#   --list FILE   the slips (default scripts/mutation/slips.txt; its head
#                 describes the format)
#   --only REGEX  only the slips whose id matches
#   --no-whole    survivors of their own suites are not tried on the whole
#                 suite (much faster; they are reported as survivors)
#   --tree DIR    build in DIR, kept afterwards, so that a later run reuses
#                 its build (DIR is a detached git worktree of HEAD, made
#                 when missing and reset to HEAD when present)
#   --check       only check that every slip still applies exactly once
#
# The developer's working files are never touched: the copy is a worktree
# of HEAD (commit what you want probed). Builds and runs are niced; the
# test servers are the probe's own (scripts/servers/with-servers.sh).
# Environment: KOVO_PROBE_JOBS (build jobs, default 1), KOVO_PROBE_NICE
# (default 15).
set -euo pipefail

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
list=$root/scripts/mutation/slips.txt
only=
whole=1
tree=
check=0
while (($#)); do
  case $1 in
    --list) list=$(realpath "$2"); shift 2 ;;
    --only) only=$2; shift 2 ;;
    --no-whole) whole=0; shift ;;
    --tree) tree=$2; shift 2 ;;
    --check) check=1; shift ;;
    *) echo "mutation-probe: unknown argument $1" >&2; exit 2 ;;
  esac
done
jobs=${KOVO_PROBE_JOBS:-1}
nice_level=${KOVO_PROBE_NICE:-15}

# The slips, one record each: id, file, from, to, suites, note (a record
# separated by \x1f fields, one a line).
parse_list() {
  awk '
    function flush() {
      if (id != "") printf "%s\x1f%s\x1f%s\x1f%s\x1f%s\x1f%s\n", id, file, from, to, run, note
      id = file = from = to = run = note = ""
    }
    /^#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    {
      key = $1
      value = $0
      sub(/^[a-z]+[ ]?/, "", value)
      if (key == "slip") { flush(); id = value }
      else if (key == "file") file = value
      else if (key == "from") { sub(/^ +/, "", value); from = value }
      else if (key == "to") { sub(/^ +/, "", value); to = value }
      else if (key == "run") run = value
      else if (key == "note") note = value
      else { print "mutation-probe: bad line: " $0 > "/dev/stderr"; exit 2 }
    }
    END { flush() }
  ' "$list"
}

# Replaces the one occurrence of FROM in FILE by TO; exit status 3 when
# FROM is not there exactly once.
replace_once() {
  FROM=$2 TO=$3 perl -e '
    my $f = shift;
    open(my $in, "<", $f) or exit 4;
    local $/; my $s = <$in>; close $in;
    my ($from, $to) = ($ENV{FROM}, $ENV{TO});
    s/\{NL\}/\n/g for $from, $to;
    my $at = index($s, $from);
    exit 3 if $at < 0 || index($s, $from, $at + 1) >= 0;
    substr($s, $at, length $from) = $to;
    open(my $out, ">", $f) or exit 4;
    print $out $s;
  ' "$1"
}

if ((check)); then
  bad=0
  while IFS=$'\x1f' read -r id file from to run note; do
    [[ -n $only && ! $id =~ $only ]] && continue
    scratch=$(mktemp)
    cp "$root/$file" "$scratch" 2>/dev/null || { echo "$id: no file $file"; bad=1; rm -f "$scratch"; continue; }
    if ! replace_once "$scratch" "$from" "$to"; then
      echo "$id: the text is not in $file exactly once"
      bad=1
    fi
    rm -f "$scratch"
  done < <(parse_list)
  ((bad == 0)) && echo "mutation-probe: every slip applies"
  exit "$bad"
fi

# The probe's own servers, for the suites that run on them.
if [[ -z ${KOVO_PROBE_SERVERS:-} ]]; then
  export KOVO_PROBE_SERVERS=1
  exec "$root/scripts/servers/with-servers.sh" "$0" --list "$list" ${only:+--only "$only"} \
    $( ((whole)) || echo --no-whole) ${tree:+--tree "$tree"}
fi

commit=$(git -C "$root" rev-parse HEAD)
kept=1
if [[ -z $tree ]]; then
  tree=$(mktemp -d "${TMPDIR:-/tmp}/kovo-probe-XXXXXX")
  kept=0
fi
copy=$tree/src
cleanup() {
  [[ -d $copy ]] && git -C "$copy" checkout -q -- . 2>/dev/null || true
  if ((kept == 0)); then
    git -C "$root" worktree remove --force "$copy" 2>/dev/null || true
    rm -rf "$tree"
  fi
}
trap cleanup EXIT
if [[ -d $copy/.git || -f $copy/.git ]]; then
  git -C "$copy" checkout -q --detach -f "$commit"
  git -C "$copy" clean -qfd -e build
else
  mkdir -p "$tree"
  git -C "$root" worktree add -q --detach "$copy" "$commit"
fi
echo "mutation-probe: $(git -C "$copy" log -1 --format='%h %s') in $copy"

export CCACHE_BASEDIR=$copy
build=$copy/build/debug
run_nice() { nice -n "$nice_level" "$@"; }
(cd "$copy" && run_nice cmake --preset debug >/dev/null)

# Builds the executables a slip names (exe or exe:filter); false when the
# tree does not build.
build_suites() {
  local targets=()
  for suite in "$@"; do targets+=("${suite%%:*}"); done
  (cd "$copy" && run_nice cmake --build --preset debug -j "$jobs" --target "${targets[@]}" >"$tree/build.log" 2>&1)
}

# Runs the suites; false at the first that fails.
run_suites() {
  for suite in "$@"; do
    local exe=${suite%%:*} filter=
    [[ $suite == *:* ]] && filter=${suite#*:}
    local path
    path=$(find "$build/tests" -type f -name "$exe" -perm -u+x | head -1)
    [[ -n $path ]] || { echo "  no executable $exe" >&2; return 1; }
    if ! (cd "$(dirname "$path")" && run_nice timeout 900 "$path" ${filter:+--gtest_filter="$filter"} \
        >"$tree/run.log" 2>&1); then
      return 1
    fi
  done
}

# The whole ctest suite; false when any test fails.
run_whole() {
  (cd "$copy" && run_nice cmake --build --preset debug -j "$jobs" >"$tree/build.log" 2>&1) || return 1
  (cd "$copy" && run_nice ctest --preset debug -j 1 --timeout 900 >"$tree/whole.log" 2>&1)
}

# The unmutated tree must pass what the slips run, or nothing is learnt.
declare -A baseline_ok
caught=0 survived=0 counted=0 excused=0 stale=0 stillborn=0
survivors=() excuses=() broken=()
while IFS=$'\x1f' read -r id file from to run note; do
  [[ -n $only && ! $id =~ $only ]] && continue
  if [[ $note =~ ^(equivalent|unreachable): ]]; then
    excused=$((excused + 1))
    excuses+=("$id ($note)")
    continue
  fi
  read -r -a suites <<<"$run"
  for suite in "${suites[@]}"; do
    [[ -n ${baseline_ok[$suite]:-} ]] && continue
    if ! build_suites "$suite" || ! run_suites "$suite"; then
      echo "mutation-probe: $suite fails without any slip; see $tree/run.log" >&2
      exit 1
    fi
    baseline_ok[$suite]=1
  done
  if ! replace_once "$copy/$file" "$from" "$to"; then
    stale=$((stale + 1))
    broken+=("$id (its text is not in $file exactly once)")
    continue
  fi
  started=$SECONDS
  if ! build_suites "${suites[@]}"; then
    stillborn=$((stillborn + 1))
    broken+=("$id (does not build)")
  elif ! run_suites "${suites[@]}"; then
    counted=$((counted + 1)) caught=$((caught + 1))
    echo "caught    $id ($((SECONDS - started)) s)"
  elif ((whole)) && ! run_whole; then
    counted=$((counted + 1)) caught=$((caught + 1))
    echo "caught    $id, by the whole suite only: $(grep -m3 -E '^\s+[0-9]+ - ' "$tree/whole.log" | tr -s ' ' | tr '\n' ';')"
  else
    counted=$((counted + 1)) survived=$((survived + 1))
    survivors+=("$id ($file)")
    echo "SURVIVED  $id ($((SECONDS - started)) s)"
  fi
  git -C "$copy" checkout -q -- "$file"
done < <(parse_list)

echo
echo "mutation-probe: $caught of $counted slips caught ($(( counted ? caught * 100 / counted : 0 )) %)" \
  "$( ((whole)) || echo '(survivors not tried on the whole suite)')"
for s in "${survivors[@]}"; do echo "  survivor: $s"; done
((excused)) && for s in "${excuses[@]}"; do echo "  not counted: $s"; done
((stale + stillborn)) && for s in "${broken[@]}"; do echo "  list needs mending: $s"; done
exit 0
