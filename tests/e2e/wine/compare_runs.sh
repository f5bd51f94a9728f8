#!/usr/bin/env bash
# Compares the INI and log that the Linux program and plaudex.exe wrote for the same
# steps: byte for byte, once their date stamps are replaced.
#   compare_runs.sh LINUX_ARTIFACTS WINDOWS_ARTIFACTS
set -euo pipefail
source "$(dirname "$0")/carry_on_steps.sh"
status=0
for file in plaudex.ini plaudex.log; do
  if ! cmp -s <(normalised "$1/$file") <(normalised "$2/$file"); then
    echo "FAIL: $file differs between Linux and Windows" >&2
    diff <(normalised "$1/$file" | iconv -f CP932 -t UTF-8 | cat -A) \
      <(normalised "$2/$file" | iconv -f CP932 -t UTF-8 | cat -A) >&2 || true
    status=1
  fi
done
[ $status -eq 0 ] && echo "Linux and Windows wrote the same bytes"
exit $status
