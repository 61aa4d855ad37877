#!/usr/bin/env bash
# check_package.sh ARCHIVE WORKDIR: unpacks a release archive into WORKDIR and
# checks it as a user meets it:
# - one top-level folder named as the archive, holding exactly the tool, the
#   user's README and the licence, and the simulator folder;
# - the README for the archive's platform (Windows line ends and no shell
#   commands of Linux in the Windows ones, no cmd ones in the Linux one, no
#   developer's command in any) and the repository's licence;
# - Windows programs built for the archive's machine;
# - the MSI beside a Windows archive, if any (scripts/lib/check_msi.sh);
# - the packed Kivmod, run against the packed simulator set up by the packed
#   qcwwan-sim (the Windows ones under Wine, in $WINEPREFIX or a prefix of its
#   own), asks for an image of the sample store and prints exactly what it
#   should.
# Exits 77 (skipped) after the checks of the contents (and the MSI's install)
# when this machine cannot run the archive's 32-bit programs.
#   check_package.sh --from-build BUILD WORKDIR: packs BUILD first, as
#   scripts/package does (scripts/lib/pack_release.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/lib/wine.sh"

if [ "${1:-}" = --from-build ]; then
  build=$2 work=$3
  rm -rf "$work"
  mkdir -p "$work/dist"
  "$root/scripts/lib/pack_release.sh" "$build" "$work/pack" "$work/dist"
  archive=$(find "$work/dist" -maxdepth 1 \( -name 'Kivmod-*.zip' -o -name 'Kivmod-*.tar.gz' \))
  [ -n "$archive" ] || { echo "pack_release.sh made no archive" >&2; exit 1; }
else
  archive=$1 work=$2
fi
archive=$(cd "$(dirname "$archive")" && pwd)/$(basename "$archive")
mkdir -p "$work"
work=$(cd "$work" && pwd)
echo "checking $archive"

name=$(basename "$archive")
case $name in
  Kivmod-*-win32.zip | Kivmod-*-win64.zip) name=${name%.zip} ;;
  Kivmod-*.tar.gz) name=${name%.tar.gz} ;;
  *) echo "not a Kivmod release archive: $name" >&2; exit 1 ;;
esac
fail() {
  echo "$name: $*" >&2
  exit 1
}

unpacked=$work/unpacked
rm -rf "$unpacked" "$work/run"
mkdir -p "$unpacked" "$work/run"
case $archive in
  *.zip) unzip -q "$archive" -d "$unpacked" ;;
  *) tar -xzf "$archive" -C "$unpacked" ;;
esac
top=$unpacked/$name

# Contents: exactly these files, under the one top-level folder.
case $name in
  *-win32 | *-win64)
    files="LICENSE.txt README.txt bin/Kivmod.exe simulator/QCWWAN.dll simulator/qcwwan-sim.exe"
    readme=$top/README.txt licence=$top/LICENSE.txt
    ;;
  *)
    files="bin/Kivmod share/doc/Kivmod/LICENSE share/doc/Kivmod/README.md simulator/QCWWAN.dll"
    files+=" simulator/qcwwan-sim"
    readme=$top/share/doc/Kivmod/README.md licence=$top/share/doc/Kivmod/LICENSE
    ;;
esac
expected=$(for file in $files; do echo "$name/$file"; done | sort)
contents=$(cd "$unpacked" && find . ! -type d | sed 's|^\./||' | sort)
[ "$contents" = "$expected" ] ||
  fail $'holds\n'"$contents"$'\ninstead of\n'"$expected"

# The README and the licence, as the platform's users read them.
[ "$(head -1 "$readme" | tr -d '\r')" = "# Kivmod" ] || fail "its README is not Kivmod's"
developer=$(grep -nE 'scripts/|cmake|ctest|apt-get|git clone' "$readme" || true)
[ -z "$developer" ] || fail $'its README gives developer commands:\n'"$developer"
case $name in
  *-win32 | *-win64)
    if LC_ALL=C grep -qv $'\r$' "$readme" "$licence"; then
      fail "a line of its README or licence lacks the CR of Windows line ends"
    fi
    other=$(grep -nE '^ *(export|source) |LD_LIBRARY_PATH|\$PWD|bin/Kivmod|^ *\$ ' "$readme" || true)
    tr -d '\r' <"$licence" | cmp -s - "$root/LICENSE" || fail "its licence is not the repository's"
    ;;
  *)
    other=$(grep -nE '%[A-Z]+%|^ *set |bin\\Kivmod|C:\\[^ ]*> ' "$readme" || true)
    cmp -s "$licence" "$root/LICENSE" || fail "its licence is not the repository's"
    ;;
