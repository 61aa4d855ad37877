#!/usr/bin/env bash
# check_exports.sh OBJDUMP BUILD: every simulated QCWWAN.dll of a 32-bit
# Windows build, __stdcall and cdecl alike, exports the sixteen entry points
# under their plain names (no _name or name@8), as the vendor's library does;
# the variants without SendSMS lack just that one.
set -euo pipefail
objdump=$1 build=$2
all="DeleteSMS GetFirmwareIDA GetFirmwareInfo GetImageInfoA GetImageStoreA GetSMS GetSMSList
GetServingNetwork GetServingNetworkCapabilities GetSignalStrength QCWWANConnect QCWWANDisconnect
QCWWANGetConnectedDeviceID SendSMS SetNetworkPreference UpgradeFirmwareA"
status=0
for folder in simulator simulator-cdecl simulator-without-sendsms simulator-cdecl-without-sendsms; do
  expected=$(tr -s ' \n' '\n\n' <<<"$all" | sort)
  [[ $folder == *without-sendsms ]] && expected=$(grep -vx SendSMS <<<"$expected")
  exported=$("$objdump" -p "$build/$folder/QCWWAN.dll" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
  if [ "$exported" != "$expected" ]; then
    echo "$folder/QCWWAN.dll exports, against what it should:"
    diff <(echo "$expected") <(echo "$exported") || true
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "exports: the sixteen plain names in all four 32-bit libraries"
exit "$status"
