#!/usr/bin/env bash
# What a count from the command line costs as a user runs it: `plaudex --count 0` asking
# a running copy (under Xvfb and a tray) against `plaudex --version`, the floor of
# starting the binary. The two take turns after one untimed warm-up each; prints each
# one's median wall time and the median of the pairwise ratios. The running copy saves
# durably (fsync of the file and its folder), so run it in a folder on the disk users
# have; on tmpfs the figures show the request alone. Reports only; never fails on them.
#
#   bench/command_line/measure.sh [-n RUNS] [-b BUILD_DIR] [-d FOLDER]
set -euo pipefail

runs=30
build=build
folder=""
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    -b) build="$2"; shift 2 ;;
    -d) folder="$2"; shift 2 ;;
    *) echo "usage: $0 [-n RUNS] [-b BUILD_DIR] [-d FOLDER]" >&2; exit 2 ;;
  esac
done
root="$(cd "$(dirname "$0")/../.." && pwd)"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

work=$(mktemp -d "${folder:-/tmp}/plaudex-cli-bench-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
cp "$build/src/app/plaudex" "$work/plaudex"
# One action without a cycle and a far goal: every count succeeds and asks nothing.
printf '[plaudex]\r\nPlaudex00=Run\r\nClickHistory=1\r\n[Run]\r\nPoint=1\r\nGoal=10000\r\nCycle=0\r\n' \
  >"$work/plaudex.ini"

n=150
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -noreset -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
trayer --edge bottom >/dev/null 2>&1 &
pids+=($!)
(cd "$work" && exec ./plaudex) >"$work/app.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do (cd "$work" && ./plaudex --status >/dev/null 2>&1) && break; sleep 0.1; done

# wall COMMAND...: the command's wall time in microseconds.
wall() {
  local start end
  start=$(date +%s%N)
  (cd "$work" && "$@") >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

wall ./plaudex --count 0 >/dev/null
wall ./plaudex --version >/dev/null
: >"$work/count" && : >"$work/version" && : >"$work/ratio"
for _ in $(seq "$runs"); do
  c=$(wall ./plaudex --count 0)
  v=$(wall ./plaudex --version)
  echo "$c" >>"$work/count"
  echo "$v" >>"$work/version"
  awk -v c="$c" -v v="$v" 'BEGIN { printf "%.3f\n", c / v }' >>"$work/ratio"
done
echo "runs: $runs, folder: $(df --output=fstype "$work" | tail -1)"
echo "--count 0 through the running copy: median $(median <"$work/count") us"
echo "--version:                          median $(median <"$work/version") us"
echo "ratio count / version (pairwise):   median $(median <"$work/ratio")"
