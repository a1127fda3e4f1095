#!/usr/bin/env bash
# The Windows programs of each width on the test PostgreSQL server, in the
# Wine prefix and with the servers this runs in (scripts/wine/with-wine.sh
# inside scripts/servers/with-servers.sh): the C host and kovolink.exe
# (postgresql.sh), then the Free Pascal hosts on their own TPQConnection and
# on the library's own connection (tests/pascal/run_server_hosts.sh).
#   servers.sh LINUX_BUILD ARCH=WINDOWS_DIR=LIBPQ_DLL...
#     LINUX_BUILD holds src/cli/kovolink, src/capi/libkovolink.so and
#     relay/kovo_cut_relay; WINDOWS_DIR kovolink.dll, libkovolink.dll.a and
#     kovolink.exe (a width's folder of the Windows zip)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$(realpath "${1:?usage: servers.sh LINUX_BUILD ARCH=WINDOWS_DIR=LIBPQ_DLL...}")
shift
status=0
"$here/postgresql.sh" "$linux" "$@" || status=1
for width in "$@"; do
  IFS== read -r arch dir libpq <<<"$width"
  target=x86_64-win64
  [[ $arch == i686 ]] && target=i386-win32
  echo "-- Free Pascal hosts, $target"
  "$here/../pascal/run_server_hosts.sh" --windows "$target" "$dir/kovolink.dll" "$libpq" \
    "$linux/src/cli/kovolink" "$linux/relay/kovo_cut_relay" ||
    { echo "FAILED: Free Pascal hosts on PostgreSQL, $target" >&2; status=1; }
done
exit $status
