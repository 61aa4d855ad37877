#!/usr/bin/env bash
# check_resources.sh WINDOWS_BUILD: checks the Windows resources of the
# build's Kivmod.exe as Windows sees them. Under Wine (in $WINEPREFIX, or a
# prefix of its own), the build's kivmod_resource_check reads the version
# through GetFileVersionInfoA and finds the manifest; before that, objdump
# checks that Kivmod.exe imports nothing but KERNEL32 and msvcrt (so it needs
# no DLL beside it). Exits 77 (skipped) after the objdump check when this
# machine cannot run the build's 32-bit programs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
build=$(cd "$1" && pwd)
exe=$build/bin/Kivmod.exe
checker=$build/tests/kivmod_resource_check.exe
for file in "$exe" "$checker"; do
  [ -f "$file" ] || { echo "missing: $file" >&2; exit 1; }
done

format=$(x86_64-w64-mingw32-objdump -f "$exe" | sed -n 's/.*file format \(.*\)/\1/p')
case $format in
  pei-x86-64) wine=$KIVMOD_WINE64 ;;
  pei-i386) wine=$KIVMOD_WINE32 ;;
  *) echo "Kivmod.exe: unexpected file format '$format'" >&2; exit 1 ;;
esac
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
echo "Kivmod.exe ($format) imports: $imports"
if [ "$imports" != "KERNEL32.dll msvcrt.dll " ]; then
  echo "Kivmod.exe must import only KERNEL32.dll and msvcrt.dll" >&2
  exit 1
fi

if [ "$format" = pei-i386 ]; then need_32bit_programs "the version check under Wine"; fi
if [ -z "${WINEPREFIX:-}" ]; then
  boot_wine_prefix "$build/tests/resource-check-prefix"
  trap 'end_wine_prefix "$WINEPREFIX"' EXIT
fi
"$wine" "$checker" "$(windows_path "$exe")"
