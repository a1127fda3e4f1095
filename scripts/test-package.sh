#!/usr/bin/env bash
# The Debian packages end to end, as a user meets them (run as root):
#   1. the `package` preset: the library and the tool built as a packager
#      builds them, Release (-O3), here with warnings as errors, so that no
#      warning of an optimised build can return unseen;
#   2. `cpack -G DEB`: libkovolinkN, libkovolink-dev, kovolink and
#      kovolink-pascal (libkovolink_host.so and the Pascal files), and
#      kovolink-pascal for i386 from the i686-linux-release build;
#   3. `apt-get install ./*.deb`, both kovolink-pascal side by side, then
#      from the installed packages only: `kovolink --version`, `man
#      kovolink`, `kovolink demo`, the example host built through
#      pkg-config and find_package (tests/install/consumers.sh), and the
#      Pascal example built for both widths by the compile lines of
#      docs/delphi-host.md (tests/pascal/docs_compile_lines.sh);
#   4. the packages purged again, also on failure, so that the machine is
#      left as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KOVO_JOBS:-2}
packages=(kovolink libkovolink-dev)

echo "== package preset: Release (-O3) build, warnings as errors"
cmake --preset package
cmake --build --preset package -j "$jobs"

echo "== cpack -G DEB"
rm -f build/package/*.deb
(cd build/package && cpack -G DEB)
echo "== kovolink-pascal for i386 (i686-linux-release)"
i386_build=build/i686-linux-release
[[ -f $i386_build/build.ninja ]] || cmake --preset i686-linux-release
cmake --build --preset i686-linux-release -j "$jobs" --target kovolink_host
rm -rf "$i386_build/pascal-deb"
(cd "$i386_build" && cpack -G DEB -D CPACK_COMPONENTS_ALL=pascal -B "$PWD/pascal-deb")
mapfile -t debs < <(ls "$PWD"/build/package/*.deb "$PWD/$i386_build"/pascal-deb/kovolink-pascal_*_i386.deb)
# Read whole before matching: grep -q stopping early would break the loop's
# pipe, and pipefail would take that for no match.
names=$(for d in "${debs[@]}"; do dpkg-deb -f "$d" Package; done)
lib_package=$(grep -x 'libkovolink[0-9]*' <<<"$names")
packages+=("$lib_package")
if grep -qx kovolink-pascal <<<"$names"; then
  packages+=(kovolink-pascal kovolink-pascal:i386)
fi

for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    echo "test-package: $p is already installed; remove it first (apt-get purge ${packages[*]})" >&2
    exit 1
  fi
done

work=$(mktemp -d)
cleanup() {
  DEBIAN_FRONTEND=noninteractive apt-get purge -o DPkg::Lock::Timeout=600 -y -q "${packages[@]}" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== apt-get install ${debs[*]##*/}"
DEBIAN_FRONTEND=noninteractive apt-get install -o DPkg::Lock::Timeout=600 -y -q "${debs[@]}" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; exit 1; }

echo "== the installed packages"
fail() { echo "test-package: $*" >&2; exit 1; }
[[ $(command -v kovolink) == /usr/bin/kovolink ]] || fail "kovolink is not /usr/bin/kovolink on the PATH"
kovolink --version
man_text=$(MANPAGER=cat MANWIDTH=80 man kovolink 2>&1) || fail "man kovolink: $man_text"
grep -q "kovolink - register sales documents" <<<"$man_text" || fail "man kovolink shows no kovolink page"
(cd "$work" && kovolink demo >demo.out 2>&1) || { cat "$work/demo.out" >&2; fail "kovolink demo failed"; }
grep -q "registered" "$work/demo.out" || { cat "$work/demo.out" >&2; fail "kovolink demo registered nothing"; }
tail -n 3 "$work/demo.out"
tests/install/consumers.sh /usr "$work"
if [[ " ${packages[*]} " == *" kovolink-pascal "* ]]; then
  for f in /usr/share/kovolink/pascal/KovoLink.pas /usr/share/kovolink/pascal/kovolinkpkg.lpk \
           "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libkovolink_host.so.${lib_package#libkovolink}" \
           "/usr/lib/i386-linux-gnu/libkovolink_host.so.${lib_package#libkovolink}"; do
    [[ -e $f ]] || fail "kovolink-pascal did not install $f"
  done
  tests/pascal/docs_compile_lines.sh "$PWD"
fi
echo "Debian packages: built, installed, used and removed"
