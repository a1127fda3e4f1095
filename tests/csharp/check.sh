#!/usr/bin/env bash
# The C# declarations (examples/csharp/Kovolink.cs) and example host, with
# Mono against libkovolink.so, so that they cannot drift from kovolink.h:
#   1. every argument struct's fields, offsets, kinds and size as the C
#      compiler lays them out (layout.c) and as Mono does (Layout.cs);
#   2. every function of the header declared, and nothing else (kovo_open_host
#      and kovo_error_report_silent, which C# has no use for, aside);
#   3. the example host registers a sale on a real SQLite database, every
#      value landing as sent (the texts in Windows-1252), and a sale that
#      fails is reported through the C# hook and rolled back whole.
#   check.sh LIBRARY_DIR TOOL
#     LIBRARY_DIR holds libkovolink.so, built without sanitizers (Mono is
#     not an instrumented program); TOOL is the kovolink tool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
library_dir=$(realpath "${1:?usage: check.sh LIBRARY_DIR TOOL}")
tool=$(realpath "${2:?usage: check.sh LIBRARY_DIR TOOL}")
examples=$root/examples/csharp

work=$(mktemp -d "${TMPDIR:-/tmp}/kovo-csharp-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mcs -nologo -warnaserror -out:"$work/Layout.exe" "$here/Layout.cs" "$examples/Kovolink.cs"
mcs -nologo -warnaserror -out:"$work/ExemploHost.exe" "$examples/ExemploHost.cs" "$examples/Kovolink.cs"
cc -std=c11 -Wall -Wextra -Werror -I"$root/include" "$here/layout.c" -o "$work/layout"
export LD_LIBRARY_PATH=$library_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}

echo "== the argument structs: C and C# lay them out alike"
"$work/layout" >"$work/layout.c.txt"
mono "$work/Layout.exe" layout >"$work/layout.cs.txt"
diff "$work/layout.c.txt" "$work/layout.cs.txt" || fail "the C# structs differ from kovolink.h (diff above)"
echo "$(grep -vc ' size ' "$work/layout.c.txt") fields in $(grep -c ' size ' "$work/layout.c.txt") structs"

echo "== the functions: every one of kovolink.h declared"
sed -n 's/^KOVO_API .*KOVO_CALL \(kovo_[a-z0-9_]*\)(.*/\1/p' "$root/include/kovolink.h" |
  grep -vxE 'kovo_open_host|kovo_error_report_silent' | LC_ALL=C sort >"$work/functions.h.txt"
mono "$work/Layout.exe" functions >"$work/functions.cs.txt"
diff "$work/functions.h.txt" "$work/functions.cs.txt" ||
  fail "the C# functions differ from kovolink.h's (diff above: < header only, > C# only)"
echo "$(wc -l <"$work/functions.cs.txt") functions"

echo "== the example host on a real database"
db=$work/erp.db
"$tool" init "sqlite:$db" --regime S --aliqsn 2.5 >/dev/null
mono "$work/ExemploHost.exe" "sqlite:$db" "$work/trace.jsonl" >"$work/run.out" 2>"$work/run.err" ||
  { cat "$work/run.out" "$work/run.err" >&2; fail "the example host failed"; }
# Its trace: every statement, the four inserts among them.
inserts=$(grep -c '^{"op":"execute","sql":"INSERT INTO \(NOTAS\|ITENSNOTAS\|CONTASNOTAS\|CUPOM_NFE\)' \
          "$work/trace.jsonl" || true)
[[ $inserts == 4 && $(grep -vc '^{"op":"\(open\|execute\|call\)","' "$work/trace.jsonl") == 0 ]] ||
  fail "the example host's trace lacks its statements: $(head -c 300 "$work/trace.jsonl")"
cat "$work/run.out"
expected_cfop=$("$tool" cfop --tipoempresa S --sittrib 102 --uforigem SP --ufdestino RJ --naocontribuinte S)
[[ $(cat "$work/run.out") == "invoice 1 registered"$'\n'"CFOP $expected_cfop" ]] ||
  fail "the example host printed something else (the tool's CFOP: $expected_cfop)"
# "— AÇÃO" and "Café" in Windows-1252; dates as day counts; every struct's
# first and last field.
rows=$(sqlite3 "$db" "
  SELECT NOTAS_ID, NOTAS_NUMERO, NOTAS_MODELO, hex(substr(NOTAS_OBSADICIONAIS, -8)), NOTAS_TOTALNOTA FROM NOTAS;
  SELECT ITENSNOTAS_IDNOTA, ITENSNOTAS_UM, hex(ITENSNOTAS_DESCRICAOPRODUTO), ITENSNOTAS_VALORTOT, ITENSNOTAS_SITTRIB FROM ITENSNOTAS;
  SELECT CONTASNOTAS_IDNOTA, CONTASNOTAS_PARCELA, CONTASNOTAS_DATAVC, CONTASNOTAS_VALOR FROM CONTASNOTAS;
  SELECT CUPOM_NFE_IDNOTA, CUPOM_NFE_COO, CUPOM_NFE_IDIMPRESSORA FROM CUPOM_NFE;")
expected_rows="1|5101|55|2320972041C7C34F|120.5
1|UN|436166E920746F727261646F203530302067|120.5|102
1|1|04/06/2024|120.5
1|4321|2"
if [[ $rows != "$expected_rows" ]]; then
  printf 'stored:\n%s\nexpected:\n%s\n' "$rows" "$expected_rows" >&2
  fail "the example's sale is not stored as sent"
fi

echo "== a sale that fails: reported through the C# hook, rolled back whole"
sqlite3 "$db" "CREATE TRIGGER refuse_instalments BEFORE INSERT ON CONTASNOTAS
               BEGIN SELECT RAISE(ABORT, 'parcela recusada: vencimento invalido'); END;"
if mono "$work/ExemploHost.exe" "sqlite:$db" >"$work/fail.out" 2>"$work/fail.err"; then
  fail "the failing sale reported success"
fi
cat "$work/fail.err"
grep -qx -- "--- Erro ---" "$work/fail.err" || fail "the report did not reach the C# hook"
grep -qx "ExemploHost: the sale was rolled back: parcela recusada: vencimento invalido" "$work/fail.err" ||
  fail "the message did not reach the host as sent"
[[ $(sqlite3 "$db" "SELECT COUNT(*) FROM NOTAS; SELECT COUNT(*) FROM ITENSNOTAS; SELECT parametros_ultimoidnota FROM PARAMETROS;") == $'1\n1\n2' ]] ||
  fail "the failed sale left rows or advanced the counter"

if ((failures)); then
  echo "C# declarations and example: $failures check(s) failed" >&2
  exit 1
fi
echo "C# declarations and example host: as kovolink.h says, under $(mono --version | head -1 | cut -d' ' -f1-5)"
