# Sourced by bench/listing and scripts/memcheck: a scratch folder holding
# Kivmod with the simulated QCWWAN.dll beside it, a D: drive and the
# simulator's state.

# sim_workspace BUILD: makes the folder ($work, removed on exit), sets $sim
# to the simulator's companion and starts a module at its defaults.
sim_workspace() {
  local build=$1
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/bin" "$work/root/drive_d"
  cp "$build/bin/Kivmod" "$build/simulator/QCWWAN.dll" "$work/bin/"
  export KIVMOD_DRIVE_ROOT=$work/root QCWWAN_SIM_STATE=$work/qcwwan-sim.state
  sim=$build/simulator/qcwwan-sim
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
