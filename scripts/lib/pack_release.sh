#!/usr/bin/env bash
# pack_release.sh BUILD WORK DEST: packs the build BUILD as a release into
# DEST: its archive (Kivmod-VERSION-SYSTEM.zip for Windows, .tar.gz for Linux)
# and, for Windows, its MSI (Kivmod-VERSION-winBITS.msi). WORK is a scratch
# folder, where the release is installed first.
#
# The same build always gives the same bytes: every entry's time is
# $SOURCE_DATE_EPOCH (by default, the time of the last commit), entries come
# in name order, modes are 755 for folders and programs and 644 for the rest,
# and owners are 0. With KIVMOD_SIGN_CERT and KIVMOD_SIGN_KEY (PEM files),
# Kivmod.exe and qcwwan-sim.exe are signed with Authenticode before packing,
# and the MSI once made; KIVMOD_SIGN_TIMESTAMP_URL adds an RFC 3161 time
# stamp from that server. A signature holds the time of signing, so signed
# releases differ; without their signatures (osslsigncode remove-signature)
# the programs are those of the unsigned release.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "$1" && pwd) work=$2 dest=$3
mkdir -p "$work" "$dest"
work=$(cd "$work" && pwd) dest=$(cd "$dest" && pwd)

release_name='' release_version=''
source "$build/release.env"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
    { echo "pack_release.sh: not a git checkout: set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

stage=$work/$release_name
rm -rf "$stage"
for component in Kivmod Simulator; do
  cmake --install "$build" --prefix "$stage" --component "$component" --strip >/dev/null
done

signing=
if [ -n "${KIVMOD_SIGN_CERT:-}${KIVMOD_SIGN_KEY:-}" ]; then
  [ -n "${KIVMOD_SIGN_CERT:-}" ] && [ -n "${KIVMOD_SIGN_KEY:-}" ] ||
    { echo "pack_release.sh: set both KIVMOD_SIGN_CERT and KIVMOD_SIGN_KEY, or neither" >&2; exit 1; }
  signing=yes
fi
# sign FILE: signs a Windows program or MSI in place.
sign() {
  local timestamp=()
  if [ -n "${KIVMOD_SIGN_TIMESTAMP_URL:-}" ]; then timestamp=(-ts "$KIVMOD_SIGN_TIMESTAMP_URL"); fi
  rm -f "$1.signed"
  osslsigncode sign -certs "$KIVMOD_SIGN_CERT" -key "$KIVMOD_SIGN_KEY" -h sha256 -n Kivmod \
    "${timestamp[@]}" -in "$1" -out "$1.signed" >/dev/null
  mv "$1.signed" "$1"
}
if [ -n "$signing" ]; then
  for program in "$stage/bin/Kivmod.exe" "$stage/simulator/qcwwan-sim.exe"; do
    if [ -f "$program" ]; then sign "$program"; fi  # a Linux build has none
  done
fi

# Modes and times as every clone, umask and clock would give them.
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -perm -u+x -exec chmod 755 {} +
find "$stage" -type f ! -perm -u+x -exec chmod 644 {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

case $release_name in
  *-win32 | *-win64)
    rm -f "$dest/$release_name.zip"
    # -X: no owners nor extra times; -D: no folder entries. Zip keeps local
    # time, hence UTC.
    (cd "$work" && find "$release_name" -type f | LC_ALL=C sort |
      TZ=UTC zip -q -X -D -9 "$dest/$release_name.zip" -@)
    bits=${release_name##*-win}
    "$root/scripts/lib/make_msi.sh" "$stage" "$release_version" "$bits" "$dest/$release_name.msi"
    if [ -n "$signing" ]; then sign "$dest/$release_name.msi"; fi
    ;;
  *)
    (cd "$work" && LC_ALL=C tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 \
      --group=0 --numeric-owner -cf - "$release_name") | gzip -9 -n >"$dest/$release_name.tar.gz"
    ;;
esac
