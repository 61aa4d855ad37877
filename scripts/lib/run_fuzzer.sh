#!/usr/bin/env bash
# run_fuzzer.sh FUZZER SECONDS WORKDIR [SEEDS]: runs a fuzz target for SECONDS,
# starting from a folder of seeds (SEEDS; by default tests/fuzz/corpus, the
# whole-run target's; the state reader's are made by the fuzz build, in its
# tests/fuzz/state-seeds); new inputs go to WORKDIR/corpus and
# any finding to WORKDIR/finding-*. Exits non-zero on a finding. Prints
# libFuzzer's final figures: executions per second and edges covered.
set -euo pipefail
fuzzer=$1 seconds=$2 work=$3
seeds=$(cd "${4:-$(dirname "${BASH_SOURCE[0]}")/../../tests/fuzz/corpus}" && pwd)
mkdir -p "$work/corpus"
log=$work/fuzz.log
status=0
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/finding-" \
  "$work/corpus" "$seeds" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$log"
  echo "fuzz: finding saved under $work/finding-*" >&2
  exit "$status"
fi
grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1
sed -n 's/^stat::\(number_of_executed_units\|average_exec_per_sec\|new_units_added\|peak_rss_mb\): */\1 /p' "$log"