esac
[ -z "$other" ] || fail $'its README gives another platform\'s commands:\n'"$other"

# The programs, and how to run them.
case $name in
  *-win32 | *-win64)
    machine=pei-x86-64 wine=$KIVMOD_WINE64
    if [[ $name == *-win32 ]]; then machine=pei-i386 wine=$KIVMOD_WINE32; fi
    for program in bin/Kivmod.exe simulator/QCWWAN.dll simulator/qcwwan-sim.exe; do
      format=$(x86_64-w64-mingw32-objdump -f "$top/$program" | sed -n 's/.*file format //p')
      [ "$format" = "$machine" ] || fail "$program is $format, not $machine"
    done
    [ -n "$KIVMOD_WINE64" ] || fail "no Wine to run the packed programs"
    if [ -z "${WINEPREFIX:-}" ]; then
      boot_wine_prefix "$work/wineprefix"
      trap 'end_wine_prefix "$WINEPREFIX"' EXIT
    fi
    msi=$(dirname "$archive")/$name.msi
    if [ -f "$msi" ]; then
      status=0
      "$root/scripts/lib/check_msi.sh" "$msi" "$top/simulator" "$work/msi" || status=$?
      [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
    fi
    if [ "$machine" = pei-i386 ]; then
      need_32bit_programs "contents checked, but not the packed programs run"
    fi
    [ -n "$wine" ] || fail "no Wine to run the packed programs"
    # The store is the simulator's default, C:\QCWWAN\Store, in the prefix.
    rm -rf "$WINEPREFIX/drive_c/QCWWAN"
    simulator_folder=$(windows_path "$top/simulator")
    # The packed QCWWAN.dll is found through PATH, as the README tells users.
    kivmod() { WINEPATH=$simulator_folder "$wine" "$top/bin/Kivmod.exe" "$@"; }
    sim() { "$wine" "$top/simulator/qcwwan-sim.exe" "$@"; }
    ;;
  *)
    [ -x "$top/bin/Kivmod" ] && [ -x "$top/simulator/qcwwan-sim" ] || fail "programs not executable"
    mkdir -p "$work/run/root/drive_c"
    export KIVMOD_DRIVE_ROOT=$work/run/root
    kivmod() { LD_LIBRARY_PATH=$top/simulator "$top/bin/Kivmod" "$@"; }
    sim() { "$top/simulator/qcwwan-sim" "$@"; }
    ;;
esac

# The simulator keeps its state in qcwwan-sim.state in the working folder.
unset QCWWAN_SIM_STATE
cd "$work/run"
sim init >/dev/null || fail "qcwwan-sim init failed"
sim sample-store >/dev/null || fail "qcwwan-sim sample-store failed"
status=0
kivmod 3 >output || status=$?
[ "$status" -eq 0 ] || fail "Kivmod 3 left with status $status"$'\n'"$(cat output)"

# Every line ends in CR CR LF; the sample store's entries come in the order the
# file system gives them.
if LC_ALL=C grep -qv $'\r\r$' output; then fail "a line does not end in CR CR LF"; fi
sed 's/\r\r$//' output >text
printf '%s\n' "Firmware Manager for Qualcomm Modules" "Version 0.3, Date 2009-02-23" "" \
  "Firmware currently loaded in WWAN module" "    ID=5 Tech=1 Carr=0 Rgn=0 GPS=1" "" \
  "Firmware subfolders at C:\\QCWWAN\\Store" >expected.head
printf '%s\n' " 1  ID=5 Tech=1 Carr=0 Rgn=0 GPS=1" " 2  ID=12 Tech=1 Carr=1 Rgn=1 GPS=1" \
  " 3  ID=18 Tech=2 Carr=3 Rgn=2 GPS=0" " 4  no valid firmware files in this subfolder" \
  "readme.txt  no valid firmware files in this subfolder" | LC_ALL=C sort >expected.entries
printf '%s\n' "" "Firmware upgrade initiated from path:" "C:\\QCWWAN\\Store\\Packages\\3" \
  "Firmware will be loaded at next device reset." "" \
  "Please ensure not to remove this firmware files" \
  "since the device will not operate afterwards." >expected.tail
head -n 7 text >got.head
tail -n 7 text >got.tail
sed '1,7d' text | head -n -7 | LC_ALL=C sort >got.entries
for part in head entries tail; do
  cmp -s "expected.$part" "got.$part" ||
    fail "Kivmod 3 printed"$'\n'"$(cat text)"$'\n'"(its $part differs)"
done
grep -qFx 'pending=C:\QCWWAN\Store\Packages\3' qcwwan-sim.state ||
  fail "the packed simulator has no image 3 pending"
echo "$name: contents and a run against the packed simulator are as they should be"
