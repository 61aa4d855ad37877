#!/usr/bin/env bash
# check_workflow.sh DOCUMENT LINUX_BUILD: runs the by-hand workflow of a
# document, CONTRIBUTING.md (the block between the markers <!-- workflow -->
# and <!-- /workflow -->)
# as written, so that it stays true when pasted. Its first line, scripts/demo,
# builds everything and then makes build/demo with sim_workspace_in; here a
# stand-in scripts/demo makes build/demo with that same function from the
# build under test, and every other line runs as it stands.
set -euo pipefail
readme=$1 build=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
block=$(sed -n '/<!-- workflow -->/,/<!-- \/workflow -->/p' "$readme" | sed '/^<!--/d; /^```/d')
[ -n "$block" ] || { echo "no workflow block in $readme"; exit 1; }
[ "$(head -1 <<<"$block" | cut -d' ' -f1)" = scripts/demo ] ||
  { echo "the workflow no longer starts with scripts/demo"; exit 1; }

checkout=$(mktemp -d)
trap 'rm -rf "$checkout"' EXIT
mkdir -p "$checkout/scripts"
cat >"$checkout/scripts/demo" <<DEMO
#!/usr/bin/env bash
source "$root/scripts/lib/sim_workspace.sh"
sim_workspace_in build/demo "$build"
DEMO
chmod +x "$checkout/scripts/demo"

# An interactive shell goes on after a command fails; so does this one.
(cd "$checkout" && env -u QCWWAN_SIM_STATE -u KIVMOD_DRIVE_ROOT bash -c "$block") \
  >"$checkout/out" 2>"$checkout/err" || true
source "$root/scripts/lib/fail.sh"
failing="README workflow:" failure_files="$checkout/out $checkout/err"
[ ! -s "$checkout/err" ] || fail "it wrote to standard error"
grep -q "Firmware upgrade initiated from path:" "$checkout/out" || fail "no request was made"
# The last report shows image 3's firmware, loaded by the reset.
tail_report=$(tr -d '\r' <"$checkout/out" | grep -A1 "Firmware currently loaded" | tail -1)
[ "$tail_report" = "    ID=18 Tech=2 Carr=3 Rgn=2 GPS=0" ] || fail "the last report is '$tail_report'"
echo "README workflow: ran as written ($(grep -c . <<<"$block") lines)"
