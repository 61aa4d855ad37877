# Wine for the checks of the Windows builds: a private prefix, and whether
# this machine runs 32-bit programs at all. Sourced, not run.
source "$(dirname "${BASH_SOURCE[0]}")/wine_programs.sh"
export WINEDEBUG=-all

# boot_wine_prefix DIR [BITS]: makes DIR a fresh Wine prefix and sets
# WINEPREFIX to it. Returns once Wine has finished setting it up.
boot_wine_prefix() {
  local prefix=$1
  end_wine_prefix "$prefix"
  mkdir -p "$prefix"
  export WINEPREFIX=$prefix
  start_wine_prefix "${2:-32}"
}

# start_wine_prefix [BITS]: sets up the Wine prefix $WINEPREFIX where it
# stands, keeping what the folder holds already (drives laid out by hand), and
# returns once Wine has finished. A prefix for 32-bit programs (BITS 32, the
# default) is set up the way they run here: setting up runs Wine's own
# 32-bit programs, so where the kernel refuses them and they run under qemu
# (scripts/lib/emulate_32bit.sh), so must the set-up, or the prefix lacks its
# 32-bit half (drive_c/windows/syswow64 stays empty) and every 32-bit program
# fails in it ("could not load kernel32.dll"). BITS 64 sets up a prefix for
# 64-bit programs alone, always natively.
start_wine_prefix() {
  local bits=${1:-32} way=()
  [ -n "$KIVMOD_WINE64" ] || { echo "no 64-bit Wine loader (wine64) found" >&2; return 1; }
  if [ "$bits" = 32 ] && [ -z "${KIVMOD_32BIT_EMULATOR:-}" ]; then
    choose_32bit_way
    if [ "$way_32bit" = emulated ]; then way=("$(dirname "${BASH_SOURCE[0]}")/emulate_32bit.sh"); fi
  fi
  # wineboot returns while the set-up still runs in the background: wait for
  # its wineserver to finish and leave, in the same way.
  DISPLAY= "${way[@]}" sh -c '"$1" wineboot -i && { [ -z "$2" ] || "$2" -w; }' boot \
    "$KIVMOD_WINE64" "$KIVMOD_WINESERVER" >"$WINEPREFIX.boot.log" 2>&1 ||
    { cat "$WINEPREFIX.boot.log" >&2; return 1; }
  rm -f "$WINEPREFIX.boot.log"
}

# end_wine_prefix DIR: stops the prefix's wineserver (and so its programs)
# and removes the prefix.
end_wine_prefix() {
  local prefix=$1
  if [ -d "$prefix" ] && [ -n "$KIVMOD_WINESERVER" ]; then
    WINEPREFIX=$prefix "$KIVMOD_WINESERVER" -k 2>/dev/null || true
    WINEPREFIX=$prefix "$KIVMOD_WINESERVER" -w 2>/dev/null || true
  fi
  rm -rf "$prefix"
}

source "$(dirname "${BASH_SOURCE[0]}")/probe_32bit.sh"

# can_run_32bit_programs: whether the 32-bit builds can run under Wine here:
# status 0 when they can; 1 when this machine runs no 32-bit programs, even
# under emulation (if_32bit_runs.sh found so and said why in
# $KIVMOD_32BIT_UNAVAILABLE), and a check then reports itself skipped; 2 when
# the 32-bit Wine loader is missing, which is a failure, since scripts/test
# installs it. Says why in $why_not.
can_run_32bit_programs() {
  why_not=${KIVMOD_32BIT_UNAVAILABLE:-}
  [ -z "$why_not" ] || return 1
  if ! can_run_32bit; then
    why_not=$why_not_32bit
    return 1
  fi
  if [ -z "$KIVMOD_WINE32" ]; then
    why_not="no 32-bit Wine loader installed (wine32:i386; scripts/test installs it)"
    return 2
  fi
}

# need_32bit_programs WHAT: returns when the 32-bit builds can run here;
# otherwise ends the check: skipped (77) where this machine refuses 32-bit
# programs, saying that WHAT did not run, and failed when 32-bit Wine is missing.
need_32bit_programs() {
  local status=0
  can_run_32bit_programs || status=$?
  case $status in
    0) return 0 ;;
    1) echo "SKIPPED: $1: $why_not"; exit 77 ;;
    *) echo "$why_not" >&2; exit 1 ;;
  esac
}

# windows_path PATH: the Z: drive path under which Wine shows a Linux path.
source "$(dirname "${BASH_SOURCE[0]}")/windows_path.sh"

# run_in_cmd WINE FOLDER OUTPUT COMMAND...: runs the cmd COMMANDs under WINE
# in a batch file in FOLDER, as they would run pasted at its prompt (each
# waits for its program, msiexec too), each followed by a line "##status N"
# with its whole status (a Linux exit status would keep 8 bits of it: 1603
# leaves as 67), into OUTPUT, without CRs.
run_in_cmd() {
  local wine=$1 folder=$2 output=$3 command batch
  shift 3
  {
    printf '@echo off\r\n'
    for command in "$@"; do printf '%s\r\necho ##status %%ERRORLEVEL%%\r\n' "$command"; done
  } >"$output.cmd"
  batch=$(windows_path "$output.cmd")
  # cmd leaves with the last command's status: the status lines tell each.
  (cd "$folder" && "$wine" cmd /c "$batch") >"$output.crlf" 2>&1 || true
  tr -d '\r' <"$output.crlf" >"$output"
}

# readme_commands README PROMPT: the README's lines at that cmd prompt
# (an indented "    PROMPT> "), without it.
readme_commands() {
  local line
  while IFS= read -r line; do
    line=${line%$'\r'}
    if [[ $line == "    $2> "* ]]; then printf '%s\n' "${line#"    $2> "}"; fi
  done <"$1"
}
