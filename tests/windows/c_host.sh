#!/usr/bin/env bash
# The C host (c_api_host.c) built by MinGW against kovolink.h and the
# import library, run under Wine with kovolink.dll and sqlite3.dll beside
# it, on an issuer database under a folder and file name that Windows-1252
# holds and ASCII does not ("Usuários\ação.db"). The same host built
# natively against libkovolink.so runs on a database of its own; both must
# pass every step, leave no other file beside their database, and store the
# same rows.
#   c_host.sh ARCH WINDOWS_DIR SQLITE3_DLL LINUX_TOOL LINUX_LIBRARY_DIR
#     ARCH                i686 or x86_64 (the MinGW compiler's prefix)
#     WINDOWS_DIR         holds kovolink.dll and libkovolink.dll.a (a build,
#                         or a width's folder of the Windows zip); the
#                         header comes from KOVO_WINDOWS_INCLUDE (the zip's
#                         include/), or else from the sources
#     LINUX_TOOL          the Linux kovolink, which makes the databases
#     LINUX_LIBRARY_DIR   holds libkovolink.so; its build's compile flags
#                         come from KOVO_LINUX_HOST_FLAGS (sanitizers)
# Runs inside scripts/wine/with-wine.sh (WINEPREFIX set).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
arch=${1:?usage: c_host.sh ARCH WINDOWS_DIR SQLITE3_DLL LINUX_TOOL LINUX_LIBRARY_DIR}
dll_dir=$(realpath "$2")
sqlite3_dll=$(realpath "$3")
linux_tool=$(realpath "$4")
linux_library_dir=$(realpath "$5")
: "${WINEPREFIX:?run under scripts/wine/with-wine.sh}"

