#!/usr/bin/env python3
"""Writes the corpus of damaged and hand-edited INI files that the whole program must
survive: it starts, its menus open, a count is kept, exit saves and the bytes it does
not own stay as they were. Each file is what a user's editor, a full disk or another
program could leave. Run from anywhere; the files land in corpus/ beside this script.
"""
from pathlib import Path

OUT = Path(__file__).resolve().parent / "corpus"


def sjis(text: str) -> bytes:
    return text.encode("cp932")


def settings(names: dict, extra: bytes = b"", eol: bytes = b"\r\n") -> bytes:
    lines = [b"[plaudex]", b"ExeCounter=4", b"AllClickCounter=7", b"AllPointCounter=21"]
    for i, name in sorted(names.items()):
        lines.append(b"Plaudex0%d=" % i + name)
    return eol.join(lines) + eol + extra


def slot(name: bytes, eol: bytes = b"\r\n", **keys) -> bytes:
    body = {"Point": b"3", "Goal": b"100", "NowPoint": b"6", "Cycle": b"0"}
    body.update({k: v if isinstance(v, bytes) else v.encode() for k, v in keys.items()})
    return eol.join([b"[" + name + b"]"] + [k.encode() + b"=" + v for k, v in body.items()]) + eol


STALE = sjis("[古い]\r\nPoint=9\r\nメモ=残しておく\r\n")
WALK = sjis("散歩")

CASES = {
    # Line ends of every style; a stale section the program must not touch.
    "crlf": settings({0: WALK}) + slot(WALK) + STALE,
    "lf": settings({0: WALK}, eol=b"\n") + slot(WALK, eol=b"\n") + b"[old]\nx=1\n",
    "cr": settings({0: WALK}, eol=b"\r") + slot(WALK, eol=b"\r") + b"[old]\rx=1\r",
    "mixed_no_final_newline": b"[plaudex]\r\nPlaudex00=Walk\n[Walk]\rPoint=2\r\nNowPoint=1\n"
    + b"[old]\r\nx=1",
    # NUL bytes in a value, a key and a stale section name.
    "nul_bytes": settings({0: b"Walk"}) + slot(b"Walk", GoalMessage=b"a\x00b")
    + b"[st\x00le]\r\nk\x00ey=v\x00\r\n",
    # Bytes CP932 does not define, a lone lead byte before a line end, a cut character
    # at the very end of the file.
    "invalid_cp932": settings({0: b"Walk"}) + slot(b"Walk", GoalMessage=b"\x80\xa0\xfd\xff\x82")
    + b"[\xfe\xfe]\r\nx=\x81\r\ny=\xe0",
    # Numbers and dates nobody can read, and ones outside every range.
    "numbers_and_dates": settings({0: b"Walk", 1: b"Run"},
                                  extra=b"NowPointHide=abc\r\nClickHistory=-7\r\n")
    + slot(b"Walk", Point=b"99999999999", Goal=b"-5", NowPoint=b"garbage",
           LastPointUpDateTime=b"2006/13/45 99:99:99", Cycle=b"24")
    + slot(b"Run", Point=b"0x7FFFFFFF", NowPoint=b"-2147483648",
           LastPointUpDateTime=b"yesterday", ResistPlaudexDateTime=b"\x82\xa0", Cycle=b"$18"),
    # The same section twice, and keys repeated within a section.
    "duplicate_sections_and_keys": settings({0: b"Walk"}) + b"Plaudex00=Shadow\r\n"
    + slot(b"Walk") + b"[plaudex]\r\nExeCounter=99\r\n" + b"[walk]\r\nPoint=8\r\nPoint=9\r\n",
    # Sections without a name, and a header without its closing bracket.
    "empty_and_open_headers": b"[]\r\nx=1\r\n[ ]\r\ny=2\r\n" + settings({0: b"Walk"})
    + b"[Walk\r\nPoint=5\r\n" + slot(b"Walk"),
    "empty_file": b"",
    # A byte order mark right before the settings.
    "utf8_bom": b"\xef\xbb\xbf" + settings({0: b"Walk"}) + slot(b"Walk"),
    # Names whose CP932 codes have twins elsewhere in the code page: ≒ as 87 90, 纊 as
    # ED 40, 髙 as EE E0, ¬ as EE F9. Their bytes must come back as they are.
    "duplicate_codes": settings({0: b"\x87\x90\xed\x40", 1: b"\xee\xe0\xee\xf9"})
    + slot(b"\x87\x90\xed\x40", GoalMessage=b"\xee\xe0!") + slot(b"\xee\xe0\xee\xf9"),
    # A name holding ']' and one ending in a lone lead byte, with the headers the
    # program writes for them.
    "bracket_and_lead_byte_names": settings({0: b"a]b", 1: b"Walk\x82"})
    + slot(b"a]b") + slot(b"Walk\x82"),
    # Two slots of one name (the file compares names without ASCII case).
    "same_name_twice": settings({0: b"Walk", 3: b"WALK"}) + slot(b"Walk"),
    # A goal message longer than any buffer of the Windows program.
    "long_goal_message": settings({0: b"Walk"}) + slot(b"Walk", GoalMessage=sjis("長") * 1500),
    # Counters at the top of their range.
    "counters_at_the_limit": b"[plaudex]\r\nExeCounter=2147483647\r\nAllClickCounter=2147483647\r\n"
    + b"AllPointCounter=2147483647\r\nPlaudex00=Walk\r\n" + slot(b"Walk", Point=b"10",
                                                             NowPoint=b"2147483647"),
}


def main() -> None:
    OUT.mkdir(exist_ok=True)
    for name, data in CASES.items():
        (OUT / (name + ".ini")).write_bytes(data)


if __name__ == "__main__":
    main()
