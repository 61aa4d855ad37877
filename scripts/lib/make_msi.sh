#!/usr/bin/env bash
# make_msi.sh STAGE VERSION BITS OUTPUT: builds Kivmod's MSI for Windows of
# BITS (32 or 64) bits with wixl, from STAGE, a Windows build installed with
# its component Kivmod (bin/Kivmod.exe, README.txt, LICENSE.txt, the
# example scripts in examples/ and the --json document's schema in schema/). Its icon is resources/kivmod.ico,
# Kivmod.exe's own.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
stage=$(cd "$1" && pwd) version=$2 bits=$3 output=$4

# A GUID that only TEXT decides (the layout of a name-based one).
guid_of() {
  local hash
  hash=$(printf '%s' "$1" | sha1sum | tr a-f A-F)
  echo "${hash:0:8}-${hash:8:4}-5${hash:13:3}-A${hash:17:3}-${hash:20:12}"
}

# Fixed for good, one set per width: they tie each version to the last.
case $bits in
  32)
    arch=x86 template=Intel win64=no folder=ProgramFilesFolder
    upgrade=BEFEB8AA-C8E6-49B2-897C-D62762E8F14E
    exe=8796F568-0E5D-4A14-AA43-28ED60ECE9D6
    readme=60A30C57-8070-4F85-967C-614D4BA96468
    licence=9EB85CBE-8F91-4212-B891-30B71C19FAD0
    cmd_example=66B6DE0B-2E11-409A-9270-5FBF41CA6E09
    powershell_example=62EAB00E-4865-4E9C-ACE6-FFD1CBB2356A
    schema=94FE7122-7123-43FA-8208-5FF1DF691E8D
    ;;
  64)
    arch=x64 template=x64 win64=yes folder=ProgramFiles64Folder
    upgrade=6A94446D-FA4B-4442-A389-70CA74710BFF
    exe=532D3E62-647E-4A5C-B57D-6E51A04ED737
    readme=5D20ACF9-A1DE-41AE-8B03-64BB075A4E1A
    licence=2B320B43-FB43-4CA2-9CFB-40848DDD8D64
    cmd_example=4E957F4B-6700-4106-A784-ECEC0245C078
    powershell_example=ADD97500-716F-470C-A88C-A999517F2AF2
    schema=C6587E0A-50C4-4FC1-AF09-04EAAAC6FE4F
    ;;
  *) echo "make_msi.sh: BITS is 32 or 64, not $bits" >&2; exit 1 ;;
esac
# A new version is a new product (which MajorUpgrade replaces the old one
# with); a package with other files is a new package.
product=$(guid_of "Kivmod $version win$bits")
contents=$(cd "$stage" && sha256sum bin/Kivmod.exe README.txt LICENSE.txt \
  examples/request-firmware.cmd examples/request-firmware.ps1 schema/kivmod-document.schema.json)
package=$(guid_of "Kivmod $version win$bits $contents")

# wixl looks for the files relative to the source it is given: a copy beside
# the staged folder.
wxs=$(dirname "$stage")/kivmod.wxs
cp "$root/packaging/kivmod.wxs" "$wxs"
cp "$root/resources/kivmod.ico" "$(dirname "$stage")/kivmod.ico"
# wixl stamps the package with the time it runs and a random package code:
# it runs at $SOURCE_DATE_EPOCH, with the clock stopped, and msibuild then
# gives the package code.
epoch=${SOURCE_DATE_EPOCH:?make_msi.sh: SOURCE_DATE_EPOCH is not set}
at=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
rm -f "$output"
TZ=UTC faketime -f "$at" wixl --arch "$arch" -o "$output" \
  -D Version="$version" -D Bits="$bits" -D Win64="$win64" \
  -D ProgramFilesFolder="$folder" -D UpgradeCode="$upgrade" -D ProductCode="$product" \
  -D PackageCode="$package" -D ExeComponent="$exe" -D ReadmeComponent="$readme" \
  -D LicenceComponent="$licence" -D CmdExampleComponent="$cmd_example" \
  -D PowerShellExampleComponent="$powershell_example" -D SchemaComponent="$schema" -D Stage="$(basename "$stage")" "$wxs"
rm -f "$wxs" "$(dirname "$stage")/kivmod.ico"
# Two things wixl does not do: Kivmod.exe is versioned in the File table, as
# its version resource says (MAJOR.MINOR.PATCH.0), so that Windows Installer
# compares versions rather than hashes and deployment tools see it (a
# versioned file carries no hash); and the action that sets
# ARPINSTALLLOCATION runs at once (type 51), since wixl marks it deferred,
# where it could set no property.
file_version=$(echo "$version.0.0.0" | cut -d. -f1-4)
TZ=UTC faketime -f "$at" msibuild "$output" \
  -q "UPDATE \`File\` SET \`Version\` = '$file_version', \`Language\` = '1033' WHERE \`File\` = 'KivmodExe'" \
  -q "DELETE FROM \`MsiFileHash\` WHERE \`File_\` = 'KivmodExe'" \
  -q "UPDATE \`CustomAction\` SET \`Type\` = 51 WHERE \`Action\` = 'SetInstallLocation'" \
  -s "Kivmod $version ($bits-bit)" "The Kivmod authors" "$template;1033" "{$package}"