work=$(mktemp -d "${TMPDIR:-/tmp}/kovo-c-host-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Windows: the host beside the two DLLs, as an integrator deploys it.
mkdir -p "$work/bin"
"$arch-w64-mingw32-gcc" -std=c11 -Wall -Wextra -Werror -O1 -I"${KOVO_WINDOWS_INCLUDE:-$root/include}" \
  "$here/c_api_host.c" -L"$dll_dir" -lkovolink -o "$work/bin/c_api_host.exe"
cp "$dll_dir/kovolink.dll" "$sqlite3_dll" "$work/bin/"

# Linux: the same host, against the shared library.
cc -std=c11 -Wall -Wextra -Werror -O1 ${KOVO_LINUX_HOST_FLAGS:-} -I"$root/include" \
  "$here/c_api_host.c" -L"$linux_library_dir" -Wl,-rpath,"$linux_library_dir" -lkovolink \
  -o "$work/c_api_host"

prepare() {
  mkdir -p "$1/Usuários"
  "$linux_tool" init "sqlite:$1/Usuários/ação.db" --contador 1 --regime S --aliqsn 2.5 >/dev/null
  : >"$1/vazio.db"
}
prepare "$work/windows"
prepare "$work/linux"

status=0
windows_dir="Z:${work//\//\\}\\windows"
echo "== kovolink.dll ($arch) under Wine: c_api_host.exe $windows_dir"
wine "$work/bin/c_api_host.exe" "$windows_dir" | tr -d '\r' | tee "$work/windows.out" || status=1
echo "== libkovolink.so: c_api_host $work/linux"
"$work/c_api_host" "$work/linux" | tee "$work/linux.out" || status=1

for side in windows linux; do
  listing=$(cd "$work/$side/Usuários" && ls -A)
  if [[ $listing != "ação.db" ]]; then
    echo "FAIL: the $side host left beside its database: $(tr '\n' ' ' <<<"$listing")" >&2
    status=1
  fi
done

# What both stored, row by row, the remark's bytes in hex.
dump() {
  sqlite3 "$1" "SELECT 'NOTAS', NOTAS_ID, NOTAS_NUMERO, hex(NOTAS_OBSADICIONAIS), NOTAS_TOTALNOTA FROM NOTAS ORDER BY 2;
                SELECT 'NOTAS', * FROM NOTAS ORDER BY 2;
                SELECT 'ITENSNOTAS', * FROM ITENSNOTAS ORDER BY 2;
                SELECT 'CONTASNOTAS', * FROM CONTASNOTAS ORDER BY 2;
                SELECT 'CUPOM_NFE', * FROM CUPOM_NFE ORDER BY 2;
                SELECT 'counter', parametros_ultimoidnota FROM PARAMETROS;"
}
dump "$work/windows/Usuários/ação.db" >"$work/windows.rows"
dump "$work/linux/Usuários/ação.db" >"$work/linux.rows"
if ! diff "$work/linux.rows" "$work/windows.rows"; then
  echo "FAIL: the Windows host stored other rows than the Linux host (diff above)" >&2
  status=1
fi
grep -q "^NOTAS|1|7001|41C7C34F2097203525|120.5$" "$work/windows.rows" ||
  { echo "FAIL: the Windows sale's header is not as sent:" >&2; cat "$work/windows.rows" >&2; status=1; }
echo "== rows stored: $(wc -l <"$work/windows.rows") lines, the same on both"

# The example host the zip ships (examples/c_host.c), built as its comment
# says, beside the same example built for Linux: the same lines and rows.
examples=${KOVO_WINDOWS_EXAMPLES:-$root/examples}
"$arch-w64-mingw32-gcc" -std=c11 -Wall -Wextra -Werror -O1 -I"${KOVO_WINDOWS_INCLUDE:-$root/include}" \
  "$examples/c_host.c" -L"$dll_dir" -lkovolink -o "$work/bin/c_host.exe"
cc -std=c11 -Wall -Wextra -Werror -O1 ${KOVO_LINUX_HOST_FLAGS:-} -I"$root/include" "$examples/c_host.c" \
  -L"$linux_library_dir" -Wl,-rpath,"$linux_library_dir" -lkovolink -o "$work/c_host"
"$linux_tool" init "sqlite:$work/windows/exemplo.db" --regime S --aliqsn 2.5 >/dev/null
"$linux_tool" init "sqlite:$work/linux/exemplo.db" --regime S --aliqsn 2.5 >/dev/null
# Under Wine with the trace switched on by the environment, as support
# would at a site.
KOVOLINK_TRACE="$windows_dir\\trace.jsonl" \
  wine "$work/bin/c_host.exe" "sqlite:$windows_dir\\exemplo.db" 2>"$work/example.windows.err" |
  tr -d '\r' >"$work/example.windows.out" ||
  { echo "FAIL: examples/c_host.c under Wine:" >&2; cat "$work/example.windows."* >&2; status=1; }
"$work/c_host" "sqlite:$work/linux/exemplo.db" >"$work/example.linux.out" 2>"$work/example.linux.err" ||
  { echo "FAIL: examples/c_host.c on Linux:" >&2; cat "$work/example.linux."* >&2; status=1; }
diff "$work/example.linux.out" "$work/example.windows.out" ||
  { echo "FAIL: examples/c_host.c printed other lines under Wine (diff above)" >&2; status=1; }
diff <(sqlite3 "$work/linux/exemplo.db" .dump) <(sqlite3 "$work/windows/exemplo.db" .dump) >/dev/null ||
  { echo "FAIL: examples/c_host.c stored other rows under Wine" >&2; status=1; }
echo "== examples/c_host.c: $(wc -l <"$work/example.windows.out") lines, the same on both; the same rows"

# Its trace is the Linux tool's trace of the same document, record for record.
"$linux_tool" init "sqlite:$work/linux/tool.db" --regime S --aliqsn 2.5 >/dev/null
"$linux_tool" registrar "sqlite:$work/linux/tool.db" "$root/tests/capi/c_host_document.json" \
  --trace "$work/linux/tool.jsonl" >/dev/null ||
  { echo "FAIL: the tool did not register examples/c_host.c's document" >&2; status=1; }
untimed() { sed -E 's/,"us":[0-9]+//' "$1"; }
if [[ ! -s $work/windows/trace.jsonl ]] ||
   ! diff <(untimed "$work/linux/tool.jsonl") <(untimed "$work/windows/trace.jsonl"); then
  echo "FAIL: kovolink.dll's trace under Wine is not the tool's trace of the same document (diff above)" >&2
  status=1
else
  echo "== kovolink.dll's trace under Wine: $(wc -l <"$work/windows/trace.jsonl") lines, the tool's"
fi
exit $status
