#!/usr/bin/env bash
# Extracts the marked texts into po/plaudex.pot and merges them into po/en.po.
# Run from anywhere after marking a text with Tr(), TrNoop() or TrFormat(); then
# write the English of each new entry (msgstr "") in po/en.po, and review and
# unmark any entry msgmerge flagged "fuzzy". The catalogue test fails until then.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/extract_texts.sh po/plaudex.pot
msgmerge --quiet --update --backup=none po/en.po po/plaudex.pot
# Texts no longer marked go, rather than linger as obsolete entries.
msgattrib --no-obsolete --output-file=po/en.po po/en.po
msgfmt --check --output-file=/dev/null po/en.po
