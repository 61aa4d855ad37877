#!/usr/bin/env bash
# check_package.sh ARCHIVE WORKDIR: unpacks a release archive into WORKDIR and
# checks it as a user meets it:
# - one top-level folder named as the archive, holding exactly the tool, the
#   user's README and the licence, and the simulator folder;
# - the README made for this download (scripts/lib/check_user_readme.sh:
#   its own name and version; on Windows plain text for Notepad) and the
#   repository's licence;
# - Windows programs built for the archive's machine;
# - the MSI beside a Windows archive, if any (scripts/lib/check_msi.sh);
# - the packed Kivmod, run against the packed simulator set up by the packed
#   qcwwan-sim (the Windows ones under Wine, in $WINEPREFIX or a prefix of its
#   own), asks for an image of the sample store and prints exactly what it
#   should;
# - Windows: the README's walkthrough with the simulator, its lines pasted as
#   written into cmd in the folder the archive was unpacked in, and its way
#   to tell a QCWWAN.dll of the other width, against Wine's own DLL of that
#   width.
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
source "$root/scripts/lib/fail.sh"
failing="$name:"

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
    files+=" examples/request-firmware.cmd examples/request-firmware.ps1"
    files+=" schema/kivmod-document.schema.json"
    readme=$top/README.txt licence=$top/LICENSE.txt schema=$top/schema/kivmod-document.schema.json
    ;;
  *)
    files="bin/Kivmod share/doc/Kivmod/LICENSE share/doc/Kivmod/README.md simulator/QCWWAN.dll"
    files+=" simulator/qcwwan-sim share/Kivmod/kivmod-document.schema.json"
    readme=$top/share/doc/Kivmod/README.md licence=$top/share/doc/Kivmod/LICENSE
    schema=$top/share/Kivmod/kivmod-document.schema.json
    ;;
esac
expected=$(for file in $files; do echo "$name/$file"; done | sort)
contents=$(cd "$unpacked" && find . ! -type d | sed 's|^\./||' | sort)
[ "$contents" = "$expected" ] ||
  fail $'holds\n'"$contents"$'\ninstead of\n'"$expected"

