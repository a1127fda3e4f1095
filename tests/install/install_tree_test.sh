#!/usr/bin/env bash
# `cmake --install` of a build tree into a temporary prefix: every part in
# its usual place (the shared library with its soname and nothing but the
# C interface exported, the headers, pkg-config file, CMake package, tool,
# man page, documentation), then the example host built against it both
# ways (consumers.sh).
#   install_tree_test.sh BUILD_DIR C_COMPILER EXTRA_C_FLAGS
set -euo pipefail
build=$1 cc=$2 extra=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install_tree_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

version=$("$prefix/bin/kovolink" --version) || fail "kovolink not installed"
version=${version#kovolink }
major=${version%%.*}
lib=$(find "$prefix" -name "libkovolink.so.$version" -type f)
[[ -n $lib ]] || fail "libkovolink.so.$version not installed"
libdir=$(dirname "$lib")
[[ $(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p') == "libkovolink.so.$major" ]] || fail "soname is not libkovolink.so.$major"
[[ $(readlink "$libdir/libkovolink.so.$major") == "libkovolink.so.$version" ]] || fail "no libkovolink.so.$major link"
[[ $(readlink "$libdir/libkovolink.so") == "libkovolink.so.$major" ]] || fail "no libkovolink.so link name"
for f in include/kovolink.h include/kovolink_args.h share/man/man1/kovolink.1 share/doc/kovolink/README.md \
         share/doc/kovolink/docs/json-format.md share/doc/kovolink/examples/c_host.c \
         "${libdir#"$prefix"/}/pkgconfig/kovolink.pc" "${libdir#"$prefix"/}/cmake/kovolink/kovolinkConfig.cmake" \
         "${libdir#"$prefix"/}/cmake/kovolink/kovolinkConfigVersion.cmake"; do
  [[ -f $prefix/$f ]] || fail "$f not installed"
done
grep -q "kovolink $version" "$prefix/share/man/man1/kovolink.1" || fail "the man page does not carry version $version"

# The library exports its C interface and nothing else.
others=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | grep -v '^kovo_' || true)
[[ -z $others ]] || fail "unexpected exports: $others"
for f in kovo_open kovo_close kovo_begin kovo_commit kovo_rollback kovo_notas_incluir \
         kovo_open_host kovo_itensnotas_incluir kovo_contasnotas_incluir kovo_cupom_incluir kovo_cfop_vendas \
         kovo_set_error_report_hook kovo_error_report_silent kovo_free kovo_version \
         kovo_windows1252_from_utf8 kovo_utf8_from_windows1252 kovo_date_from_iso8601; do
  nm -D --defined-only "$lib" | grep -qw "$f" || fail "$f not exported"
done

# The Pascal hosts' library (x86 builds: 32-bit register convention, or the
# x86-64 one): its soname and the exports of kovolink.dll, nothing else.
host=$(find "$prefix" -name "libkovolink_host.so.$version" -type f)
case $(uname -m) in x86_64 | i?86) [[ -n $host ]] || fail "libkovolink_host.so.$version not installed" ;; esac
if [[ -n $host ]]; then
  [[ $(readelf -d "$host" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p') == "libkovolink_host.so.$major" ]] ||
    fail "libkovolink_host's soname is not libkovolink_host.so.$major"
  [[ $(readlink "$(dirname "$host")/libkovolink_host.so") == "libkovolink_host.so.$major" ]] ||
    fail "no libkovolink_host.so link name"
  exported=$(nm -D --defined-only "$host" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort | tr '\n' ' ')
  wanted=$(awk '$2 ~ /^@[0-9]+$/ {print $1}' "$here/../../src/interface/host/kovolink.def" | sort | tr '\n' ' ')
  [[ $exported == "$wanted" ]] || fail "libkovolink_host exports [$exported], not [$wanted]"
fi

"$here/consumers.sh" "$prefix" "$work" "$cc" "$extra"
