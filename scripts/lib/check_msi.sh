#!/usr/bin/env bash
# check_msi.sh MSI SIMULATOR WORKDIR: checks Kivmod's MSI as a fleet's
# management tool meets it, under Wine (in $WINEPREFIX, or a prefix of its
# own):
# - a silent install (msiexec /i MSI /qn) puts exactly Kivmod.exe, README.txt
#   and LICENSE.txt into Kivmod under the Program Files folder of its width,
#   and registers the product for all users;
# - the installed Kivmod.exe runs, finding the simulated QCWWAN.dll in the
#   folder SIMULATOR through PATH, and asks for an image of the sample store;
# - a later version (the same files packed as VERSION.1) replaces it: one
#   product is left, in the same folder;
# - a silent uninstall (msiexec /x ... /qn) leaves neither files nor product.
# Where this machine cannot run the package's 32-bit programs, it installs and
# removes it all the same, leaves the installed Kivmod.exe unrun, says so and
# exits 77 (skipped).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/lib/wine.sh"
msi=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
simulator=$(cd "$2" && pwd) work=$3
name=$(basename "$msi" .msi)
fail() {
  echo "$name.msi: $*" >&2
  exit 1
}
case $name in
  Kivmod-*-win64) bits=64 folder='Program Files' wine=$KIVMOD_WINE64 ;;
  Kivmod-*-win32) bits=32 folder='Program Files (x86)' wine=$KIVMOD_WINE32 ;;
  *) fail "not a Kivmod MSI" ;;
esac
version=${name#Kivmod-}
version=${version%-win*}
echo "checking $msi"

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
[ -n "$KIVMOD_WINE64" ] || fail "no Wine to install it"
if [ -z "${WINEPREFIX:-}" ]; then
  boot_wine_prefix "$work/wineprefix"
  trap 'end_wine_prefix "$WINEPREFIX"' EXIT
fi
installed=$WINEPREFIX/drive_c/$folder/Kivmod
msiexec() { "$KIVMOD_WINE64" msiexec "$@" /qn; }
# The products Windows Installer has registered for the whole machine, by
# name (a 32-bit one under the registry's 32-bit view).
products() {
  local key
  for key in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
    'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'; do
    "$KIVMOD_WINE64" reg query "$key" /s 2>/dev/null || true
  done | tr -d '\r' | sed -n 's/^ *DisplayName *REG_SZ *\(Kivmod.*\)/\1/p' | sort
}
[ ! -e "$installed" ] || fail "$installed is there before the install"

msiexec /i "$(windows_path "$msi")" || fail "msiexec /i failed with status $?"
contents=$(cd "$installed" 2>/dev/null && find . | sort | tr '\n' ' ') ||
  fail "nothing installed in C:\\$folder\\Kivmod"
[ "$contents" = ". ./Kivmod.exe ./LICENSE.txt ./README.txt " ] ||
  fail "installed $contents in C:\\$folder\\Kivmod"
[ "$(products)" = "Kivmod $version ($bits-bit)" ] ||
  fail "registered products: '$(products)'"

# A later version, from the same files, must take this one's place.
later=$work/Kivmod-$version.1-win$bits.msi
stage=$work/stage/Kivmod
mkdir -p "$stage/bin"
cp "$installed/Kivmod.exe" "$stage/bin/"
cp "$installed/README.txt" "$installed/LICENSE.txt" "$stage/"
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0} "$root/scripts/lib/make_msi.sh" "$stage" "$version.1" \
  "$bits" "$later" >/dev/null
msiexec /i "$(windows_path "$later")" || fail "installing version $version.1 over it failed"
[ "$(products)" = "Kivmod $version.1 ($bits-bit)" ] ||
  fail "after an upgrade, the registered products are '$(products)'"
[ -f "$installed/Kivmod.exe" ] || fail "the upgrade left no Kivmod.exe"
msiexec /x "$(windows_path "$later")" || fail "msiexec /x of version $version.1 failed"
[ -z "$(products)" ] && [ ! -e "$installed" ] || fail "the upgrade's uninstall left something"

# The package itself once more: it runs where it was put, and leaves no trace.
msiexec /i "$(windows_path "$msi")" || fail "msiexec /i failed with status $?"
runs=0
if [ "$bits" = 32 ]; then can_run_32bit_programs || runs=$?; fi
[ "$runs" -ne 2 ] || fail "$why_not"
[ "$runs" -ne 0 ] || (
  cd "$work"
  unset QCWWAN_SIM_STATE
  rm -rf "$WINEPREFIX/drive_c/QCWWAN"
  "$wine" "$simulator/qcwwan-sim.exe" init >/dev/null ||
    fail "qcwwan-sim.exe init failed with status $?"
  # Seen once, and not since: a state that init said it wrote was not there
  # for the next command. Said at once, with what the folder held.
  [ -f qcwwan-sim.state ] ||
    fail "qcwwan-sim.exe init left no qcwwan-sim.state in $work:"$'\n'"$(ls -la)"
  "$wine" "$simulator/qcwwan-sim.exe" sample-store >/dev/null
  status=0
  WINEPATH=$(windows_path "$simulator") "$wine" "C:\\$folder\\Kivmod\\Kivmod.exe" 3 >output ||
    status=$?
  [ "$status" -eq 0 ] && tr -d '\r' <output | grep -qx 'Firmware upgrade initiated from path:' &&
    grep -qFx 'pending=C:\QCWWAN\Store\Packages\3' qcwwan-sim.state ||
    fail "the installed Kivmod.exe 3 left with status $status, having printed"$'\n'"$(cat output)"
) || exit 1
msiexec /x "$(windows_path "$msi")" || fail "msiexec /x failed with status $?"
[ -z "$(products)" ] || fail "still registered after msiexec /x: $(products)"
[ ! -e "$installed" ] || fail "msiexec /x left $(cd "$installed" && find . | tr '\n' ' ')"
if [ "$runs" -ne 0 ]; then
  echo "SKIPPED: $name.msi installed, upgraded and removed, but the installed Kivmod.exe not run: $why_not"
  exit 77
fi
echo "$name.msi: installed, upgraded, run and removed as it should be"
