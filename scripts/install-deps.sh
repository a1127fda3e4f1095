#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, on a fresh
# Debian 12 machine (run as root). Safe to run again: it only installs what
# is missing.
set -euo pipefail

need=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libbenchmark-dev
  sqlite3 libsqlite3-0
  firebird3.0-server-core firebird3.0-utils libfbclient2
  firebird3.0-server postgresql-15 libpq5  # servers: the tests start their own (scripts/servers/)
  locales  # the sources localedef makes the localized server's and hosts' locales from (scripts/servers/)
  pgbouncer  # in front of the test server, for the Pascal hosts (tests/pascal/run_server_hosts.sh)
  g++-mingw-w64-i686 g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  g++-i686-linux-gnu
  binutils-i686-linux-gnu libc6-dev-i386-cross  # also link the Pascal host (fp-* i386: apt-get download)
  libsqlite3-0:i386 libstdc++6:i386 libgcc-s1:i386 libc6:i386
  libfbclient2:i386 libpq5:i386 postgresql-client-15  # the Pascal hosts on the test servers
  lcl-utils-2.2 lazarus-src-2.2 fp-units-db-3.2.2  # lazbuild compiles the Lazarus package natively
  fp-compiler-3.2.2 fpc-source-3.2.2  # the Pascal hosts for Windows (their units: scripts/fpc/) and the x86-64 one
  valgrind clang libclang-rt-14-dev
  file man-db
  # Windows programs under Wine (scripts/wine/): 32- and 64-bit, one prefix;
  # sqlite3.dll for them is built by MinGW for both
  wine wine32:i386 wine64
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  xvfb xdotool imagemagick  # the report's dialog, shown once and photographed
  mono-mcs mono-runtime  # the C# declarations and example, checked against libkovolink.so
  zip  # the Windows zip (scripts/windows-zip.sh)
)
# npm fetches the SQLite amalgamation into the build tree
# (scripts/wine/build-sqlite3-dll.sh); any Node.js with npm will do.
command -v npm >/dev/null || need+=(nodejs npm)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi

"$(dirname "$0")/apt-install-missing.sh" "${need[@]}"
