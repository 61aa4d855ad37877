#!/usr/bin/env bash
# The README's exit-status table lists every status of Kivmod's own, and
# names every code Kivmod itself ends an abnormal run with: both read from
# the one header that defines them. The example scripts end with no number
# of their own but those the header lists for them (or Kivmod's own), and
# the README names each of those.
# check_statuses.sh HEADER README [SCRIPT...]
set -euo pipefail
header=$1 readme=$2
shift 2
source "$(dirname "$0")/../../scripts/lib/fail.sh"

# X(NAME, value, ...) lines of one list in the header.
values_of() {
  sed -n "/^#define $1(X)/,/^\/\/ clang-format on/p" "$header" |
    sed -n 's/^ *X([A-Z_]*, *\([0-9a-fA-Fx]*\)U,.*/\1/p'
}
own=$(values_of KIVMOD_STATUSES)
abnormal=$(values_of KIVMOD_ABNORMAL_STATUSES)
[ -n "$own" ] && [ -n "$abnormal" ] || fail "no statuses read from $header"
for status in $own; do
  grep -q "^| $status |" "$readme" || fail "README.md's exit-status table has no row for $status"
done
for code in $abnormal; do
  grep -qi "$code" "$readme" || fail "README.md does not name $code"
done
scripts=$(values_of KIVMOD_SCRIPT_STATUSES)
[ -n "$scripts" ] || fail "no statuses of the example scripts read from $header"
for status in $scripts; do
  grep -q "^| \`request: .* | $status\b" "$readme" ||
    fail "README.md's table of the example scripts' lines has no row ending with $status"
done
for script in "$@"; do
  # exit /b 160 (cmd), exit 9009 and $status = 30 (PowerShell): the literal numbers.
  for status in $(grep -oE '(exit( /b)?|\$status =) [0-9]+' "$script" | grep -oE '[0-9]+$' | sort -u); do
    grep -qw "$status" <<<"$own $scripts" ||
      fail "$(basename "$script") ends with $status, which $(basename "$header") does not list"
  done
done
echo "README.md names every status of $(basename "$header"): $(echo $own $abnormal $scripts)"
