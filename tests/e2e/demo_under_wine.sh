#!/usr/bin/env bash
# demo_under_wine.sh BITS LINUX_BUILD WINDOWS_BUILD: the demo's folder used by
# hand with either build. With its env.sh sourced, the Linux qcwwan-sim sets
# up the module and the Linux Kivmod changes it; then the Windows build of
# BITS bits, run under Wine in that folder as the demo leaves it, must find
# the same state (a Linux path in QCWWAN_SIM_STATE) and write the same report
# and listing as the Linux build, also when started from C:; and a request
# and a reset made through the Windows programs must land in that state.
# Skipped (77), saying why, where this machine cannot run the build.
set -euo pipefail
bits=$1
linux=$(cd "$2" && pwd)
windows=$(cd "$3" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/lib/sim_workspace.sh"
source "$root/scripts/lib/wine.sh"
if [ "$bits" = 32 ]; then
  need_32bit_programs "the 32-bit Kivmod.exe in the demo's folder"
  wine=$KIVMOD_WINE32
else
  wine=$KIVMOD_WINE64
fi
[ -n "$wine" ] || { echo "Wine is not installed (scripts/test installs it)"; exit 1; }

work=$(mktemp -d)
demo=$work/demo
trap 'end_wine_prefix "$demo/root"; rm -rf "$work"' EXIT
sim_workspace_in "$demo" "$linux"
sim_workspace_windows "$demo" "$windows" "win$bits"
cd "$demo"
source ./env.sh
out=$work/out err=$work/err

source "$root/scripts/lib/fail.sh"
failing="demo under Wine ($bits-bit):" failure_files="$out $err"

# run PROGRAM ARGS...: runs it into $out and $err, its exit status in $status.
run() {
  status=0
  "$@" >"$out" 2>"$err" || status=$?
}

# under_wine PROGRAM ARGS...: as run, under Wine. Wine may fail on its own
# (a wineserver not reached, a prefix still starting): said, and tried once more.
under_wine() {
  local attempt
  for attempt in 1 2; do
    run "$wine" "$@"
    if [ -s "$out" ] || ! grep -qE "wine client error|wine: could not|wine: failed" "$err"; then
      return 0
    fi
    echo "Wine failed on its own (attempt $attempt): $(cat "$err")"
  done
  fail "Wine failed on its own twice"
}

# The report's firmware line and the whole output, lines sorted (the listing
# comes in the order each build's file search gives).
loaded() { tr -d '\r' <"$out" | grep -A1 "Firmware currently loaded" | tail -1; }
lines() { tr -d '\r' <"$out" | sort; }

expect_quiet() { [ ! -s "$err" ] || fail "$1 wrote to standard error"; }

run qcwwan-sim init
run qcwwan-sim sample-store
run Kivmod 3
run qcwwan-sim reset
[ "$status" -eq 0 ] || fail "the Linux build's set-up failed"
run Kivmod
expect_quiet "the Linux Kivmod"
linux_loaded=$(loaded) linux_lines=$(lines)
[ "$linux_loaded" = "    ID=18 Tech=2 Carr=3 Rgn=2 GPS=0" ] ||
  fail "the Linux build reports '$linux_loaded'"

start_wine_prefix "$bits" || exit 1

# As the demo leaves it, in its folder, and from C:, where a Linux path
# read as a Windows one would name a folder on C:.
for where in "$demo" "$demo/root/drive_c"; do
  (cd "$where" && under_wine "$demo/win$bits/Kivmod.exe") || exit 1
  expect_quiet "Kivmod.exe in $where"
  [ "$(loaded)" = "$linux_loaded" ] || fail "Kivmod.exe in $where reports '$(loaded)'"
  [ "$(lines)" = "$linux_lines" ] || fail "Kivmod.exe in $where does not write what Kivmod does"
done

under_wine "win$bits/qcwwan-sim.exe" show
expect_quiet "qcwwan-sim.exe show"
windows_show=$(tr -d '\r' <"$out")
run qcwwan-sim show
[ "$windows_show" = "$(cat "$out")" ] || fail "qcwwan-sim.exe shows another state: $windows_show"

# Changes through the Windows library and qcwwan-sim.exe land in the same file.
under_wine "win$bits/Kivmod.exe" 2
expect_quiet "Kivmod.exe 2"
[ "$status" -eq 0 ] || fail "Kivmod.exe 2 exited $status"
under_wine "win$bits/qcwwan-sim.exe" reset
expect_quiet "qcwwan-sim.exe reset"
run Kivmod
[ "$(loaded)" = "    ID=12 Tech=1 Carr=1 Rgn=1 GPS=1" ] ||
  fail "after a request and a reset under Wine, the Linux build reports '$(loaded)'"
echo "demo under Wine ($bits-bit): the same state and report as the Linux build"
