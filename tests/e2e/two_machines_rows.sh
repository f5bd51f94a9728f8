#!/usr/bin/env bash
# The ways two machines used to lose, double or block counts, each as a case on the real
# binary: two portable folders that a stand-in sync tool (support/sync_folders.py) shares,
# the command line and the tray on them, a preloaded helper (support/file_moments.cpp) for
# the moments a fault must hit. Each case ends with every count once in the INI, both
# lifetime counters and the log, or with what was refused said and nothing of it taken.
#   two_machines_rows.sh PLAUDEX ARTIFACTS FILE_MOMENTS_LIBRARY
source "$(dirname "$0")/lib.sh" "$1" "$2"
source "$(dirname "$0")/pairs.sh"
MOMENTS=$(readlink -f "$3")

# A log line a count wrote, in UTF-8.
line_count() { iconv -f CP932 -t UTF-8 <"$1/plaudex.log" | grep -c -- "$2" || true; }

# end_tray: the running copy's end, as the desktop's end of session asks it (the same close
# as Exit), whatever it shows.
end_tray() {
  kill -TERM "$APP_PID"
  wait "$APP_PID" || fail "the tray ended with an error"
  APP_PID=""
}

# meet: the stand-in tool syncs, both sides look (a look merges), it syncs again, twice.
meet() {
  local round
  for round in 1 2; do
    sync_pair syncthing
    on a --status
    [ "$rc" = 0 ] || fail "status on a: $rc $err"
    on b --status
    [ "$rc" = 0 ] || fail "status on b: $rc $err"
  done
  sync_pair syncthing
  cmp -s "$A/plaudex.ini" "$B/plaudex.ini" || fail "the two INIs differ after meeting"
  no_copy_left "$A"
  no_copy_left "$B"
}

# A count whose journal is being synced while the sync tool puts the other machine's
# version in place: the count lands on those bytes, and the file claims no event they lack.
row_count_on_the_winners_bytes() {
  new_pair winner
  count_times a 2
  sync_pair syncthing
  count_times b 1
  cp "$B/plaudex.ini" "$PAIR/b-version.ini"
  cp -r "$B/plaudex.journal/." "$A/plaudex.journal/"
  # While the third count's journal line goes to the disk, the tool sets a's version
  # aside and puts b's in its place.
  cat >"$PAIR/swap.sh" <<EOS
mv "$A/plaudex.ini" "$A/plaudex.sync-conflict-20261214-101500-AAAAAAA.ini"
cp "$PAIR/b-version.ini" "$A/plaudex.ini"
EOS
  ON_ENV="LD_PRELOAD=$MOMENTS PLAUDEX_TEST_SYNC_PATH=plaudex.journal/ PLAUDEX_TEST_ONCE=$PAIR/once PLAUDEX_TEST_SYNC_RUN=$PAIR/swap.sh"
  chmod +x "$PAIR/swap.sh"
  on a --count Run
  ON_ENV=""
  [ "$rc" = 0 ] || fail "the third count: $rc $err"
  [ -f "$PAIR/once" ] || fail "the version was not swapped while the journal synced"
  # The winner's count (1) and all three of a's, in the file the count wrote.
  [ "$(key_of "$A" NowPoint)" = 20 ] || fail "the count on the winner's bytes: $(key_of "$A" NowPoint)"
  meet
  expect_sum "$A" 4 "counted on the winner's bytes"
  expect_sum "$B" 4 "counted on the winner's bytes, the other side"
}

# Both sides reset at the goal; the counts made after each reset all stay.
row_both_reset() {
  new_pair resets "[plaudex]\r\nPlaudex00=Run\r\nClickHistory=1\r\n[Run]\r\nPoint=5\r\nGoal=15\r\nNowPoint=10\r\nCycle=0\r\n"
  start_desktop
  local side at
  for side in a b; do
    at="2026-12-14 10:00:0$([ "$side" = a ] && echo 0 || echo 2)"
    set_clock "$at"
    APP_DIR=$PAIR/$side
    export XDG_STATE_HOME=$PAIR/state-$side
    RUNTIME_DIR=$PAIR/run-$side
    start_app
    press_icon left
    key 0
    wait_title "Plaudexカウンタ"
    key Return  # Yes: reset
    wait_until 5 has_no_top_windows || fail "the goal question stayed on $side"
    exit_app
  done
  export XDG_STATE_HOME=$WORK/state
  [ "$(key_of "$A" NowPoint)" = 0 ] && [ "$(key_of "$B" NowPoint)" = 0 ] ||
    fail "the resets: a $(key_of "$A" NowPoint), b $(key_of "$B" NowPoint)"
  count_times a 1
  count_times b 2
  meet
  [ "$(key_of "$A" NowPoint)" = 15 ] || fail "both reset: NowPoint=$(key_of "$A" NowPoint), expected 15"
  [ "$(key_of "$A" AllClickCounter)" = 5 ] || fail "both reset: $(key_of "$A" AllClickCounter) clicks"
}

