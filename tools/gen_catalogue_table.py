#!/usr/bin/python3
"""Writes the English catalogue table compiled into the program, from po/en.po.

Run by the build:  python3 tools/gen_catalogue_table.py po/en.po OUTPUT.cpp

The table holds each translated text, sorted by the bytes of its Japanese source so
the program looks texts up by binary search; no message library is needed at run
time, on Linux and on Windows alike. Untranslated and fuzzy entries are left out,
and the tests' catalogue check names them.
"""

import sys

from po_file import c_string, messages


def main():
    po_path, out_path = sys.argv[1], sys.argv[2]
    entries = [e for e in messages(po_path) if e.msgstr and "fuzzy" not in e.flags]
    entries.sort(key=lambda e: e.msgid.encode("utf-8"))
    lines = [
        "// Generated from po/en.po by tools/gen_catalogue_table.py; do not edit.",
        '#include "base/catalogue_table.h"',
        "",
        "using namespace std::string_view_literals;",
        "",
        "const CatalogueEntry EnglishCatalogue[] = {",
    ]
    for e in entries:
        lines.append(f"    {{{c_string(e.msgid)}sv, {c_string(e.msgstr)}}},")
    if not entries:
        lines.append('    {""sv, ""},')
    lines.append("};")
    lines.append(f"const std::size_t EnglishCatalogueSize = {len(entries)};")
    text = "\n".join(lines) + "\n"
    try:
        with open(out_path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
