#!/usr/bin/python3
"""The catalogue test: po/en.po answers exactly the texts marked in the sources.

Run by ctest from the top of the repository:  python3 tools/check_catalogue.py

Fails, naming each text, when a marked text has no English (missing, empty or
fuzzy), when po/en.po holds a text no longer marked, when po/plaudex.pot is not what
the sources give, or when msgfmt --check finds a fault. tools/update_catalogue.sh
brings the POT and the PO up to date; the English is a person's to write.
"""

import os
import re
import subprocess
import sys
import tempfile

from po_file import messages

# A place for an argument: "%s", or "%2$s" in an English that names them in its order.
PLACE = re.compile(r"%(?:[1-9]\$)?s")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    os.chdir(root)
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        pot = os.path.join(tmp, "fresh.pot")
        subprocess.run(["bash", "tools/extract_texts.sh", pot], check=True)
        marked = {e.msgid for e in messages(pot)}
    committed = {e.msgid for e in messages("po/plaudex.pot")}
    english = {e.msgid: e for e in messages("po/en.po")}

    for text in sorted(marked):
        entry = english.get(text)
        if entry is None:
            problems.append(f"no English entry for the marked text {text!r}")
        elif not entry.msgstr:
            problems.append(f"empty English for {text!r}")
        elif "fuzzy" in entry.flags:
            problems.append(f"fuzzy English (review it) for {text!r}")
        elif len(PLACE.findall(entry.msgid)) != len(PLACE.findall(entry.msgstr)):
            problems.append(f"the English of {text!r} does not keep its %s places")
    for text in sorted(set(english) - marked):
        problems.append(f"po/en.po holds a text no longer marked: {text!r}")
    with open("po/en.po", encoding="utf-8") as f:
        if any(line.startswith("#~") for line in f):
            problems.append("po/en.po holds obsolete entries (#~): run tools/update_catalogue.sh")
    if committed != marked:
        problems.append("po/plaudex.pot is out of date: run tools/update_catalogue.sh")
    check = subprocess.run(["msgfmt", "--check", "--output-file=/dev/null", "po/en.po"],
                           capture_output=True, text=True)
    if check.returncode != 0:
        problems.append("msgfmt --check po/en.po: " + check.stderr.strip())

    for p in problems:
        print("catalogue:", p, file=sys.stderr)
    print(f"catalogue: {len(marked)} marked texts, {len(english)} English entries")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
