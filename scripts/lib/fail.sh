# Sourced by the checks: `fail SENTENCE...` ends a check. It says on standard
# error what went wrong, after $failing (what is checked, such as
# "Kivmod-0.3-win32:"), shows each file of $failure_files (a run's output and
# errors, without their CRs) and exits with status 1.
fail() {
  echo "${failing:+$failing }$*" >&2
  local file
  for file in ${failure_files:-}; do
    echo "--- $(basename "$file")" >&2
    tr -d '\r' <"$file" >&2 || true
  done
  exit 1
}