# One machine name on two machines: a home folder copied to another host, a state folder
# a sync tool shares, and a disk image copied whole (one host's identity on both). Each
# keeps its counts, and the last takes a new name and says so.
row_one_name_on_two_machines() {
  new_pair cloned
  count_times a 1
  sync_pair syncthing
  # Another host with a copy of this home: its own name, whatever the copy holds.
  cp -a "$PAIR/state-a/." "$PAIR/state-b/"
  set +e
  (cd "$B" && unshare --uts sh -c "hostname other-host && env -u DISPLAY XDG_STATE_HOME=$PAIR/state-b \
    XDG_RUNTIME_DIR=$PAIR/run-b ./plaudex --count Run") >/dev/null 2>"$WORK/err"
  rc=$?
  set -e
  [ "$rc" = 0 ] || fail "a count on the other host: $rc $(cat "$WORK/err")"
  [ "$(ls "$B/plaudex.journal" | wc -l)" = 2 ] || fail "the other host took this one's name: $(ls "$B/plaudex.journal")"
  count_times a 1
  meet
  expect_sum "$A" 3 "a copied home"

  # One host's identity on both (a disk image copied whole, so the same paths too): the
  # journal holds events this copy never wrote. Machine b runs where a's folder is.
  new_pair image
  count_times a 1
  cp -a "$PAIR/state-a/." "$PAIR/state-b/"
  count_times a 2
  sync_pair syncthing
  on_b_in_a_s_place() {
    mv "$A" "$PAIR/a-away"
    mv "$B" "$A"
    (cd "$A" && env -u DISPLAY XDG_STATE_HOME="$PAIR/state-b" XDG_RUNTIME_DIR="$PAIR/run-b" \
      ./plaudex --count Run) >/dev/null 2>"$WORK/err"
    rc=$?
    err=$(cat "$WORK/err")
    mv "$A" "$B"
    mv "$PAIR/a-away" "$A"
  }
  on_b_in_a_s_place
  [ "$rc" = 0 ] || fail "a count on the copied image: $rc $err"
  grep -q "別のマシンも使っていた" <<<"$err" || fail "the new name was not said: $err"
  on_b_in_a_s_place
  ! grep -q "別のマシンも使っていた" <<<"$err" || fail "the new name was said twice"
  count_times a 1
  meet
  expect_sum "$A" 6 "one disk image on two machines"
}

