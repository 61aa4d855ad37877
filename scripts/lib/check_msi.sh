#!/usr/bin/env bash
# check_msi.sh MSI RELEASE WORKDIR: checks Kivmod's MSI as a fleet's
# management tool meets it, under Wine (in $WINEPREFIX, or a prefix of its
# own). RELEASE is the unpacked zip of the same build, whose README.txt gives
# the msiexec lines to run and whose simulator/ the installed Kivmod.exe runs
# against.
# - the package: Kivmod.exe versioned in the File table, Kivmod's icon as
#   ARPPRODUCTICON, the upgrade code the README gives;
# - a silent install with a log, the README's line run in cmd beside the MSI,
#   puts exactly Kivmod.exe, README.txt, LICENSE.txt, the zip's example
#   scripts (in examples) and its document schema (in schema) into Kivmod under the Program Files folder of its
#   width, writes the log, and registers the product for all users with the
#   uninstall entry's fields a deployment tool reads;
# - another MSI of the same version (other files) leaves the installed one
#   as it is; Windows Installer refuses it with 1638, Wine's msiexec lets it
#   do nothing and says 0;
# - the installed Kivmod.exe runs, finding the simulated QCWWAN.dll through
#   PATH, and asks for an image of the sample store; so does the installed
#   request-firmware.cmd, which finds the installed Kivmod.exe by itself;
# - a later version (the same files packed as VERSION.1) replaces it: one
#   product is left, in the same folder, and this MSI is then refused (1603);
# - the README's silent uninstall leaves neither files nor product.
# Where this machine cannot run the package's 32-bit programs, it installs and
# removes it all the same, leaves the installed Kivmod.exe unrun, says so and
# exits 77 (skipped).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/lib/wine.sh"
msi=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
release=$(cd "$2" && pwd) work=$3
simulator=$release/simulator readme=$release/README.txt
name=$(basename "$msi" .msi)
source "$(dirname "${BASH_SOURCE[0]}")/fail.sh"
failing="$name.msi:"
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
# in_cmd COMMAND: runs the cmd COMMAND beside the MSI and prints its whole status.
in_cmd() {
  run_in_cmd "$KIVMOD_WINE64" "$(dirname "$msi")" "$work/command.out" "$1"
  sed -n 's/^##status //p' "$work/command.out"
}
# msiexec ARGUMENT...: the status of msiexec ARGUMENT... /qn.
msiexec() { in_cmd "msiexec $* /qn"; }
# readme_msiexec PATTERN: runs the README's first line "msiexec PATTERN" (an
# extended regular expression) in cmd beside the MSI, and prints its status.
readme_msiexec() {
  local line
  line=$(readme_commands "$readme" 'C:\Downloads' | grep -E "^msiexec $1" | head -1 || true)
  [ -n "$line" ] || fail "its README has no line msiexec $1"
  in_cmd "$line"
}
# uninstall_entry FIELD: the value of FIELD in the product's uninstall entry,
# under the registry view of its width.
uninstall_entry() {
  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
  if [ "$bits" = 32 ]; then key='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'; fi
  "$KIVMOD_WINE64" reg query "$key\\$product_code" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}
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

# What a deployment tool reads of the package.
# table NAME [MSI], property NAME [MSI]: of this package unless another is named.
table() { msiinfo export "${2:-$msi}" "$1" | tr -d '\r' | tail -n +4; }
file_version=$(echo "$version.0.0.0" | cut -d. -f1-4)
[ "$(table File | awk -F'\t' '$1 == "KivmodExe" { print $5 "/" $6 }')" = "$file_version/1033" ] ||
  fail "Kivmod.exe is not versioned $file_version in the File table: $(table File | head -1)"
[ -z "$(table MsiFileHash | awk -F'\t' '$1 == "KivmodExe"')" ] ||
  fail "Kivmod.exe, versioned, still has a hash"
