#!/usr/bin/env bash
# Builds the release preset and runs the benchmarks: the literal forms,
# statement composition, whole invoices against a same-text baseline on
# every engine and across a network to the Firebird and PostgreSQL servers,
# the tool's whole run against the same statements sent by a process of
# its own, and the memory check; then prints the ratios the
# performance targets are stated in, each with its target and whether this
# run met it. The verdicts are information, not a test: the script fails
# only when something does not build or does not run. Extra arguments go to
# the benchmark program (for example --benchmark_filter=invoice/ or
# --benchmark_out=bench.json).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}

scripts/install-deps.sh

echo "== build (release preset)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target kovolink_bench kovolink_memory kovolink_file_memory \
  kovolink_concurrency kovolink_capi_writer kovolink_cli kovolink_tool_bench kovolink_replay kovolink_text_memory

echo "== benchmarks"
# Three repetitions, interleaved, of every benchmark but the paired invoice
# runs (which alternate their two sides themselves); the fastest one counts.
# The test servers (scripts/servers/) are up for the invoices across a
# network, and stopped afterwards.
scripts/servers/with-servers.sh build/release/bench/kovolink_bench \
  --benchmark_min_time=0.3 \
  --benchmark_repetitions=3 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  "$@"

echo
echo "== several writers at once on the test servers (20 documents each, median of 3 runs): the tool, then C hosts"
scripts/servers/with-servers.sh build/release/bench/kovolink_concurrency build/release/src/cli/kovolink 20
scripts/servers/with-servers.sh build/release/bench/kovolink_concurrency build/release/src/cli/kovolink 20 \
  --capi build/release/bench/kovolink_capi_writer

echo
echo "== the tool end to end: kovolink registrar against the same statements through the engine's own interface"
build/release/bench/kovolink_tool_bench --firebird

echo
echo "== memory"
build/release/bench/kovolink_memory sqlite_file

echo
echo "== memory of the tool's reading, a 1 GB file of small documents"
build/release/bench/kovolink_file_memory 1024
echo
echo "== memory of the tool's reading, one document of 10 MB (goal: peak <= 10 x the document)"
build/release/bench/kovolink_file_memory --one-document 10
echo
echo "== memory of one document whose bulk is one 64 MiB text, the tool and the C API, on each engine"
scripts/servers/with-servers.sh build/release/bench/kovolink_text_memory 64
