#!/usr/bin/env bash
# Debian's Free Pascal 3.2.2 for i386 cannot be installed beside the amd64
# one, so its packages are downloaded with apt-get download and unpacked
# into the build tree once; later runs reuse them.
#   fetch-i386-compiler.sh ROOT    (prints the folder that holds ppc386)
set -euo pipefail
root=$1
packages=(fp-compiler-3.2.2:i386 fp-units-rtl-3.2.2:i386 fp-units-base-3.2.2:i386
          fp-units-fcl-3.2.2:i386 fp-units-db-3.2.2:i386)
fpc=$root/usr/lib/i386-linux-gnu/fpc/3.2.2
if [[ ! -x $fpc/ppc386 ]]; then
  # What an earlier, broken unpacking left is replaced; anything else is
  # refused, so that a mistyped ROOT loses nothing.
  for entry in "$root"/* "$root"/.[!.]*; do
    if [[ -e $entry && ${entry##*/} != usr ]]; then
      echo "fetch-i386-compiler.sh: $root holds ${entry##*/}; name a new folder" >&2
      exit 1
    fi
  done
  debs=$root.debs
  rm -rf "$debs" "$root"
  mkdir -p "$debs" "$root"
  # The i386 package lists exist once install-deps.sh has added the
  # architecture; refresh them if they are stale.
  (cd "$debs" && { apt-get download "${packages[@]}" ||
                   { apt-get update -q && apt-get download "${packages[@]}"; }; }) >&2
  for deb in "$debs"/*.deb; do
    dpkg -x "$deb" "$root"
  done
fi
echo "$fpc"
