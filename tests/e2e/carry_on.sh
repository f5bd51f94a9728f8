#!/usr/bin/env bash
# The Linux program through the same steps as plaudex.exe under Wine (see
# wine/carry_on_steps.sh); its INI and log are kept in ARTIFACTS, where the Windows
# run is compared with them.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/wine/carry_on_steps.sh"

start_desktop
carry_on_counting
cp "$INI" "$ARTIFACTS/plaudex.ini"
cp "$LOG" "$ARTIFACTS/plaudex.log"
echo "e2e carry on: ok"
