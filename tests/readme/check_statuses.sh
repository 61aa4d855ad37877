#!/usr/bin/env bash
# The README's exit-status table lists every status of Kivmod's own, and
# names every code Kivmod itself ends an abnormal run with: both read from
# the one header that defines them.
# check_statuses.sh HEADER README
set -euo pipefail
header=$1 readme=$2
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
echo "README.md names every status of $(basename "$header"): $(echo $own $abnormal)"
