# Sourced by scripts/demo, scripts/memcheck, scripts/stress and bench/run:
# a folder holding Kivmod with the simulated QCWWAN.dll beside it, the
# simulator's companion, C: and D: drives and the simulator's state.

# sim_workspace_in DIR BUILD: makes DIR such a folder from the Linux build
# BUILD: DIR/bin holds Kivmod, QCWWAN.dll and qcwwan-sim, DIR/root the drives,
# DIR/qcwwan-sim.state the state (not yet written), and DIR/env.sh the
# settings that make them work by name in a shell: `source DIR/env.sh`. It
# also puts Wine's loaders on PATH (Debian keeps them out of it) and makes
# DIR/root the Wine prefix, so that a Windows build run under Wine
# (sim_workspace_windows) sees the same C: and, through Wine's Z: drive, the
# same state file.
sim_workspace_in() {
  local dir=$1 build=$2
  mkdir -p "$dir/bin" "$dir/root/drive_c" "$dir/root/drive_d"
  cp "$build/bin/Kivmod" "$build/simulator/QCWWAN.dll" "$build/simulator/qcwwan-sim" "$dir/bin/"
  dir=$(cd "$dir" && pwd)
  cat >"$dir/env.sh" <<ENV
# Kivmod and the simulated module in $dir: source this file in a shell to
# use them by name.
export PATH="$dir/bin:\$PATH"              # Kivmod, with QCWWAN.dll beside it, and qcwwan-sim
export KIVMOD_DRIVE_ROOT="$dir/root"       # C:\\ is $dir/root/drive_c
export QCWWAN_SIM_STATE="$dir/qcwwan-sim.state"   # also for qcwwan-sim.exe and QCWWAN.dll under Wine
export PATH="\$PATH:${WINE_PROGRAMS:-/usr/lib/wine}"   # wine64, wine (32-bit), wineserver
export WINEPREFIX="$dir/root" WINEDEBUG=-all   # Kivmod.exe under Wine sees the same C:
ENV
}

# sim_workspace_windows DIR WINDOWS_BUILD FOLDER: puts the Windows build's
# Kivmod.exe, with its simulated QCWWAN.dll beside it, and qcwwan-sim.exe in
# DIR/FOLDER, to be run under Wine in DIR with the settings of DIR/env.sh.
sim_workspace_windows() {
  local dir=$1 build=$2 folder=$3
  mkdir -p "$dir/$folder"
  cp "$build/bin/Kivmod.exe" "$build/simulator/QCWWAN.dll" "$build/simulator/qcwwan-sim.exe" \
    "$dir/$folder/"
}

# sim_workspace BUILD: makes a scratch workspace ($work, removed on exit),
# takes on its settings, sets $sim to the simulator's companion and starts a
# module at its defaults.
sim_workspace() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  sim_workspace_in "$work" "$1"
  source "$work/env.sh"
  sim=$work/bin/qcwwan-sim
  "$sim" init
}

# store_of_entries COUNT: makes the store D:\storeCOUNT whose Packages folder
# ($packages) holds COUNT subfolders, and gives it to the module.
store_of_entries() {
  local count=$1
  packages=$work/root/drive_d/store$count/Packages
  mkdir -p "$packages"
  (cd "$packages" && seq 1 "$count" | xargs mkdir)
  "$sim" set store "D:\\store$count"
}
