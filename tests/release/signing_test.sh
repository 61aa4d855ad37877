#!/usr/bin/env bash
# signing_test.sh SCRATCH WINDOWS_BUILD...: packs each Windows build (both
# widths) twice, once signed with a throwaway self-signed certificate made
# here with openssl, as scripts/package does with KIVMOD_SIGN_CERT and
# KIVMOD_SIGN_KEY, and as CONTRIBUTING.md tells. The signed Kivmod.exe,
# qcwwan-sim.exe and MSI must verify against that certificate; the unsigned
# ones carry no signature; and the signed programs without their signatures
# are the unsigned ones byte for byte, which is how anyone checks a signed
# release against a build of their own.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$1
shift
builds=()
for build in "$@"; do builds+=("$(cd "$build" && pwd)"); done
[ ${#builds[@]} -gt 0 ] || { echo "usage: signing_test.sh SCRATCH WINDOWS_BUILD..." >&2; exit 2; }
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
source "$root/scripts/lib/fail.sh"

openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=Kivmod test signer" -days 2 \
  -keyout key.pem -out cert.pem 2>openssl.log || { cat openssl.log; exit 1; }
export SOURCE_DATE_EPOCH=1700000000
for build in "${builds[@]}"; do
  rm -rf unsigned-work unsigned signed-work signed
  env -u KIVMOD_SIGN_CERT -u KIVMOD_SIGN_KEY -u KIVMOD_SIGN_TIMESTAMP_URL \
    "$root/scripts/lib/pack_release.sh" "$build" unsigned-work unsigned
  KIVMOD_SIGN_CERT=$scratch/cert.pem KIVMOD_SIGN_KEY=$scratch/key.pem \
    "$root/scripts/lib/pack_release.sh" "$build" signed-work signed

  name=$(basename signed/*.msi .msi)
  for kind in signed unsigned; do
    unzip -q "$kind/$name.zip" -d "$kind/unpacked"
  done
  for file in "$name/bin/Kivmod.exe" "$name/simulator/qcwwan-sim.exe" "$name.msi"; do
    signed=signed/unpacked/$file unsigned=unsigned/unpacked/$file
    if [ "$file" = "$name.msi" ]; then signed=signed/$file unsigned=unsigned/$file; fi
    osslsigncode verify -CAfile cert.pem -in "$signed" >verify.log 2>&1 ||
      fail "$file: the signature does not verify:"$'\n'"$(cat verify.log)"
    grep -q "Signature verification: ok" verify.log || fail "$file: $(cat verify.log)"
    if osslsigncode verify -CAfile cert.pem -in "$unsigned" >/dev/null 2>&1; then
      fail "$file: the unsigned release carries a signature"
    fi
    if [ "$file" != "$name.msi" ]; then
      osslsigncode remove-signature -in "$signed" -out bare >/dev/null
      cmp -s bare "$unsigned" ||
        fail "$file: without its signature, not the unsigned program ($(stat -c %s bare) bytes," \
          "unsigned $(stat -c %s "$unsigned"))"
      rm -f bare
    fi
    echo "signed and verified: $file"
  done
done