# An INI folder that is a link into the synced folder: the sync tool's marker is found
# along the real path, so the journal starts with the first count.
row_linked_folder() {
  local prefix=$WORK/prefix home=$WORK/home
  mkdir -p "$prefix/bin" "$prefix/lib/plaudex" "$prefix/share/plaudex" "$home/.config" "$WORK/Sync/plaudex"
  cp "$PLAUDEX_BIN" "$prefix/bin/plaudex"
  cp "$(dirname "$PLAUDEX_BIN")"/plaudex-*.so "$prefix/lib/plaudex/"
  echo help >"$prefix/share/plaudex/plaudex11a.txt"
  touch "$WORK/Sync/.stfolder"
  ln -s "$WORK/Sync/plaudex" "$home/.config/plaudex"
  printf '%b' "$START_INI" | iconv -f UTF-8 -t CP932 >"$WORK/Sync/plaudex/plaudex.ini"
  (cd "$home" && env -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$RUNTIME_DIR" \
    "$prefix/bin/plaudex" --count Run) >/dev/null 2>"$WORK/err" || fail "the linked count: $(cat "$WORK/err")"
  ls "$WORK/Sync/plaudex/plaudex.journal/"*.log >/dev/null 2>&1 ||
    fail "no journal from the first count through the link: $(ls -a "$WORK/Sync/plaudex")"
}

# A --count to the running copy whose save fails after its journal line: "may have been
# done", and then done exactly once, also with a conflict copy arriving meanwhile.
row_failed_save_counts_once() {
  local with_copy
  for with_copy in no yes; do
    new_pair "failed-save-$with_copy"
    count_times b 1
    sync_pair syncthing
    start_desktop
    APP_DIR=$A
    export XDG_STATE_HOME=$PAIR/state-a
    RUNTIME_DIR=$PAIR/run-a
    touch "$PAIR/once"
    (cd "$A" && exec env XDG_RUNTIME_DIR="$RUNTIME_DIR" LD_PRELOAD="$MOMENTS" \
      PLAUDEX_TEST_FAIL_RENAME=plaudex.ini PLAUDEX_TEST_ONCE="$PAIR/once" ./plaudex) >>"$WORK/app.log" 2>&1 &
    APP_PID=$!
    wait_until 15 icon_window || fail "no tray icon appeared"
    count_times a 1
    if [ "$with_copy" = yes ]; then
      count_times b 1
      sync_pair syncthing
      on a --status  # the running copy merges the copy that arrived
    fi
    rm -f "$PAIR/once"  # the next save of the INI fails
    on a --count Run
    [ "$rc" = 4 ] || fail "a failed save answered $rc: $err"
    end_tray
    export XDG_STATE_HOME=$WORK/state
    meet
    local counts=3
    [ "$with_copy" = yes ] && counts=4
    [ "$(key_of "$A" NowPoint)" = $((5 * counts)) ] ||
      fail "failed save ($with_copy copy): NowPoint=$(key_of "$A" NowPoint), expected $((5 * counts))"
    [ "$(key_of "$A" AllClickCounter)" = "$counts" ] ||
      fail "failed save ($with_copy copy): $(key_of "$A" AllClickCounter) clicks, expected $counts"
  done
}

# Whichever side's file the sync tool keeps, the merge comes out the same.
row_either_file_kept() {
  local winner result=""
  for winner in a b; do
    new_pair "kept-$winner"
    count_times a 1
    sync_pair syncthing
    on a --undo Run
    count_times a 1
    sleep 1
    on b --undo Run
    [ "$rc" = 0 ] || fail "the undo on b: $rc $err"
    # The newer file is kept: the winner's is written last.
    touch -d "+10 seconds" "$PAIR/$winner/plaudex.ini" "$PAIR/$winner/plaudex.log"
    meet
    result="$result $(key_of "$A" NowPoint)/$(key_of "$A" AllClickCounter)"
  done
  [ "$result" = " 0/0 0/0" ] || fail "the merge depends on the file kept:$result"
}

# The same copy merged again after a kill before it was kept aside: its hand edit is
# taken in once, and later counts stand.
row_copy_merged_again() {
  new_pair again
  count_times a 1
  sync_pair syncthing
  count_times b 1
  sed -i 's/^NowPoint=10\r$/NowPoint=40\r/' "$B/plaudex.ini"  # by hand: +30
  sleep 1
  count_times a 1  # a's file is the newer: b's becomes the copy
  sync_pair syncthing
  on a --status
  [ "$(key_of "$A" NowPoint)" = 45 ] || fail "the copy's edit: NowPoint=$(key_of "$A" NowPoint), expected 45"
  count_times a 1
  local copy
  copy=$(ls "$A/plaudex.merged" | grep '\.ini$' | head -1)
  [ -n "$copy" ] || fail "no copy was kept aside"
  cp "$A/plaudex.merged/$copy" "$A/$copy"
  on a --status
  [ "$(key_of "$A" NowPoint)" = 50 ] || fail "the copy merged again: NowPoint=$(key_of "$A" NowPoint), expected 50"
}

# An INI replaced under the running copy by a version without its last journaled count.
row_ini_replaced_under_the_tray() {
  new_pair replaced
  start_desktop
  APP_DIR=$A
  export XDG_STATE_HOME=$PAIR/state-a
  RUNTIME_DIR=$PAIR/run-a
  (cd "$A" && exec env XDG_RUNTIME_DIR="$RUNTIME_DIR" ./plaudex) >>"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_until 15 icon_window || fail "no tray icon appeared"
  count_times a 1
  cp "$A/plaudex.ini" "$PAIR/older.ini"
  count_times a 1
  cp "$PAIR/older.ini" "$A/plaudex.ini.new"
  mv "$A/plaudex.ini.new" "$A/plaudex.ini"
  count_times a 1
  end_tray
  export XDG_STATE_HOME=$WORK/state
  on a --status
  expect_sum "$A" 3 "an INI replaced under the running copy"
}

# The same count from the same points in the same second on both machines: two lines.
row_lines_alike() {
  new_pair alike
  echo "2026-12-14 10:00:00" >"$PAIR/clock"
  local clock="LD_PRELOAD=$FAKETIME_LIB FAKETIME_TIMESTAMP_FILE=$PAIR/clock FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1"
  ON_ENV=$clock
  count_times a 3
  count_times b 3
  ON_ENV=""
  meet
  expect_sum "$A" 6 "lines alike"
  [ "$(line_count "$A" "2026/12/14 10:00:00 00005 => 00010")" = 2 ] || fail "a line both wrote alike is not there twice"
}

# A bad line in a journal (a day no calendar has) is passed over: counts go on, and a copy
# that needs the other journal merges.
row_bad_journal_line() {
  new_pair badline
  count_times a 1
  local journal
  journal=$(ls "$A/plaudex.journal/"*.log)
  printf '9\t2026-02-31T10:00:00+09:00\tcount\tRun\tNowPoint=+5\r\n' >>"$journal"
  count_times a 1
  count_times b 1
  journal=$(ls "$B/plaudex.journal/"*.log)
  printf '8\t2026-12-14T10:00:60+09:00\tcount\tRun\tNowPoint=+5\r\n' >>"$journal"
  count_times b 1
  meet
  expect_sum "$A" 4 "bad journal lines"
}

# Copies that are no regular file of their own, or too large, or named to play with the
# terminal: refused or escaped, said, and nothing of them taken.
row_untrusted_copies() {
  new_pair untrusted
  count_times a 1
  echo "ssh-ed25519 PRIVATE KEY" >"$WORK/secret"
  ln -s "$WORK/secret" "$A/plaudex.sync-conflict-20261214-101500-ABCDEF1.log"
  truncate -s 200M "$A/plaudex.sync-conflict-20261214-101600-ABCDEF1.log"
  cp "$A/plaudex.ini" "$A/plaudex ("$'\e]0;pwned\a'"'s conflicted copy 2026-12-14).ini"
  on a --status
  [ "$rc" = 0 ] || fail "status with untrusted copies: $rc $err"
  ! grep -q "PRIVATE" "$A/plaudex.log" || fail "the linked file was read into the log"
  [ "$(stat -c %s "$A/plaudex.log")" -lt 1000 ] || fail "the huge copy went into the log"
  grep -q "symbolic link" <<<"$err" || fail "the link was not said: $err"
  grep -q "200 MB\|larger than" <<<"$err" || fail "the huge copy was not said: $err"
  ! grep -q $'\e' <<<"$err" || fail "an escape reached the terminal: $(cat -A <<<"$err")"
  grep -q '\\x1B' <<<"$err" || fail "the escape is not shown as \\x1B: $err"
}

# A merge at the tray's start stops nobody: a --count right after the icon appears is
# counted, not refused as busy behind a box.
row_start_merge_blocks_nothing() {
  new_pair start
  count_times a 1
  count_times b 2
  sync_pair syncthing
  ls "$A" | grep -q 'sync-conflict.*\.ini$' || fail "the stand-in made no conflict copy: $(ls "$A")"
  [ -n "${DISPLAY:-}" ] || start_desktop
  RUNTIME_DIR=$PAIR/run-a
  (cd "$A" && exec env XDG_STATE_HOME="$PAIR/state-a" XDG_RUNTIME_DIR="$RUNTIME_DIR" \
    ./plaudex) >>"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_until 15 icon_window || fail "no tray icon appeared"
  on a --count Run
  [ "$rc" = 0 ] || fail "a count right after a start that merged answered $rc: $err"
  [ "$(count_top_windows)" = 0 ] || fail "the start's merge put a window up"
  end_tray
  meet
  expect_sum "$A" 4 "a merge at the start"
}

# Smaller ones: the copy that is this machine's own version, a killed command's
# temporary file, a journal whose last number stands far from its end.
row_smaller_ones() {
  new_pair smaller
  count_times a 1
  cp "$A/plaudex.ini" "$PAIR/own.ini"
  count_times a 1
  cp "$PAIR/own.ini" "$A/plaudex.sync-conflict-20261214-101500-AAAAAAA.ini"
  touch "$A/.plaudex.ini.999999-0.tmp"
  on a --status
  grep -q "このマシンの以前の版" <<<"$err" || fail "the own version was taken for another machine's: $err"
  on a --count Run
  [ ! -e "$A/.plaudex.ini.999999-0.tmp" ] || fail "a killed command's temporary file stayed"
  local journal
  journal=$(ls "$A/plaudex.journal/"*.log)
  head -c 9000 /dev/zero | tr '\0' x >>"$journal"
  printf '\r\n' >>"$journal"
  count_times a 1
  tail -1 "$journal" | grep -q '^4	' || fail "the next number is not above the journal's highest: $(tail -1 "$journal")"
}

for row in count_on_the_winners_bytes both_reset one_name_on_two_machines linked_folder \
  failed_save_counts_once either_file_kept copy_merged_again ini_replaced_under_the_tray \
  lines_alike bad_journal_line untrusted_copies start_merge_blocks_nothing smaller_ones; do
  "row_$row"
  echo "row $row: ok"
done
echo "e2e two machines, row by row: ok"
