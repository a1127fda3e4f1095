#!/usr/bin/env bash
# Builds PostgreSQL's client library, libpq.dll, for Windows with MinGW, from
# Debian's source package of PostgreSQL 15 (the version and hashes pinned
# below), fetched by apt-get through lists of its own: the machine's apt
# configuration is neither read nor changed.
#
#   build-libpq-dll.sh [ARCH...]          ARCH: i686 (32-bit), x86_64 (64-bit);
#                                         both when none is named
#       prints the path of each libpq.dll, one a line, in the order asked:
#         build/libpq-dll/i686/libpq.dll
#         build/libpq-dll/x86_64/libpq.dll
#       (under $KOVO_LIBPQ_DLL_DIR instead of build/libpq-dll when set).
# Built once and kept: a later run with the same version and flags only
# prints the paths. No TLS, Kerberos, LDAP or compression (the tests talk to
# servers on 127.0.0.1); the DLL imports only Windows system DLLs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${KOVO_LIBPQ_DLL_DIR:-$root/build/libpq-dll}

package=postgresql-15
version=15.18-0+deb12u1
suite=bookworm
dsc_sha256=d940b57dd029ef0712212164410fcb51854c883f3fc0c3a11486acdfd2ca5947
orig_sha256=11df0df97fe3ea4ba9a791faaf39cee1d2fe571e78885b5b55d8517d27c323b4
flags=(--without-readline --without-zlib --without-icu --without-openssl --without-ldap)

source "$root/scripts/wine/mingw-arches.sh"

stamp_of() { echo "$package=$version $dsc_sha256 $1 ${flags[*]}"; }
built() { [[ -f $out/$1/libpq.dll && $(cat "$out/$1/stamp" 2>/dev/null) == "$(stamp_of "$1")" ]]; }

todo=()
for arch in "${arches[@]}"; do built "$arch" || todo+=("$arch"); done

if ((${#todo[@]})); then
  # The source package, through private lists: a deb-src entry of its own
  # and apt's lists and cache under $out/apt. apt checks every file against
  # the signed Sources index; the pinned hashes make it this version.
  apt_dir=$out/apt
  source=$out/src/$package-${version%%-*}
  if [[ ! -f $source/configure ]]; then
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$out/src"
    cat >"$apt_dir/kovolink-src.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir"
         -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
         -o APT::Sandbox::User="$(id -un)")
    "${apt[@]}" update >"$apt_dir/update.log" 2>&1 ||
      { cat "$apt_dir/update.log" >&2; echo "build-libpq-dll.sh: apt-get update of the private lists failed" >&2; exit 1; }
    rm -rf "$out/src"
    mkdir -p "$out/src"
    (cd "$out/src" && "${apt[@]}" --download-only source "$package=$version") >"$apt_dir/source.log" 2>&1 ||
      { cat "$apt_dir/source.log" >&2; echo "build-libpq-dll.sh: apt-get source $package=$version failed" >&2; exit 1; }
    if ! (cd "$out/src" && sha256sum -c --status <<<"$dsc_sha256  ${package}_$version.dsc
$orig_sha256  ${package}_${version%%-*}.orig.tar.bz2"); then
      echo "build-libpq-dll.sh: the source of $package $version does not have the pinned sha256" >&2
      exit 1
    fi
    # dpkg-source checks the files against the .dsc; the .dsc's signature
    # has no key here, but its hash is pinned above.
    (cd "$out/src" && dpkg-source -q -x "${package}_$version.dsc" "$(basename "$source")") >"$apt_dir/extract.log" 2>&1 ||
      { cat "$apt_dir/extract.log" >&2; echo "build-libpq-dll.sh: dpkg-source -x failed" >&2; exit 1; }
  fi

  # Each width in a build folder of its own, both at once: configure alone
  # is a minute of small compilations.
  pids=()
  for arch in "${todo[@]}"; do
    (
      set -e
      rm -rf "${out:?}/$arch"
      mkdir -p "$out/$arch/build"
      cd "$out/$arch/build"
      "$source/configure" -q --host="$arch-w64-mingw32" "${flags[@]}" >../configure.log 2>&1 ||
        { cat ../configure.log config.log >&2; exit 1; }
      make -s -C src/interfaces/libpq -j2 >../make.log 2>&1 || { cat ../make.log >&2; exit 1; }
      cp src/interfaces/libpq/libpq.dll ../libpq.dll
      stamp_of "$arch" >../stamp
      rm -rf ../build
    ) &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || { echo "build-libpq-dll.sh: the MinGW build failed" >&2; exit 1; }
  done
fi
for arch in "${arches[@]}"; do echo "$out/$arch/libpq.dll"; done
