# shellcheck shell=bash
# Sourced by the DLL builders: the architectures asked for on their
# command line, in `arches` (both when none is named); an unknown one ends
# the script with status 2.
arches=("$@")
((${#arches[@]})) || arches=(i686 x86_64)
for arch in "${arches[@]}"; do
  case $arch in
    i686|x86_64) ;;
    *) echo "$(basename "$0"): unknown architecture '$arch' (i686 or x86_64)" >&2; exit 2 ;;
  esac
done
