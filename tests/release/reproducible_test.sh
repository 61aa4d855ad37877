#!/usr/bin/env bash
# reproducible_test.sh SCRATCH: packs the current commit twice, as two people
# would who checked it out apart: clones in folders of different names, at
# different times (one after the other, in different time zones), with
# different umasks. Both must write byte-identical archives, MSIs and
# SHA256SUMS. What is packed is the commit: changes not yet committed are not. Only the Linux and 64-bit Windows builds are packed, which
# between them make every kind of file a release holds, and the packed
# files are compared rather than run (the package_* tests run them).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$1
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
trap 'rm -rf "$scratch"' EXIT

commit=$(git -C "$root" rev-parse HEAD 2>/dev/null) ||
  { echo "SKIPPED: $root is not a git checkout, and a release is packed from a commit"; exit 77; }
echo "packing commit $commit twice"
# pack FOLDER UMASK TZ: a clone of the commit in FOLDER, packed there.
pack() {
  git clone -q --no-checkout "$root" "$1"
  git -C "$1" checkout -q "$commit"
  (
    cd "$1"
    umask "$2"
    env -u KIVMOD_BUILD -u KIVMOD_DIST -u KIVMOD_SIGN_CERT -u KIVMOD_SIGN_KEY \
      -u SOURCE_DATE_EPOCH TZ="$3" KIVMOD_PACKAGE_BUILDS="linux win64" KIVMOD_PACKAGE_CHECK=0 \
      scripts/package >"$scratch/$(basename "$1").log" 2>&1
  ) || { cat "$scratch/$(basename "$1").log"; exit 1; }
}
pack "$scratch/first" 022 UTC
pack "$scratch/the second one" 077 Pacific/Auckland

first=$scratch/first/dist second="$scratch/the second one/dist"
[ "$(ls "$first")" = "$(ls "$second")" ] ||
  { echo "the two made different files:"; ls "$first" "$second"; exit 1; }
differ=0
for file in "$first"/*; do
  name=$(basename "$file")
  if cmp -s "$file" "$second/$name"; then
    echo "identical: $name"
  else
    echo "DIFFERENT: $name"
    differ=1
  fi
done
(cd "$first" && sha256sum -c --quiet SHA256SUMS) || { echo "SHA256SUMS does not check"; exit 1; }
exit "$differ"
