#!/usr/bin/env bash
# The dbExpress branch of pascal/KovoSqlConnection.pas, which Delphi hosts
# run and nothing here can: Free Pascal compiles it (-dKOVO_DBEXPRESS)
# against the stand-in tests/pascal/dbexpress/SqlExpr.pas, with every
# warning and note an error, with strings as Delphi 2007 has them (AnsiString)
# and as Delphi 2009 and later do (UnicodeString), so that a typo or a type
# error in it fails here. Compiled only: it reaches no database.
#   dbexpress_branch.sh SOURCE_DIR
set -euo pipefail
source=$1
fail() { echo "dbExpress branch: $*" >&2; exit 1; }
fpc=$(command -v ppcx64) || fail "no ppcx64 (Debian: fp-compiler-3.2.2)"
units=/usr/lib/x86_64-linux-gnu/fpc/3.2.2/units/x86_64-linux
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Delphi 2009 and later: the units' own {$MODE DELPHI} followed by
# Free Pascal's switch to UnicodeString strings, on copies of them.
mkdir "$work/unicode"
for unit in KovoLink.pas KovoSqlConnection.pas; do
  sed 's/^{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}$/{$MODE DELPHI}{$MODESWITCH UNICODESTRINGS}/' \
    "$source/pascal/$unit" >"$work/unicode/$unit"
  grep -q UNICODESTRINGS "$work/unicode/$unit" || fail "$unit: no {\$MODE DELPHI} line to extend"
done
cp "$source/pascal/kovolink.inc" "$work/unicode/"
for strings in ansi unicode; do
  units_dir=$source/pascal quiet=()
  # Free Pascal's run-time library keeps AnsiString interfaces (Exception's
  # message among them), which Delphi's do not: its warnings about
  # converting to them say nothing of Delphi.
  [[ $strings == unicode ]] && units_dir=$work/unicode quiet=(-vm4104,4105)
  mkdir "$work/$strings.out"
  "$fpc" -Tlinux -n -dKOVO_DBEXPRESS -vewn -Sew -Sen "${quiet[@]}" -Fu"$units/*" \
    -Fu"$source/tests/pascal/dbexpress" -Fu"$units_dir" -Fi"$units_dir" \
    -FU"$work/$strings.out" "$units_dir/KovoSqlConnection.pas" >"$work/$strings.log" 2>&1 ||
    { cat "$work/$strings.log" >&2; fail "does not compile ($strings strings)"; }
  # What it compiled against must have been the stand-in, not SQLDB.
  grep -q 'SqlExpr' <(strings "$work/$strings.out/KovoSqlConnection.ppu") ||
    fail "not compiled against the stand-in"
done
echo "dbExpress branch: compiles against the stand-in (strings as AnsiString and as UnicodeString)"
