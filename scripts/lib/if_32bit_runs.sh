#!/usr/bin/env bash
# if_32bit_runs.sh COMMAND...: runs COMMAND when this machine runs 32-bit
# programs; otherwise says why not and exits 77, which CTest reports as a
# skipped test, never as a passed one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/probe_32bit.sh"
if ! can_run_32bit; then
  echo "skipped: $why_not_32bit"
  exit 77
fi
exec "$@"