property() { table Property "${2:-$msi}" | awk -F'\t' -v name="$1" '$1 == name { print $2 }'; }
[ "$(property ARPPRODUCTICON)" = kivmod.ico ] || fail "ARPPRODUCTICON is '$(property ARPPRODUCTICON)'"
[ "$(table CustomAction | awk -F'\t' '$3 == "ARPINSTALLLOCATION" { print $2 "/" $4 }')" = \
  '51/[INSTALLDIR]' ] || fail "ARPINSTALLLOCATION is not set to the folder at once"
upgrade_code=$(property UpgradeCode)
grep -qF "$upgrade_code" "$readme" ||
  fail "its README does not give its upgrade code $upgrade_code"
product_code=$(property ProductCode)

log=$(tr -d '\r' <"$readme" | grep -oE '/l\*v C:\\[^ ]+' | head -1 | cut -d' ' -f2)
[ -n "$log" ] || fail "its README does not say how to log an install"
# Wine's C: drive, with the folders' names in any case.
log_file() {
  local path=${log#C:\\}
  find "$WINEPREFIX/drive_c" -ipath "$WINEPREFIX/drive_c/${path//\\//}" 2>/dev/null
}
[ -z "$(log_file)" ] || rm -f "$(log_file)"
status=$(readme_msiexec '/i .*/l\*v')
[ "$status" = 0 ] || fail "the README's msiexec /i ... /l*v ... failed with status $status"
[ -s "$(log_file)" ] || fail "msiexec /l*v wrote no log at $log"
contents=$(cd "$installed" 2>/dev/null && find . | LC_ALL=C sort | tr '\n' ' ') ||
  fail "nothing installed in C:\\$folder\\Kivmod"
[ "$contents" = ". ./Kivmod.exe ./LICENSE.txt ./README.txt ./examples ./examples/request-firmware.cmd ./examples/request-firmware.ps1 ./schema ./schema/kivmod-document.schema.json " ] ||
  fail "installed $contents in C:\\$folder\\Kivmod"
cmp -s "$installed/schema/kivmod-document.schema.json" "$release/schema/kivmod-document.schema.json" ||
  fail "the installed schema\\kivmod-document.schema.json is not the zip's"
for script in request-firmware.cmd request-firmware.ps1; do
  cmp -s "$installed/examples/$script" "$release/examples/$script" ||
    fail "the installed examples\\$script is not the zip's"
done
[ "$(products)" = "Kivmod $version ($bits-bit)" ] ||
  fail "registered products: '$(products)'"
# The uninstall entry, as a deployment tool reads it. Windows sets its
# DisplayIcon from ARPPRODUCTICON; Wine registers the same icon as the
# product's ProductIcon, and keeps it in the Installer folder.
for field in "DisplayName=Kivmod $version ($bits-bit)" "DisplayVersion=$version" \
  "Publisher=The Kivmod authors" "InstallLocation=C:\\$folder\\Kivmod\\"; do
  value=$(uninstall_entry "${field%%=*}")
  [ "$value" = "${field#*=}" ] || fail "the uninstall entry's ${field%%=*} is '$value', not '${field#*=}'"
done
cmp -s "$WINEPREFIX/drive_c/windows/Installer/$product_code/kivmod.ico" "$root/resources/kivmod.ico" ||
  fail "Kivmod's icon is not kept as the product's icon"

# repack VERSION MSI [README_LINE]: an MSI of VERSION from the installed
# files, staged beside it, with README_LINE added to their README when given.
repack() {
  local stage
  stage=$(dirname "$2")/stage/Kivmod
  mkdir -p "$stage/bin" "$stage/examples" "$stage/schema"
  cp "$installed/Kivmod.exe" "$stage/bin/"
  cp "$installed/schema/kivmod-document.schema.json" "$stage/schema/"
  cp "$installed/examples/request-firmware.cmd" "$installed/examples/request-firmware.ps1" \
    "$stage/examples/"
  cp "$installed/LICENSE.txt" "$stage/"
  { cat "$installed/README.txt"; [ -z "${3:-}" ] || printf '%s\r\n' "$3"; } >"$stage/README.txt"
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0} "$root/scripts/lib/make_msi.sh" "$stage" "$1" "$bits" \
    "$2" >/dev/null
}

