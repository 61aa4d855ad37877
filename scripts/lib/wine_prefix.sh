#!/usr/bin/env bash
# wine_prefix.sh boot|end DIR: sets up a fresh Wine prefix in DIR, or stops
# its wineserver and removes it. The checks of the Windows builds share one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
case ${1:-} in
  boot) boot_wine_prefix "$2" ;;
  end) end_wine_prefix "$2" ;;
  *)
    echo "usage: wine_prefix.sh boot|end DIR" >&2
    exit 2
    ;;
esac
