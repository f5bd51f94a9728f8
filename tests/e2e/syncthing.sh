#!/usr/bin/env bash
# Two machines through a real Syncthing: two Syncthing instances in a network namespace
# of the test's own (loopback only; discovery, relays, NAT, usage reporting and upgrades
# off before the first start, so nothing could leave the machine), each sharing the
# folder of a portable copy of the real binary with the other. The machines count apart
# (offline), with the tray running on one, and both at once while the tool syncs (live);
# every time both end with the sum of their counts in the INI, both lifetime counters and
# every log line, and without a conflict copy left. Then one goes back to a backup while the
# other counts apart, and both end with the backup's values and the other's counts.
set -euo pipefail
if [ -z "${PLAUDEX_IN_NETNS:-}" ]; then
  # The namespace is this script's own: as root a plain one, else one of a user namespace.
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net env PLAUDEX_IN_NETNS=1 bash "$0" "$@"
  fi
  exec unshare --net --map-root-user env PLAUDEX_IN_NETNS=1 bash "$0" "$@"
fi
ip link set lo up

source "$(dirname "$0")/lib.sh" "$@"

PAIR_TOOL="$(dirname "$0")/support/syncthing_pair.py"
START_INI="[plaudex]\r\nPlaudex00=Run\r\nClickHistory=1\r\n[Run]\r\nPoint=5\r\nGoal=100000\r\nNowPoint=0\r\nCycle=0\r\n"
SYNC_WORK=""

stop_syncthing() {
  [ -n "$SYNC_WORK" ] && python3 "$PAIR_TOOL" stop "$SYNC_WORK" 2>/dev/null || true
}
trap 'stop_syncthing; cleanup' EXIT

pair() { python3 "$PAIR_TOOL" "$1" "$SYNC_WORK" "${@:2}" >>"$WORK/syncthing-tool.log" 2>&1; }

# new_pair NAME: folders $A and $B, each a portable copy of the program with a state and
# runtime folder of its own, shared by two fresh Syncthing instances that have brought
# the starting INI from A to B.
new_pair() {
  stop_syncthing
  PAIR=$WORK/pairs/$1
  A=$PAIR/a
  B=$PAIR/b
  SYNC_WORK=$PAIR/syncthing
  mkdir -p "$A" "$B" "$PAIR/state-a" "$PAIR/state-b" "$PAIR/run-a" "$PAIR/run-b" "$SYNC_WORK"
  chmod 700 "$PAIR/run-a" "$PAIR/run-b"
  for side in "$A" "$B"; do
    copy_program "$side"
    # The program itself is no data to share.
    printf 'plaudex\nplaudex-cli.so\nplaudex-tray.so\n' >"$side/.stignore"
  done
  printf '%b' "$START_INI" | iconv -f UTF-8 -t CP932 >"$A/plaudex.ini"
  pair setup "$A" "$B" || fail "syncthing setup: $(tail -5 "$WORK/syncthing-tool.log")"
  pair start || fail "syncthing did not start: $(tail -5 "$WORK/syncthing-tool.log")"
  pair connect || fail "the two syncthing instances did not meet"
  pair settle 60 || fail "the starting INI did not reach B"
  [ -f "$B/plaudex.ini" ] || fail "B has no INI after the first sync"
}

# on SIDE ARGS...: the command line on folder a or b (the running copy when there is one
# on that side); sets rc, out, err.
on() {
  local side=$1
  shift
  set +e
  (cd "$PAIR/$side" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_STATE_HOME="$PAIR/state-$side" \
    XDG_RUNTIME_DIR="$PAIR/run-$side" ./plaudex "$@") >"$WORK/out-$side" 2>"$WORK/err-$side"
  rc=$?
  set -e
  out=$(cat "$WORK/out-$side")
  err=$(cat "$WORK/err-$side")
  cat "$WORK/err-$side" >>"$WORK/commands.log"
}

# count_on SIDE N: N counts, each answered done (0) or, should the running copy have
# been slow, "may have been done" (4): with the journal, those are done too.
count_on() {
  local i
  for i in $(seq "$2"); do
    on "$1" --count Run
    case $rc in
      0 | 4) echo "$1" >>"$PAIR/counted" ;;
      *) fail "count $i on $1 answered $rc: $err" ;;
    esac
    [ -n "${3:-}" ] && sleep "0.$((3 + RANDOM % 7))"
  done
  return 0
}

key_of() { sed -n "s/^$2=\(.*\)\r\$/\1/p" "$1/plaudex.ini" | head -1; }
copies_in() { ls "$1" | grep -E 'sync-conflict' || true; }

# converge: each side looks (a look merges what arrived), the tool syncs the result, until
# both hold the same INI and log and no copy is left; at most 20 rounds.
converge() {
  local round
  for round in $(seq 20); do
    on a --status
    [ "$rc" = 0 ] || fail "status on a: $rc $err"
    on b --status
    [ "$rc" = 0 ] || fail "status on b: $rc $err"
    pair settle 90 || fail "the folders did not settle: $(tail -3 "$WORK/syncthing-tool.log")"
    if cmp -s "$A/plaudex.ini" "$B/plaudex.ini" && cmp -s "$A/plaudex.log" "$B/plaudex.log" &&
      [ -z "$(copies_in "$A")$(copies_in "$B")$(copies_in "$A/plaudex.journal")" ]; then
      return 0
    fi
  done
  fail "the two machines did not converge: $(ls "$A") / $(ls "$B")"
}

# keep_files LABEL: the pair's files among the artifacts, to look at after a failure.
keep_files() {
  rm -rf "$ARTIFACTS/$1"
  mkdir -p "$ARTIFACTS/$1"
  cp -a "$A" "$ARTIFACTS/$1/a"
  cp -a "$B" "$ARTIFACTS/$1/b"
  rm -f "$ARTIFACTS/$1"/*/plaudex "$ARTIFACTS/$1"/*/*.so
}

