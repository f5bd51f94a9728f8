#!/usr/bin/env bash
# Writes the texts marked in src/ for translation into the POT file OUTPUT.
# Usage: tools/extract_texts.sh OUTPUT   (run from the top of the repository)
set -euo pipefail
output=$1
mapfile -t sources < <(find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
xgettext --from-code=UTF-8 --language=C++ -k --keyword=Tr --keyword=TrNoop \
  --keyword=TrFormat:1 --flag=TrFormat:1:c-format --add-location=file --sort-by-file \
  --package-name=plaudex --msgid-bugs-address=https://github.com/plaudex/plaudex/issues \
  --copyright-holder="the plaudex authors" --output="$output" "${sources[@]}"
