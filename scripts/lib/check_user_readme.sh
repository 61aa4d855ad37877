#!/usr/bin/env bash
# check_user_readme.sh README NAME: checks the user's README of the download
# NAME (Kivmod-0.3-win32, Kivmod-0.3-linux-x86_64) as its reader meets it:
# - made for this download: its own folder name and version wherever a file
#   of the release is named, no placeholder left, nothing of the source
#   tree's part, no developer's command;
# - Windows: README.txt is plain text for Notepad: UTF-8 begun by its byte
#   order mark, Windows line ends, the
#   heading underlined, no Markdown marks (fences, tables of bars, **,
#   backticks, # headings, HTML comments), nothing about building, Wine, Z:
#   paths, ls, Linux or CONTRIBUTING.md, and no two blank lines in a row;
# - Linux: README.md, Markdown, without Windows' commands.
set -euo pipefail
readme=$1 name=$2
source "$(dirname "${BASH_SOURCE[0]}")/fail.sh"
failing="$name: its README"
version=${name#Kivmod-}
version=${version%%-*}
# Without Windows' CRs, and without the byte order mark that begins a
# Windows README.
text=$(tr -d '\r' <"$readme" | sed '1s/^\xef\xbb\xbf//')
# found PATTERN: the lines of the README that match PATTERN.
found() { grep -nE "$1" <<<"$text" || true; }

[ -z "$(found '\{(version|release|bits|other_bits|file_version)\}')" ] ||
  fail $'keeps a placeholder:\n'"$(found '\{(version|release|bits|other_bits|file_version)\}')"
others=$(grep -oE 'Kivmod-[0-9][0-9.]*[0-9]-' <<<"$text" | sort -u | grep -vFx "Kivmod-$version-" || true)
[ -z "$others" ] || fail "names another version: $others"
[ -z "$(found 'scripts/|cmake|ctest|apt-get|git clone|From the source')" ] ||
  fail $'gives developer commands:\n'"$(found 'scripts/|cmake|ctest|apt-get|git clone|From the source')"

case $name in
  *-win32 | *-win64)
    bits=${name##*-win}
    if LC_ALL=C grep -qv $'\r$' "$readme"; then fail "has a line without the CR of Windows line ends"; fi
    # UTF-8, begun by the byte order mark, by which every Notepad reads it as such.
    [ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
      fail "does not begin with the UTF-8 byte order mark"
    iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1 || fail "is not UTF-8 throughout"
    [ "$(head -2 <<<"$text")" = $'Kivmod\n======' ] ||
      fail "does not begin with its title, underlined"
    marks='```|~~~|^ *\||\|[ :]*---|\*\*|`|^#+ |<!--|\]\('
    [ -z "$(found "$marks")" ] || fail $'keeps Markdown marks:\n'"$(found "$marks")"
    foreign='CONTRIBUTING|[Ww]ine|Z:\\|(^|[^A-Za-z])ls([^A-Za-z]|$)|Linux|LD_LIBRARY_PATH|\$PWD|bin/Kivmod|^ *(export|source) |^ *\$ '
    [ -z "$(found "$foreign")" ] ||
      fail $'speaks of building or another platform:\n'"$(found "$foreign")"
    if awk 'NR > 1 && $0 == "" && previous == "" { found = 1 }
        { previous = $0 } END { exit !found }' <<<"$text"; then
      fail "has two blank lines in a row"
    fi
    [ -n "$(head -1 "$readme" | tr -d '\r')" ] && [ -n "$(tail -1 "$readme" | tr -d '\r')" ] ||
      fail "begins or ends with a blank line"
    # Its own folder, its own MSI, its own width.
    for line in "    C:\\Downloads> cd $name" "    C:\\Downloads> msiexec /i $name.msi /qn"; do
      grep -qF -- "$line" <<<"$text" || fail "lacks the line '$line'"
    done
    grep -qF "Kivmod $version ($bits-bit)" <<<"$text" ||
      fail "does not name its uninstall entry, Kivmod $version ($bits-bit)"
    ;;
  *)
    [ "$(head -1 "$readme")" = "# Kivmod" ] || fail "is not Kivmod's"
    other=$(found '%[A-Z]+%|^ *set |bin\\Kivmod|C:\\[^ ]*> ')
    [ -z "$other" ] || fail $'gives Windows\' commands:\n'"$other"
    grep -qFx "    cd $name" <<<"$text" || fail "lacks the line '    cd $name'"
    ;;
esac
echo "$name: its README is made for it"