# expect_sum LABEL: both sides hold every count made, in the points, both lifetime
# counters and the log.
expect_sum() {
  keep_files "$1"
  local counts side
  counts=$(wc -l <"$PAIR/counted")
  for side in "$A" "$B"; do
    [ "$(key_of "$side" NowPoint)" = $((5 * counts)) ] ||
      fail "$1: $side NowPoint=$(key_of "$side" NowPoint), expected $((5 * counts))"
    [ "$(key_of "$side" AllClickCounter)" = "$counts" ] ||
      fail "$1: $side AllClickCounter=$(key_of "$side" AllClickCounter), expected $counts"
    [ "$(key_of "$side" AllPointCounter)" = $((5 * counts)) ] ||
      fail "$1: $side AllPointCounter=$(key_of "$side" AllPointCounter), expected $((5 * counts))"
    local lines
    lines=$(iconv -f CP932 -t UTF-8 <"$side/plaudex.log" | grep -c '「Run」' || true)
    [ "$lines" = "$counts" ] || fail "$1: $side's log holds $lines lines of Run, expected $counts"
  done
  echo "$1: $counts counts on both sides"
}

# The tray on side a, with the real clock: its running copy takes a's commands.
start_tray_on_a() {
  (cd "$A" && exec env XDG_STATE_HOME="$PAIR/state-a" XDG_RUNTIME_DIR="$PAIR/run-a" TZ=UTC \
    ./plaudex) >>"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_until 15 icon_window || fail "no tray icon appeared"
}

# --- apart: both count offline, then meet ------------------------------------------------
new_pair offline
pair disconnect || fail "the instances did not part"
count_on a 3
count_on b 4
pair connect || fail "the instances did not meet again"
pair settle 60 || fail "the folders did not settle"
[ -n "$(copies_in "$A")" ] || fail "Syncthing made no conflict copy of the INI: $(ls "$A")"
converge
expect_sum "apart"
ls "$A/plaudex.merged" | grep -q sync-conflict || fail "no copy kept in plaudex.merged"

# --- apart, with the tray running on one side ---------------------------------------------
new_pair tray
start_desktop
start_tray_on_a
pair disconnect || fail "the instances did not part"
count_on a 3
count_on b 5
pair connect || fail "the instances did not meet again"
pair settle 60 || fail "the folders did not settle"
converge
kill -TERM "$APP_PID"
wait "$APP_PID" || fail "the tray ended with an error"
APP_PID=""
pair settle 60 || fail "the folders did not settle after the tray's exit"
converge
expect_sum "with the tray"

# --- live: both count at once while the tool syncs ------------------------------------------
new_pair live
start_tray_on_a
count_on a 25 slow &
counting_a=$!
count_on b 25 slow &
counting_b=$!
wait "$counting_a" || fail "the counts on a failed"
wait "$counting_b" || fail "the counts on b failed"
pair settle 90 || fail "the folders did not settle"
converge
kill -TERM "$APP_PID"
wait "$APP_PID" || fail "the tray ended with an error"
APP_PID=""
pair settle 60 || fail "the folders did not settle after the tray's exit"
converge
expect_sum "live"

# --- a restore holds on both: the tray on a goes back to its backup of the day's start -----
# while b, apart, counts on; the replaced counts never come back, b's stay on top.
new_pair restore
start_tray_on_a
count_on a 3
count_on b 4
converge
[ "$(key_of "$A" NowPoint)" = 35 ] || fail "restore: NowPoint=$(key_of "$A" NowPoint) before it"
on a --restore
[ "$rc" = 0 ] || fail "restore: the list answered $rc: $err"
when=$(sed -n 's/^  \([0-9/]* [0-9:]*\).*/\1/p' <<<"$out" | tail -1)
[ -n "$when" ] || fail "restore: no backup listed: $out"
pair disconnect || fail "the instances did not part"
on a --restore "$when"
[ "$rc" = 0 ] || fail "restore: --restore '$when' answered $rc: $err"
[ "$(key_of "$A" NowPoint)" = 0 ] || fail "restore: NowPoint=$(key_of "$A" NowPoint) after it"
: >"$PAIR/counted"
count_on b 2
pair connect || fail "the instances did not meet again"
pair settle 60 || fail "the folders did not settle"
converge
kill -TERM "$APP_PID"
wait "$APP_PID" || fail "the tray ended with an error"
APP_PID=""
pair settle 60 || fail "the folders did not settle after the tray's exit"
converge
keep_files "restore"
for side in "$A" "$B"; do
  [ "$(key_of "$side" NowPoint)" = 10 ] || fail "restore: $side NowPoint=$(key_of "$side" NowPoint)"
  [ "$(key_of "$side" AllClickCounter)" = 2 ] ||
    fail "restore: $side AllClickCounter=$(key_of "$side" AllClickCounter)"
  [ "$(key_of "$side" AllPointCounter)" = 10 ] ||
    fail "restore: $side AllPointCounter=$(key_of "$side" AllPointCounter)"
  lines=$(iconv -f CP932 -t UTF-8 <"$side/plaudex.log" | grep -c '「Run」' || true)
  [ "$lines" = 9 ] || fail "restore: $side's log holds $lines lines of Run, expected 9"
  iconv -f CP932 -t UTF-8 <"$side/plaudex.log" | grep -q "のバックアップに戻しました。" ||
    fail "restore: $side's log has no line of the restore"
done
echo "restore: the backup's values and b's two counts on both sides"

echo "e2e syncthing: ok"
