#!/usr/bin/env bash
# wine_prefix.sh boot DIR [BITS] | end DIR: sets up a fresh Wine prefix in
# DIR for programs of BITS bits (32, the default, takes both widths), or stops
# its wineserver and removes it. The one way the scripts and the tests make
# their prefixes (boot_wine_prefix in wine.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
case ${1:-} in
  boot) boot_wine_prefix "$2" "${3:-32}" ;;
  end) end_wine_prefix "$2" ;;
  *)
    echo "usage: wine_prefix.sh boot DIR [32|64] | end DIR" >&2
    exit 2
    ;;
esac