# cmd and PowerShell read the example scripts with Windows line ends.
for script in "$top"/examples/*; do
  if LC_ALL=C grep -qv $'\r$' "$script"; then fail "a line of ${script#"$unpacked"/} ends without CR"; fi
done

# The README and the licence, as the platform's users read them.
"$root/scripts/lib/check_user_readme.sh" "$readme" "$name"
case $name in
  *-win32 | *-win64)
    if LC_ALL=C grep -qv $'\r$' "$licence"; then
      fail "a line of its licence lacks the CR of Windows line ends"
    fi
    tr -d '\r' <"$licence" | cmp -s - "$root/LICENSE" || fail "its licence is not the repository's"
    ;;
  *)
    cmp -s "$licence" "$root/LICENSE" || fail "its licence is not the repository's"
    ;;
esac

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
      "$root/scripts/lib/check_msi.sh" "$msi" "$top" "$work/msi" || status=$?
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
# What it must print, as the end-to-end cases expect it too, with the
# release's version.
version=${name#Kivmod-}
version=${version%%-*}
sed "s/{version}/$version/" "$root/tests/e2e/sample_store_request.txt" >expected
# split_run FILE: FILE.head (to the store's line), FILE.entries (sorted) and
# FILE.tail (from the blank line after the entries).
split_run() {
  awk -v run="$1" 'part == 0 { print > (run ".head"); if (/^Firmware subfolders at /) part = 1; next }
    part == 1 && $0 == "" { part = 2 }
    part == 1 { print > (run ".entries"); next }
    { print > (run ".tail") }' "$1"
  touch "$1.entries"
  LC_ALL=C sort -o "$1.entries" "$1.entries"
}
split_run expected
split_run text
for part in head entries tail; do
  cmp -s "expected.$part" "text.$part" ||
    fail "Kivmod 3 printed"$'\n'"$(cat text)"$'\n'"(its $part differs)"
done
grep -qFx 'pending=C:\QCWWAN\Store\Packages\3' qcwwan-sim.state ||
  fail "the packed simulator has no image 3 pending"

# The schema it ships is the source's, and takes the document its Kivmod
# writes (whatever status the listing's last image leaves).
cmp -s "$schema" "$root/schema/kivmod-document.schema.json" ||
  fail "its document schema is not the source's"
kivmod --json >document.json || true
"$root/scripts/lib/validate_json_documents.py" --closed "$schema" document.json >validation ||
  fail $'its schema does not take its Kivmod\'s document:\n'"$(cat validation document.json)"

case $name in
  *-win32 | *-win64) ;;
  *)
    echo "$name: contents and a run against the packed simulator are as they should be"
    exit 0
    ;;
esac

# The walkthrough with the simulator, from its cd into the unpacked folder.
mapfile -t walkthrough < <(
  readme_commands "$readme" 'C:\Downloads' | grep -Fx "cd $name"
  readme_commands "$readme" "C:\\Downloads\\$name" | grep -vF 'Kivmod-width.txt'
)
[ "${#walkthrough[@]}" -ge 5 ] && [ "${walkthrough[0]}" = "cd $name" ] ||
  fail $'its README has no walkthrough starting with cd '"$name"$':\n'"$(printf '%s\n' "${walkthrough[@]}")"
rm -rf "$WINEPREFIX/drive_c/QCWWAN" "$top/qcwwan-sim.state"
run_in_cmd "$wine" "$unpacked" walkthrough "${walkthrough[@]}"
statuses=$(sed -n 's/^##status //p' walkthrough)
[ "$(wc -l <<<"$statuses")" -eq "${#walkthrough[@]}" ] ||
  fail $'the walkthrough did not run to its end:\n'"$(cat walkthrough)"
number=0
while read -r status; do
  command=${walkthrough[$number]}
  number=$((number + 1))
  # Kivmod with no argument leaves with the status of the last image it
  # looked at, which the sample store's last entry decides.
  if [ "$command" = 'bin\Kivmod' ]; then
    [ "$status" -ne 999 ] && [ "$status" -ne 9009 ] || fail "'$command' left with status $status"
  elif [ "$status" -ne 0 ]; then
    fail "the walkthrough's '$command' left with status $status:"$'\n'"$(cat walkthrough)"
  fi
done <<<"$statuses"
# What the last command, Kivmod after the reset, printed.
last=$(awk '/^##status/ { last = block; block = ""; next } { block = block $0 "\n" }
  END { printf "%s", last }' walkthrough)
loaded=$(grep -A1 -Fx 'Firmware currently loaded in WWAN module' <<<"$last" || true)
grep -qFx '    ID=18 Tech=2 Carr=3 Rgn=2 GPS=0' <<<"$loaded" ||
  fail $'after the walkthrough, Kivmod does not report image 3 loaded:\n'"$(cat walkthrough)"
echo "$name: the README's walkthrough runs as written"

# The README's way to tell a QCWWAN.dll of the other width, run in the
# unpacked folder as its prompt says: find finds nothing (status 1) with a
# library of this Kivmod's width (the simulator's), and the line naming the
# width to take (status 0) with one of the other width (Wine's own
# version.dll, first on PATH), where Kivmod leaves with 999.
mapfile -t width_check < <(readme_commands "$readme" "C:\\Downloads\\$name" | grep -F 'Kivmod-width.txt')
[ "${#width_check[@]}" -eq 2 ] && [[ ${width_check[1]} == find* ]] ||
  fail $'its README has no two lines that find the library\'s width:\n'"$(printf '%s\n' "${width_check[@]}")"
bits=${name##*-win}
other_bits=$((96 - bits))
other=$work/run/other-width
mkdir -p "$other"
# (A prefix booted where 32-bit programs cannot run has an empty syswow64:
# Wine's own 32-bit DLLs are the same.)
case $other_bits in
  32) foreign=$(ls "$WINEPREFIX/drive_c/windows/syswow64/version.dll" \
    /usr/lib*/wine/i386-windows/version.dll /usr/lib*/*/wine/i386-windows/version.dll 2>/dev/null |
    head -1 || true) ;;
  64) foreign=$WINEPREFIX/drive_c/windows/system32/version.dll ;;
esac
[ -f "$foreign" ] || fail "no $other_bits-bit Windows DLL of Wine's to stand for the other width"
cp "$foreign" "$other/QCWWAN.dll"
run_in_cmd "$wine" "$top" width "set PATH=$(windows_path "$top/simulator");%PATH%" "${width_check[@]}" \
  "set PATH=$(windows_path "$other");%PATH%" "${width_check[@]}"
expected="Kivmod: $(windows_path "$other")\\QCWWAN.dll is a $other_bits-bit Windows library and this"
expected+=" Kivmod.exe is $bits-bit: use the $other_bits-bit Kivmod.exe"
printf '%s\n' "##status 0" "##status any" "##status 1" "##status 0" "##status 999" "$expected" \
  "##status 0" >width.expected
sed -i '2s/^##status [0-9]*$/##status any/' width
diff width.expected width >/dev/null ||
  fail $'its way to tell the library\'s width gave\n'"$(cat width)"$'\ninstead of\n'"$(cat width.expected)"
echo "$name: the README's way to tell a library's width works as written"

