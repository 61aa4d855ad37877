#!/usr/bin/env bash
# check_clean_tree.sh SOURCE: fails when the source tree holds a file that a
# build or a tool produced. .gitignore lists such files; builds and archives
# belong in build/ and dist/, and outside those nothing may match it, whether
# committed or lying there. Exits 77 (skipped) when SOURCE is not the top of
# a git checkout.
set -euo pipefail
source=$(cd "$1" && pwd)
command -v git >/dev/null || { echo "SKIPPED: git is not installed"; exit 77; }
top=$(git -C "$source" rev-parse --show-toplevel 2>/dev/null) ||
  { echo "SKIPPED: $source is not a git checkout"; exit 77; }
[ "$top" -ef "$source" ] || { echo "SKIPPED: $source is not the top of a git checkout"; exit 77; }
cd "$source"

# Only the repository's own .gitignore files count, not a developer's
# personal excludes.
found=$({
  git ls-files --cached --ignored --exclude-per-directory=.gitignore
  git ls-files --others --ignored --directory --exclude-per-directory=.gitignore
} | grep -Ev '^(build|dist)/' | sort -u || true)
if [ -n "$found" ]; then
  echo "The source tree holds what a build or a tool left (see .gitignore):"
  echo "$found" | sed 's/^/  /'
  echo "Committed ones: git rm them; the others: delete them, and make the tool write into build/."
  exit 1
fi
echo "clean: nothing in the tree matches .gitignore outside build/ and dist/"
