#!/usr/bin/env bash
# Checks the Win64 kovolink.dll from its headers: a 64-bit image, the export
# table of the 32-bit DLL (ordinal base 1, the same names at the same
# ordinals, the C interface by name, nothing else), and imports of Windows
# system DLLs only.
#   check_dll64.sh path/to/kovolink.dll
set -euo pipefail
dll=${1:?usage: check_dll64.sh kovolink.dll}
headers=$(x86_64-w64-mingw32-objdump -p "$dll")
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

grep -q 'file format pei-x86-64' <<<"$headers" || fail "not a 64-bit image"
grep -q '^Ordinal Base[[:space:]]*1$' <<<"$headers" || fail "ordinal base is not 1"
declare -A ordinal
while read -r index name; do
  ordinal[$name]=$((index + 1))
done < <(awk '/\[Ordinal\/Name Pointer\] Table/ {t = 1; next}
              t && /^\t\[/ {gsub(/[][]/, " "); print $1, $2; next}
              t {t = 0}' <<<"$headers" | sort -u)
# The order of the .def file, which both widths share.
mapfile -t expected < <(awk '$2 ~ /^@[0-9]+$/ {print $1}' \
  "$(dirname "$0")/../../src/interface/host/kovolink.def")
((${#expected[@]} >= 16)) || fail "the .def file lists only ${#expected[@]} exports"
for i in "${!expected[@]}"; do
  [[ ${ordinal[${expected[$i]}]:-} == $((i + 1)) ]] ||
    fail "${expected[$i]} has ordinal '${ordinal[${expected[$i]}]:-none}', expected $((i + 1))"
done
# And every other name the .def file exports (the C interface), by name.
mapfile -t named < <(awk '/^EXPORTS/ {e = 1; next} e && $1 ~ /^kovo_/ && $2 !~ /^@/ {print $1}' \
  "$(dirname "$0")/../../src/interface/host/kovolink.def")
for name in "${named[@]}"; do
  [[ -n ${ordinal[$name]:-} ]] || fail "$name is not exported"
done
((${#ordinal[@]} == ${#expected[@]} + ${#named[@]})) || fail "${#ordinal[@]} exports: ${!ordinal[*]}"

imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers" | sort -u | tr '\n' ' ')
for name in $imports; do
  case ${name,,} in
    kernel32.dll | msvcrt.dll | user32.dll | ws2_32.dll) ;;
    *) fail "imports $name, which Windows does not ship" ;;
  esac
done
((failures == 0)) || exit 1
echo "$dll: 64-bit, exports and ordinals as the 32-bit DLL's, imports: $imports"