# Another MSI of the same version, from other files, is no upgrade.
same=$work/same-version/Kivmod-$version-win$bits.msi
repack "$version" "$same" 'Packed again.'
[ "$(property ProductCode "$same")" = "$product_code" ] &&
  [ "$(msiinfo suminfo "$same" | grep Revision)" != "$(msiinfo suminfo "$msi" | grep Revision)" ] ||
  fail "an MSI of the same version from other files is not the same product as another package"
status=$(msiexec /i "$(windows_path "$same")")
[ "$status" = 1638 ] || [ "$status" = 0 ] ||
  fail "installing another MSI of the installed version ended with $status"
cmp -s "$installed/README.txt" "$readme" && [ "$(products)" = "Kivmod $version ($bits-bit)" ] ||
  fail "another MSI of the installed version changed the install"
echo "another MSI of the installed version: left the install as it was, status $status"

# A later version, from the same files, must take this one's place.
later=$work/Kivmod-$version.1-win$bits.msi
repack "$version.1" "$later"
status=$(msiexec /i "$(windows_path "$later")")
[ "$status" = 0 ] || fail "installing version $version.1 over it ended with $status"
[ "$(products)" = "Kivmod $version.1 ($bits-bit)" ] ||
  fail "after an upgrade, the registered products are '$(products)'"
[ -f "$installed/Kivmod.exe" ] || fail "the upgrade left no Kivmod.exe"
status=$(msiexec /i "$(windows_path "$msi")")
[ "$status" = 1603 ] && [ "$(products)" = "Kivmod $version.1 ($bits-bit)" ] ||
  fail "the older version over the later one ended with $status, leaving '$(products)'"
status=$(msiexec /x "$(windows_path "$later")")
[ "$status" = 0 ] || fail "msiexec /x of version $version.1 ended with $status"
[ -z "$(products)" ] && [ ! -e "$installed" ] || fail "the upgrade's uninstall left something"

# The package itself once more, with the README's line: it runs where it was
# put, and leaves no trace.
status=$(readme_msiexec '/i [^ ]+ /qn$')
[ "$status" = 0 ] || fail "the README's msiexec /i ... /qn failed with status $status"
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
  # The installed example script, as a deployment job runs it: image 3 is the
  # pending one by now, which the library accepts again (27).
  # cmd /c drops the first and the last quote of its command line when the
  # quoted part holds a special character such as the "(" of "(x86)", so
  # the whole command is quoted once more.
  script="C:\\$folder\\Kivmod\\examples\\request-firmware.cmd"
  run_script() {
    run_in_cmd "$wine" "$work" "$work/script.out" "set PATH=$(windows_path "$simulator");%PATH%" \
      "cmd /c \"\"$script\" 3\""
  }
  run_script
  # Under load Wine's cmd now and then fails to find a program that is there
  # (its own find or cmd too), saying "Can't recognize": tried once more, out
  # loud; a program truly missing is missing again.
  if grep -q "Can't recognize '" script.out; then
    echo "Wine's cmd failed to find a program, trying once more: $(cat script.out)" >&2
    run_script
  fi
  printf '%s\n' '##status 0' 'loaded: ID=5 Tech=1 Carr=0 Rgn=0 GPS=1' \
    "request: initiated; the image loads at the module's next reset" '##status 0' >script.expected
  diff script.expected script.out >/dev/null ||
    fail "the installed $script 3 gave"$'\n'"$(cat script.out)"$'\n'"instead of"$'\n'"$(cat script.expected)"
) || exit 1
status=$(readme_msiexec '/x ')
[ "$status" = 0 ] || fail "the README's msiexec /x ... failed with status $status"
[ -z "$(products)" ] || fail "still registered after msiexec /x: $(products)"
[ ! -e "$installed" ] || fail "msiexec /x left $(cd "$installed" && find . | tr '\n' ' ')"
if [ "$runs" -ne 0 ]; then
  echo "SKIPPED: $name.msi installed, upgraded and removed, but the installed Kivmod.exe not run: $why_not"
  exit 77
fi
echo "$name.msi: installed, upgraded, run and removed as it should be"
