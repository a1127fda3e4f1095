#!/usr/bin/env bash
# Runs the compile lines of docs/delphi-host.md (each fenced block after a
# "<!-- run: tests/pascal/docs_compile_lines.sh -->" line) exactly as they
# stand, in a fresh folder with a fresh home, on the installed packages
# kovolink-pascal:amd64 and kovolink-pascal:i386 (scripts/test-package.sh
# installs them side by side). Each line must build the example for its
# width, linked to that width's installed libkovolink_host.so.0; lazbuild
# run by a user (not root) compiles the installed Lazarus package; nothing
# may be written into the installed sources.
#   docs_compile_lines.sh SOURCE_DIR
set -euo pipefail
source=$1
fail() { echo "docs compile lines: $*" >&2; exit 1; }
installed=/usr/share/kovolink/pascal
[[ -f $installed/KovoLink.pas ]] || fail "kovolink-pascal is not installed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/run"

awk -v dir="$work" '
  /^<!-- run: tests\/pascal\/docs_compile_lines.sh -->$/ { want = 1; next }
  want && /^```sh$/ { inside = 1; want = 0; n++; next }
  inside && /^```$/ { inside = 0; next }
  inside { print > (dir "/block" n ".sh") }' "$source/docs/delphi-host.md"
blocks=("$work"/block*.sh)
((${#blocks[@]} == 2)) || fail "expected the x86-64 and the i386 block, found ${#blocks[@]}"

touch "$work/before"
for block in "${blocks[@]}"; do
  (cd "$work/run" && HOME=$work/home bash -euo pipefail "$block") >"$block.log" 2>&1 ||
    { cat "$block" "$block.log" >&2; fail "a documented block failed"; }
done

# A Lazarus user's lazbuild on the installed package: the folder is not
# the user's to write, so the compiled units go to lazbuild's own.
chmod 711 "$work"  # the user reaches its own folder inside
mkdir "$work/lazarus" && chown 65534:65534 "$work/lazarus"
(cd "$work/lazarus" && setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/lazarus" \
   lazbuild --pcp="$work/lazarus/config" "$installed/kovolinkpkg.lpk") >"$work/lazbuild.log" 2>&1 ||
  { cat "$work/lazbuild.log" >&2; fail "lazbuild of the installed package failed for a user"; }
[[ -n $(find "$work/lazarus/config" -name KovoSqlConnection.ppu) ]] ||
  fail "lazbuild left no compiled unit in its own folder"

written=$(find "$installed" -type f \( -newer "$work/before" -o -name '*.ppu' -o -name '*.o' \))
if [[ -n $written ]]; then
  # Those files are this run's: the package's purge would leave them.
  find "$installed" -type f -newer "$work/before" -delete
  fail "the compile wrote into $installed: $written"
fi
for width in x86_64-linux:ELF64:x86_64-linux-gnu i386-linux:ELF32:i386-linux-gnu; do
  IFS=: read -r folder class triplet <<<"$width"
  program=$work/run/$folder/venda
  [[ -x $program ]] || fail "no $folder/venda"
  [[ $(readelf -h "$program" | sed -n 's/^ *Class: *//p') == "$class" ]] || fail "$folder/venda is not $class"
  # /lib is /usr/lib on Debian 12 (merged /usr): the loader may name either.
  loads=$(ldd "$program")
  grep -Eq "libkovolink_host\.so\.0 => (/usr)?/lib/$triplet/libkovolink_host\.so\.0 " <<<"$loads" ||
    { echo "$loads" >&2; fail "$folder/venda does not load /usr/lib/$triplet/libkovolink_host.so.0"; }
done
echo "docs compile lines: the x86-64 and the i386 example built as documented, the Lazarus package by a user, nothing written into $installed"
