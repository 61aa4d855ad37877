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

# The values of one X-macro list of the header: every X( line, each value
# an integer literal however written (42, 42U, 0x2A). A line whose value
# cannot be read fails the check rather than drop out of it.
values_of() {
  local lines values
  lines=$(sed -n "/^#define $1(X)/,/^\/\/ clang-format on/p" "$header" | grep -c '^ *X(' || true)
  values=$(sed -n "/^#define $1(X)/,/^\/\/ clang-format on/p" "$header" |
    sed -n 's/^ *X([A-Z_0-9]*, *\(0[xX][0-9a-fA-F]\+\|[0-9]\+\)[uU]\?, .*/\1/p')
  [ "$(grep -c . <<<"$values")" -eq "$lines" ] ||
    fail "$1 in $header has $lines entries, of which only these values could be read: $values"
  for value in $values; do
    case $value in
    0[xX]*) echo "$value" ;;
    *) echo "$((10#$value))" ;;
    esac
  done
}
own=$(values_of KIVMOD_STATUSES)
abnormal=$(values_of KIVMOD_ABNORMAL_STATUSES)
[ -n "$own" ] && [ -n "$abnormal" ] || fail "no statuses read from $header"
# The rows of the table under "## Exit status", and no other table's: each
# status of the header once, and no number the header lacks.
table=$(sed -n '/^## Exit status$/,/^## /p' "$readme" | sed -n 's/^| \([0-9]\+\) |.*/\1/p')
[ "$(sort -n <<<"$table" | tr '\n' ' ')" = "$(sort -n <<<"$own" | tr '\n' ' ')" ] ||
  fail "README.md's exit-status table lists $(echo $table), where $(basename "$header") defines $(echo $own)"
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
