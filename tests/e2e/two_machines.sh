#!/usr/bin/env bash
# Two machines, one synced folder: two portable folders of the real binary, each with a
# machine-bound state folder of its own, and support/sync_folders.py between them as the
# sync tool. Both count apart and sync: the sum ends in the INI, the lifetime counters and
# the log, under each tool's naming of the conflict copy; the running copy on one side
# sees a conflict arrive, merges it and says so in a notice; a merge killed at random
# points leaves the files before or after it, and the next look finishes it.
source "$(dirname "$0")/lib.sh" "$@"

source "$(dirname "$0")/pairs.sh"

# --- each tool's naming: both count apart, sync, and the next command merges --------
for naming in syncthing dropbox nextcloud onedrive gdrive; do
  new_pair "$naming"
  count_times a 2
  # A log line holds its second: apart, the two sides' lines differ (two equal lines are
  # the history both had before they parted, kept once).
  sleep 1
  count_times b 3
  sync_pair "$naming"
  on a --status
  [ "$rc" = 0 ] || fail "$naming: status: $rc $err"
  grep -q "plaudex.merged" <<<"$err" || fail "$naming: the status said nothing of the merge: $err"
  expect_sum "$A" 5 "$naming"
  no_copy_left "$A"
  [ -n "$(ls "$A/plaudex.merged")" ] || fail "$naming: no copy kept in plaudex.merged"
  # The merged file travels back; both sides then agree, and merging again adds nothing.
  sync_pair "$naming"
  on b --status
  expect_sum "$B" 5 "$naming, the other side"
  on a --count Run
  on b --status
  sync_pair "$naming"
  on b --status
  expect_sum "$B" 6 "$naming, after one more count"
done

# --- the running copy sees the conflict arrive ---------------------------------------
new_pair running
start_desktop
# The merge is told by a notice on the session's notification server (our stand-in; no
# dunst here), never by a box that would keep a request waiting.
start_bus
CALLS=$WORK/notices.jsonl
touch "$CALLS"
/usr/bin/python3 "$(dirname "$0")/notification_server.py" "$CALLS" >"$WORK/server.log" 2>&1 &
wait_until 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetNameOwner string:org.freedesktop.Notifications ||
  fail "the notification server did not start"
count_times b 2
# Folder a as the running copy's folder: lib's APP_DIR, its own state folder.
APP_DIR=$A
export XDG_STATE_HOME=$PAIR/state-a
RUNTIME_DIR=$PAIR/run-a
start_app
# Its start wrote the INI, so both sides changed it: the sync makes a conflict copy.
sleep 1
sync_pair syncthing
ls "$A" | grep -q sync-conflict || fail "the sync made no conflict copy: $(ls "$A")"
set +e
status=$(cd "$A" && XDG_RUNTIME_DIR=$RUNTIME_DIR ./plaudex --status 2>&1)
set -e
grep -q "^0 Run: 10 / 1000" <<<"$status" || fail "the running copy's status: $status"
wait_until 5 grep -q '"summary": "同期したファイルを取り込みました"' "$CALLS" ||
  fail "no notice of the merge: $(cat "$CALLS")"
told=$(grep '"summary": "同期したファイルを取り込みました"' "$CALLS" | head -1)
grep -q 'plaudex.merged' <<<"$told" || fail "the notice does not say where the copy went: $told"
grep -q '"urgency": 1' <<<"$told" || fail "a merge that went well asks for attention: $told"
# The notice at the screen's top right, as the stand-in draws it.
sleep 1
shot "01-merge-notice"
has_no_top_windows || fail "a window of ours shows: $(top_windows)"
# Nothing waits for the person: a count right away is counted, not told "busy".
(cd "$A" && XDG_RUNTIME_DIR=$RUNTIME_DIR ./plaudex --count Run) >"$WORK/count.out" 2>&1 ||
  fail "plaudex --count after the merge: $(cat "$WORK/count.out")"
grep -q "plaudex.merged" "$WORK/app.log" || fail "no line on standard error: $(cat "$WORK/app.log")"
no_copy_left "$A"
exit_app
expect_sum "$A" 3 "the running copy"

# --- a merge killed at random points -------------------------------------------------
new_pair killed
count_times a 2
sleep 1
count_times b 3
sync_pair syncthing
cp -a "$PAIR" "$WORK/killed-before"
for round in $(seq 12); do
  rm -rf "$PAIR"
  cp -a "$WORK/killed-before" "$PAIR"
  (cd "$A" && exec env -u DISPLAY XDG_STATE_HOME="$PAIR/state-a" XDG_RUNTIME_DIR="$PAIR/run-a" \
    ./plaudex --status >/dev/null 2>&1) &
  victim=$!
  sleep "0.00$((RANDOM % 10))$((RANDOM % 10))"
  kill -KILL "$victim" 2>/dev/null || true
  wait "$victim" 2>/dev/null || true
  # Before or after: never a sum in between, never a count twice.
  points=$(key_of "$A" NowPoint)
  [ "$points" = 10 ] || [ "$points" = 15 ] || [ "$points" = 25 ] ||
    fail "round $round: NowPoint=$points after the kill"
  on a --status
  [ "$rc" = 0 ] || fail "round $round: status after the kill: $rc $err"
  expect_sum "$A" 5 "round $round"
  no_copy_left "$A"
done

echo "e2e two machines: ok"
