#!/usr/bin/env bash
# The trace through the Pascal kit: tests/pascal/trace_host.pas switches it
# on with KovoDefinirTrace and registers the document of
# tests/capi/c_host_document.json over libkovolink_host.so; the tool's
# --trace of the same document must hold the same lines, record for record.
#   run_trace_host.sh SOURCE_DIR BUILD_DIR FPC_ROOT   (FPC_ROOT as compile_host.sh takes it)
set -euo pipefail
source=$1 build=$2 fpc_root=$3
fail() { echo "pascal trace host: $*" >&2; exit 1; }

host_library=$(find "$build/src/interface/host" -name 'libkovolink_host.so*' | head -n1)
[[ -n $host_library ]] || fail "no libkovolink_host.so in $build"
tool=${KOVO_TOOL:-$build/src/cli/kovolink}
[[ -x $tool ]] || fail "no kovolink tool in $build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source/tests/pascal/trace_host.pas" "$work/"
"$source/tests/pascal/compile_host.sh" "$source" "$build" "$fpc_root" "$work/trace_host.pas" "$work" >/dev/null ||
  fail "the trace host does not compile"

for db in host tool; do
  "$tool" init "sqlite:$work/$db.db" --regime S --aliqsn 2.56 >/dev/null || fail "kovolink init failed"
done
HEAPTRC="log=$work/heap.log" LD_LIBRARY_PATH=$(dirname "$host_library") \
  "$work/trace_host" "$work/host.db" "$work/host.jsonl" || fail "the trace host failed"
"$tool" registrar "sqlite:$work/tool.db" "$source/tests/capi/c_host_document.json" \
  --trace "$work/tool.jsonl" >/dev/null || fail "the tool did not register the document"
[[ -s $work/tool.jsonl ]] || fail "the tool wrote no trace"
# The statements' times aside.
untimed() { sed -E 's/,"us":[0-9]+//' "$1"; }
if ! diff <(untimed "$work/tool.jsonl") <(untimed "$work/host.jsonl"); then
  fail "the kit's trace differs from the tool's (diff above)"
fi
echo "pascal trace host: $(wc -l <"$work/host.jsonl") lines, as the tool's trace of the same document"
