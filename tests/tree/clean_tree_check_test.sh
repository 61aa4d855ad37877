#!/usr/bin/env bash
# Checks scripts/lib/check_clean_tree.sh on small repositories that use the
# project's .gitignore: what each tree holds, and the status the check must
# end with (0 clean, 1 not clean, 77 skipped).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/scripts/lib/check_clean_tree.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
# expect STATUS DESCRIPTION SETUP: makes a fresh repository, runs SETUP in it
# and the check on it.
expect() {
  local expected=$1 description=$2 setup=$3
  local repo=$scratch/repo
  rm -rf "$repo"
  mkdir -p "$repo/src"
  cp "$root/.gitignore" "$repo/"
  echo "int main() {}" >"$repo/src/main.cpp"
  (cd "$repo" && git init -q && git add . && eval "$setup")
  local status=0
  "$check" "$repo" >"$scratch/said" 2>&1 || status=$?
  if [ "$status" -eq "$expected" ]; then
    echo "ok   $description"
  else
    echo "FAIL $description: status $status, expected $expected; the check said:"
    sed 's/^/     /' "$scratch/said"
    failed=1
  fi
}

expect 0 "a tree of sources" ":"
expect 0 "builds and archives in build/ and dist/" \
  "mkdir -p build/fuzz-run dist && touch build/fuzz-run/crash-1 build/x.profraw dist/K.zip"
expect 0 "an uncommitted source file" "touch src/new.cpp"
expect 1 "a fuzzer's crash file at the top" "touch crash-c93dde0ed732fd647c4f204216cd3d1268832f46"
expect 1 "a core dump in a subfolder" "touch src/core.4242"
expect 1 "the simulator's state left where it ran" "touch src/qcwwan-sim.state"
expect 1 "a committed leak file" "touch leak-1 && git add -f leak-1"
expect 1 "an in-source configure" "touch CMakeCache.txt && mkdir CMakeFiles && touch CMakeFiles/x"
"$check" "$scratch/repo/src" >/dev/null 2>&1 && status=0 || status=$?
[ "$status" -eq 77 ] && echo "ok   a folder below the top of a checkout is skipped" ||
  { echo "FAIL a folder below the top: status $status"; failed=1; }
mkdir -p "$scratch/plain"
"$check" "$scratch/plain" >/dev/null 2>&1 && status=0 || status=$?
[ "$status" -eq 77 ] && echo "ok   a folder outside any checkout is skipped" ||
  { echo "FAIL a folder outside any checkout: status $status"; failed=1; }
exit $failed
