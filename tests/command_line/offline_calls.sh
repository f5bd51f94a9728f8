#!/usr/bin/env bash
# Every kind of command-line call, with no copy running, loads no GUI library: a status
# bar that polls plaudex pays for reading the INI, not for a toolkit.
set -euo pipefail
here=$(dirname "$0")
bin=$(readlink -f "$1")
work=$(mktemp -d /tmp/plaudex-cli-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$bin" "$work/plaudex"
cp "$(dirname "$bin")"/plaudex-{cli,tray}.so "$work/"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state
printf '[plaudex]\r\nPlaudex00=Run\r\nClickHistory=1\r\n[Run]\r\nPoint=1\r\nCycle=0\r\n' >"$work/plaudex.ini"
for call in "--version" "--help" "--status" "--status --json" "--count 0" "--undo 0" "--report" \
  "--bogus"; do
  # shellcheck disable=SC2086 # each call is its words
  bash "$here/loads_no_gui.sh" "$work/plaudex" $call || exit 1
done
# The calls did their work: the count and its undo are in the log.
[ "$(grep -c 'Run' "$work/plaudex.log")" -eq 2 ] || { echo "the count and undo were not logged" >&2; exit 1; }
echo "command line loads no GUI library: ok"
