#!/usr/bin/env bash
# carry_on.sh on an English Windows: the same steps reach the English menus and boxes
# by the same keys, and the INI and log kept in ARTIFACTS are compared with the
# Japanese run's by scripts/test.sh (compare_runs.sh): the same bytes.
#   carry_on_english.sh PLAUDEX_EXE ARTIFACTS
WINE_PROGRAM_LOCALE=en_US.UTF-8
PROGRAM_TITLE="Plaudex Counter"
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/carry_on_steps.sh"

start_desktop
install_app "$WORK/カウンタ"
carry_on_counting
cp "$INI" "$ARTIFACTS/plaudex.ini"
cp "$LOG" "$ARTIFACTS/plaudex.log"
echo "e2e wine carry on in English: ok"
