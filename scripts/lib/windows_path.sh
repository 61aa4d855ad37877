#!/usr/bin/env bash
# windows_path.sh PATH: prints the Z: drive path under which Wine shows a
# Linux path. The one place that knows it: wine.sh sources it for the
# scripts, and the end-to-end cases run it.

# windows_path PATH: the path of PATH, which must lie in a folder that exists.
windows_path() {
  local path
  path=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  echo "Z:${path//\//\\}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  windows_path "$1"
fi
