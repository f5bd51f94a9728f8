#!/usr/bin/env bash
# plaudex.exe under Wine, unzipped beside an old INI: the icon docks, a left press
# opens the count menu, a digit counts, the form registers a slot, the goal question
# answers, Exit saves. The INI and log are kept in ARTIFACTS for comparing with the
# Linux program's (compare_runs.sh).
#   carry_on.sh PLAUDEX_EXE ARTIFACTS
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/carry_on_steps.sh"

start_desktop
install_app "$WORK/カウンタ"      # a folder named in Japanese
carry_on_counting
cp "$INI" "$ARTIFACTS/plaudex.ini"
cp "$LOG" "$ARTIFACTS/plaudex.log"
echo "e2e wine carry on: ok"
