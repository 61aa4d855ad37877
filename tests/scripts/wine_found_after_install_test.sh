#!/usr/bin/env bash
# The scripts read common.sh before they install Wine. On a bare machine
# Wine's programs are not there when it is read; they must be found once
# install_wine has installed them, or the first run of scripts/demo and
# scripts/test fails where the second succeeds. The install is played by a
# stand-in that puts three programs where Debian puts Wine's.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
# expect NAME VALUE WANTED
expect() {
  if [ "$2" = "$3" ]; then
    echo "ok   $1=$2"
  else
    echo "FAIL $1 is '$2', expected '$3'"
    failed=1
  fi
}

# found_after_install [VARIABLE=VALUE...]: runs the scripts' set-up in a clean
# shell with the given environment, then the install, and prints the three
# paths as the scripts see them afterwards.
found_after_install() {
  env -i PATH=/usr/bin:/bin HOME="$scratch" KIVMOD_BUILD="$scratch/build" \
    WINE_PROGRAMS="$scratch/wine" "$@" bash -c '
      set -euo pipefail
      source "$1/scripts/lib/common.sh"
      source "$1/scripts/lib/wine.sh"
      # Nothing is installed for real: the i386 architecture is taken as
      # known, and installing makes the programs appear.
      dpkg() { echo i386; }
      install_missing() {
        mkdir -p "$WINE_PROGRAMS"
        for program in wine64 wine wineserver; do
          printf "#!/bin/sh\n" >"$WINE_PROGRAMS/$program"
          chmod +x "$WINE_PROGRAMS/$program"
        done
      }
      install_wine
      printf "%s\n" "$KIVMOD_WINE64" "$KIVMOD_WINE32" "$KIVMOD_WINESERVER"
    ' found "$root"
}

rm -rf "$scratch/wine"
mapfile -t found < <(found_after_install)
expect KIVMOD_WINE64 "${found[0]:-}" "$scratch/wine/wine64"
expect KIVMOD_WINE32 "${found[1]:-}" "$scratch/wine/wine"
expect KIVMOD_WINESERVER "${found[2]:-}" "$scratch/wine/wineserver"

# A program the environment names is kept, installed or not.
rm -rf "$scratch/wine"
mapfile -t found < <(found_after_install KIVMOD_WINE64=/opt/own/wine64)
expect KIVMOD_WINE64 "${found[0]:-}" /opt/own/wine64
expect KIVMOD_WINE32 "${found[1]:-}" "$scratch/wine/wine"

exit "$failed"
