# Two machines that share one folder, for the end-to-end tests of merging: sourced after
# lib.sh. Each machine is a portable folder of the real binary with a machine-bound state
# folder and a runtime folder of its own; support/sync_folders.py stands for the sync tool
# where a real one cannot be made to produce a case on demand.

SYNC="$(dirname "${BASH_SOURCE[0]}")/support/sync_folders.py"
# The starting file of every pair: "Run", 5 points a count, the history on.
START_INI="[plaudex]\r\nPlaudex00=Run\r\nClickHistory=1\r\n[Run]\r\nPoint=5\r\nGoal=1000\r\nNowPoint=0\r\nCycle=0\r\n"

# new_pair NAME [INI]: folders $A and $B (the program in each, Syncthing's marker, the
# same INI), their state folders and the sync's memory, all fresh.
new_pair() {
  PAIR=$WORK/pairs/$1
  A=$PAIR/a
  B=$PAIR/b
  mkdir -p "$A" "$B" "$PAIR/state-a" "$PAIR/state-b" "$PAIR/run-a" "$PAIR/run-b"
  chmod 700 "$PAIR/run-a" "$PAIR/run-b"
  copy_program "$A"
  copy_program "$B"
  touch "$A/.stfolder" "$B/.stfolder"
  printf '%b' "${2:-$START_INI}" | iconv -f UTF-8 -t CP932 >"$A/plaudex.ini"
  sync_pair syncthing
}
sync_pair() {
  python3 "$SYNC" --naming "$1" --state "$PAIR/sync.json" "$A" "$B" 2>>"$WORK/sync.log"
}
# on SIDE ARGS...: the command line on folder a or b with no copy running there and no
# display; sets rc, out, err. ON_ENV adds variables (a preload, a fault) to this one call.
on() {
  local side=$1
  shift
  set +e
  (cd "$PAIR/$side" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_STATE_HOME="$PAIR/state-$side" \
    XDG_RUNTIME_DIR="$PAIR/run-$side" ${ON_ENV:-} ./plaudex "$@") >"$WORK/out" 2>"$WORK/err"
  rc=$?
  set -e
  out=$(cat "$WORK/out")
  err=$(cat "$WORK/err")
}
count_times() {
  for _ in $(seq "$2"); do
    on "$1" --count Run
    [ "$rc" = 0 ] || fail "count on $1: $rc $err"
  done
}
key_of() { sed -n "s/^$2=\(.*\)\r\$/\1/p" "$1/plaudex.ini" | head -1; }
log_lines() { iconv -f CP932 -t UTF-8 <"$1/plaudex.log" | grep -c '「Run」' || true; }
# expect_sum FOLDER COUNTS LABEL: the INI and the log of FOLDER hold COUNTS counts of Run.
expect_sum() {
  [ "$(key_of "$1" NowPoint)" = $((5 * $2)) ] ||
    fail "$1: NowPoint=$(key_of "$1" NowPoint), expected $((5 * $2)) ($3)"
  [ "$(key_of "$1" AllClickCounter)" = "$2" ] ||
    fail "$1: AllClickCounter=$(key_of "$1" AllClickCounter), expected $2 ($3)"
  [ "$(log_lines "$1")" = "$2" ] || fail "$1: the log holds $(log_lines "$1") lines, expected $2 ($3)"
}
no_copy_left() {
  ! ls "$1" | grep -qE 'conflict|plaudex-MACHINE|plaudex \(' || fail "a copy stayed in $1: $(ls "$1")"
}
