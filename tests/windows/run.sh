#!/usr/bin/env bash
# The Windows programs of one width after another, in the Wine prefix this
# runs in (scripts/wine/with-wine.sh): the C host and kovolink.exe.
#   run.sh LINUX_BUILD ARCH=WINDOWS_DIR=SQLITE3_DLL...
#     LINUX_BUILD holds src/cli/kovolink and src/capi/libkovolink.so;
#     WINDOWS_DIR kovolink.dll, libkovolink.dll.a and kovolink.exe (a width's
#     folder of the Windows zip)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=${1:?usage: run.sh LINUX_BUILD ARCH=WINDOWS_DIR=SQLITE3_DLL...}
shift
status=0
for width in "$@"; do
  IFS== read -r arch dir dll <<<"$width"
  echo "-- C host, $arch"
  "$here/c_host.sh" "$arch" "$dir" "$dll" "$linux/src/cli/kovolink" "$linux/src/capi" ||
    { echo "FAILED: C host, $arch" >&2; status=1; }
  echo "-- kovolink.exe, $arch"
  "$here/tool.sh" "$dir/kovolink.exe" "$dll" "$linux/src/cli/kovolink" ||
    { echo "FAILED: kovolink.exe, $arch" >&2; status=1; }
done
exit $status
