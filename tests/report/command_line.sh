#!/usr/bin/env bash
# The real binary's command line with no display at all: exit codes, what goes to
# stdout and stderr, and that nothing is read or written before the options say so.
# usage: command_line.sh PLAUDEX
set -euo pipefail
# The texts checked here are the Japanese ones.
export LANGUAGE=ja
data="$(cd "$(dirname "$0")/../data" && pwd)"
work=$(mktemp -d /tmp/plaudex-cli-XXXXXX)
trap 'rm -rf "$work"' EXIT
# Portable layout: the program's files sit beside this copy.
cp "$1" "$(dirname "$1")"/plaudex-{cli,tray}.so "$work/"
bin="$work/plaudex"
fail() { echo "FAIL: $*" >&2; exit 1; }
# run ARGS...: runs with no display; sets rc, out, err.
run() {
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" XDG_STATE_HOME="$work/state" \
    "$bin" "$@" >"$work/out" 2>"$work/err"
  rc=$?
  set -e
  out=$(cat "$work/out"); err=$(cat "$work/err")
}
only_binary() { [ "$(ls "$work")" = "$(printf 'err\nout\nplaudex\nplaudex-cli.so\nplaudex-tray.so')" ] || fail "files appeared: $(ls "$work")"; }

run --help
[ "$rc" = 0 ] && [ -z "$err" ] && grep -q -- '--report' <<<"$out" || fail "--help: rc=$rc err=$err"
run --version
[ "$rc" = 0 ] && [ "$out" = "plaudex 1.1a" ] && [ -z "$err" ] || fail "--version: rc=$rc out=$out"
for wrong in --bogus extra "--report --help"; do
  # shellcheck disable=SC2086
  run $wrong
  [ "$rc" = 2 ] && [ -z "$out" ] || fail "$wrong: rc=$rc out=$out"
  head -1 <<<"$err" | grep -q '^plaudex: ' || fail "$wrong: first line: $err"
  grep -q '^使い方: plaudex' <<<"$err" || fail "$wrong: no usage"
done
only_binary

run
[ "$rc" = 1 ] && [ -z "$out" ] && [ "$(wc -l <<<"$err")" = 1 ] || fail "no display: rc=$rc err=$err"
grep -q 'DISPLAY' <<<"$err" || fail "no display: $err"
only_binary

# No log: the page that tells how to turn the history on, not an error.
run --report
[ "$rc" = 0 ] && [ "$out" = "$work/plaudex-report.html" ] && [ -z "$err" ] || fail "--report without a log: rc=$rc out=$out err=$err"
[ -f "$work/plaudex-report.csv" ] || fail "no CSV"
grep -q 'id="history-missing"' "$work/plaudex-report.html" || fail "no notice"
[ ! -e "$work/plaudex.log" ] && [ ! -e "$work/plaudex.ini" ] || fail "--report created a file of the program"

# With a log and an INI: both read, neither touched.
cp "$data/report_golden.log" "$work/plaudex.log"
cp "$data/report_golden.ini" "$work/plaudex.ini"
run --report
[ "$rc" = 0 ] && [ "$out" = "$work/plaudex-report.html" ] || fail "--report: rc=$rc out=$out err=$err"
grep -q '<span id="a0-name">ランニング</span>' "$work/plaudex-report.html" || fail "slot order"
cmp -s "$data/report_golden.ini" "$work/plaudex.ini" || fail "the INI changed"
cmp -s "$data/report_golden.log" "$work/plaudex.log" || fail "the log changed"
[ -z "$(find "$work" -name '*.??????')" ] || fail "a temporary file was left"

# Anywhere but Japanese: the usage, the messages and the report speak English, and the
# program's files are read the same.
export LANGUAGE=en
run --bogus
[ "$rc" = 2 ] && grep -qx 'plaudex: Unknown option: --bogus' <<<"$err" &&
  grep -q '^Usage: plaudex \[option\]' <<<"$err" || fail "English usage: $err"
run
grep -qx 'plaudex: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)' <<<"$err" ||
  fail "English no display: $err"
run --report
[ "$rc" = 0 ] || fail "English --report: rc=$rc err=$err"
grep -q '<html lang="en">' "$work/plaudex-report.html" || fail "English page: no lang"
grep -q '<h1>Plaudex Counter history</h1>' "$work/plaudex-report.html" || fail "English page: heading"
grep -q '<span id="a0-name">ランニング</span>' "$work/plaudex-report.html" || fail "English page: a name"
[ "$(head -1 "$work/plaudex-report.csv")" = $'\xEF\xBB\xBFDate,Time,Action,Points before,Points after,Kind,Message\r' ] ||
  fail "English CSV header: $(head -1 "$work/plaudex-report.csv")"
cmp -s "$data/report_golden.log" "$work/plaudex.log" || fail "the log changed"
echo "command line ok"
