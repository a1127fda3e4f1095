#!/usr/bin/env bash
# The Pascal hosts: Debian's Free Pascal 3.2.2 for i386 (which cannot be
# installed beside the amd64 one) is unpacked into the build tree once
# (scripts/fpc/fetch-i386-compiler.sh); the hosts compiled with it against
# the units of pascal/ run natively over libkovolink_host.so as it ships
# (the i686-linux-release preset):
#   1. on SQLite (tests/pascal/run_pascal_host.sh), and its trace, switched
#      on through the kit, against the tool's (tests/pascal/run_trace_host.sh);
#   2. the example program and a checking host on their own TIBConnection
#      and TPQConnection to a Firebird and a PostgreSQL server started for
#      the run (tests/pascal/run_server_hosts.sh);
#   3. the example compiled from what `cmake --install` puts in place
#      (tests/pascal/installed_files.sh);
# lazbuild compiles the Lazarus package pascal/kovolinkpkg.lpk natively,
# Free Pascal compiles the units' dbExpress branch against a stand-in
# (tests/pascal/dbexpress_branch.sh), the code docs/delphi-host.md
# quotes is checked against the files, and the PostgreSQL session the units
# give a host's connection against the library's rules
# (tests/pascal/session_rules.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}
build=build/i686-linux-release
fpc_root=build/fpc-i386-3.2.2

if [[ ! -f $build/build.ninja ]]; then
  cmake --preset i686-linux-release
fi
cmake --build --preset i686-linux-release -j "$jobs" --target kovolink_host kovolink_cli

scripts/fpc/fetch-i386-compiler.sh "$PWD/$fpc_root" >/dev/null

tests/pascal/run_pascal_host.sh "$PWD" "$PWD/$build" "$PWD/$fpc_root"
tests/pascal/run_trace_host.sh "$PWD" "$PWD/$build" "$PWD/$fpc_root"
scripts/servers/with-servers.sh tests/pascal/run_server_hosts.sh "$PWD" "$PWD/$build" "$PWD/$fpc_root"
tests/pascal/installed_files.sh "$PWD" "$PWD/$build" "$PWD/$fpc_root"
tests/pascal/lazbuild_package.sh "$PWD"
tests/pascal/dbexpress_branch.sh "$PWD"
tests/pascal/docs_quote_files.sh "$PWD"
tests/pascal/session_rules.sh "$PWD"
