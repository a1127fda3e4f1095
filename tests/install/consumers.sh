#!/usr/bin/env bash
# Builds the installed example host (PREFIX/share/doc/kovolink/examples/
# c_host.c) against an installed kovolink both ways a host does, through
# pkg-config and through find_package(kovolink CONFIG), and runs each on a
# database made by the installed tool; checks what they stored.
#   consumers.sh PREFIX WORK_DIR [C_COMPILER [EXTRA_C_FLAGS]]
# For PREFIX /usr (the Debian packages) nothing is pointed at the prefix:
# pkg-config and CMake must find kovolink where they look by default.
set -euo pipefail
prefix=$1 work=$2 cc=${3:-cc} extra=${4:-}
consumer=$(cd "$(dirname "$0")/consumer" && pwd)
fail() { echo "consumers: $*" >&2; exit 1; }

example=$prefix/share/doc/kovolink/examples/c_host.c
[[ -f $example ]] || fail "no installed example at $example"
rpath=()
if [[ $prefix != /usr ]]; then
  pc=$(find "$prefix" -name kovolink.pc)
  [[ -n $pc ]] || fail "kovolink.pc not installed"
  export PKG_CONFIG_PATH=$(dirname "$pc")
  export CMAKE_PREFIX_PATH=$prefix
  rpath=(-Wl,-rpath,"$(pkg-config --variable=libdir kovolink)")
fi

# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror $extra "$example" \
  $(pkg-config --cflags --libs kovolink) "${rpath[@]}" -o "$work/c_host_pkgconfig"
cmake -S "$consumer" -B "$work/consumer" -DKOVO_EXAMPLE="$example" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$extra" -DCMAKE_EXE_LINKER_FLAGS="$extra" >"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log" >&2; fail "find_package(kovolink CONFIG) failed"; }
cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log" >&2; fail "the find_package consumer does not build"; }

version=$("$prefix/bin/kovolink" --version)
for host in "$work/c_host_pkgconfig" "$work/consumer/c_host"; do
  db=$work/erp-$(basename "$host").db
  "$prefix/bin/kovolink" init "sqlite:$db" --regime S --aliqsn 2.56 --aliqpis 0.65 --aliqcofins 3 >/dev/null
  out=$("$host" "sqlite:$db") || fail "$host failed: $out"
  echo "$out"
  [[ $(head -n1 <<<"$out") == "$version" ]] || fail "kovo_version() is not what kovolink --version prints ($version)"
  grep -q '^invoice 1 registered$' <<<"$out" || fail "no invoice registered"
  grep -q 'non-contributor in RJ: 6108$' <<<"$out" || fail "wrong CFOP"

  q() { sqlite3 "$db" "$1"; }
  [[ $(q "SELECT NOTAS_NUMERO || ' ' || NOTAS_DATAEMISSAO || ' ' || NOTAS_HORASAIDA FROM NOTAS WHERE NOTAS_ID = 1") == "5001 03/07/2024 18:00:00" ]] \
    || fail "header not stored with its dates: $(q 'SELECT NOTAS_DATAEMISSAO, NOTAS_HORASAIDA FROM NOTAS')"
  [[ $(q "SELECT COUNT(*) FROM ITENSNOTAS WHERE ITENSNOTAS_IDNOTA = 1 AND ITENSNOTAS_ALIQSN = 2.56 AND ITENSNOTAS_VALORSN > 3") == 1 ]] \
    || fail "item not stored with its Simples Nacional credit"
  [[ $(q "SELECT CONTASNOTAS_DATAVC FROM CONTASNOTAS WHERE CONTASNOTAS_IDNOTA = 1") == 04/06/2024 ]] \
    || fail "instalment not stored"
  [[ $(q "SELECT hex(NOTAS_OBSADICIONAIS) FROM NOTAS") == *C7C34F ]] || fail "UTF-8 text not stored as Windows-1252"
  [[ $(q "SELECT hex(ITENSNOTAS_DESCRICAOPRODUTO) FROM ITENSNOTAS") == 434146C920* ]] || fail "UTF-8 description not stored as Windows-1252"
  [[ $(q "SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS") == 2 ]] || fail "counter not advanced"
done
