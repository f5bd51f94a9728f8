#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into corpus/<target>/ beside this script.

Small files that each open a door the fuzzer would take long to find by itself: a real
settings section with Japanese slot names in CP932, every line-end style, a byte order
mark, quotes and blanks around values, a long value, names holding ']' or ending in a
lone lead byte, bytes CP932 does not define and its duplicate codes. Run from anywhere;
it replaces what the corpus folders held.
"""
import shutil
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent
CORPUS = HERE / "corpus"


def sjis(text: str) -> bytes:
    return text.encode("cp932")


def text_field(data: bytes) -> bytes:
    """A text as the targets' reader takes it: its length in one byte, or in two with the
    top bit of the first set."""
    if len(data) < 0x80:
        return bytes([len(data)]) + data
    assert len(data) < 0x8000
    return bytes([0x80 | len(data) >> 8, len(data) & 0xFF]) + data


# The program's own file: the settings section, then slot sections named by the user.
SETTINGS = [
    "[plaudex]",
    "ExeCounter=12",
    "InstallDateTime=2006/08/01 08:00:00",
    "LastExeDateTime=2006/08/18 09:05:03",
    "ClickHistory=1",
    "Plaudex0=早起き",
    "Plaudex1=ジョギング",
    "Plaudex2=ソ]ゾ表",
    "[早起き]",
    "Point=1",
    "NowPoint=7",
    "Goal=10",
    "Cycle=1",
    "GoalMessage=よくできました！",
    "LastPointUpDateTime=2006/08/18 06:30:00",
    "[ジョギング]",
    "Point=5",
    "NowPoint=0",
    "Goal=100",
    "GoalMessage=",
]


def lines(items, end="\r\n", final=True):
    body = end.join(items)
    return sjis(body + end if final else body)


def ini_documents():
    long_value = "長い" * 700 + "x" * 600  # well past 2047 bytes
    return {
        "settings_crlf": lines(SETTINGS),
        "settings_lf": lines(SETTINGS, "\n"),
        "settings_cr": lines(SETTINGS, "\r"),
        "mixed_ends_no_final": sjis("[a]\r\nk=1\nj=2\r[b]\nk=3"),
        "bom": b"\xef\xbb\xbf" + lines(SETTINGS[:4]),
        "quotes_blanks": lines(["[q]", 'A="  inner  "', "B='x'", "  C  =  padded  ", 'D="', "E=\t"]),
        "long_value": lines(["[plaudex]", "GoalMessage=" + long_value, "Goal=3"]),
        "bracket_names": sjis("[a]b]\r\nPoint=1\r\n[ゾ]\r\nPoint=2\r\n[x")
        + b"\x81]\r\nPoint=3\r\n",
        "odd_bytes": b"[\x80\xa0\xfd]\r\nk=\x00\xff\x81\r\n\x81=v\r\n;c=1\r\nno equals\r\n"
        + b"  [  spaced  ]  \r\n[]\r\nk=empty name\r\n[unclosed\r\nk=v\r\n",
        "duplicates": lines(["orphan=1", "[s]", "k=1", "K=2", "[S]", "k=3", "[s]"]),
        "nec_ibm_codes": b"[\x87\x90\xed\x40]\r\nGoalMessage=\xee\xe0\xee\xf9\xfa\x5c\r\n",
        "empty": b"",
    }


def ini_document_seeds():
    names = [b"", sjis("早起き"), b"a]b", b"x\x81", sjis("ゾ]"), b" padded ", b"plaudex"]
    values = [b"", sjis("よくできました"), b'  "quoted"  ', b"'", b"x\x81", b"a=b;c"]
    seeds = {}
    docs = ini_documents()
    for i, (doc_name, doc) in enumerate(docs.items()):
        # Vary the choices across seeds: section, key and value modes, and the picks.
        modes = (i % 4) | ((i // 2 % 4) << 2) | ((i % 8) << 4)
        name = names[i % len(names)]
        value = values[i % len(values)]
        seeds[doc_name] = bytes([modes, i, 3 * i]) + text_field(name) + text_field(value) + doc
    # The hand-edited files the whole program is tested on, with the same choices each.
    for i, path in enumerate(sorted((HERE.parent / "data" / "corpus").glob("*.ini"))):
        seeds["data_" + path.stem] = bytes([i * 37 % 256, i, i + 1]) + text_field(names[i % len(names)]) \
            + text_field(values[i % len(values)]) + path.read_bytes()
    # Names that once had no header that could hold them.
    for j, name in enumerate([b"a]b", b"x\x81", b"]"]):
        seeds[f"new_name_{j}"] = bytes([1 | 1 << 2, 0, 1]) + text_field(name) + text_field(b"v") \
            + docs["settings_crlf"]
    return seeds


def ini_file_seeds():
    def seed(number, section, key, value):
        return struct.pack(">i", number) + b"".join(
            text_field(t.encode("utf-8", "surrogatepass")) for t in (section, key, value))

    return {
        "japanese": seed(12, "早起き", "GoalMessage", "よくできました！"),
        "raw_lf": seed(-1, "plaudex", "GoalMessage", "a\uf70ab"),
        "raw_cr": seed(0, "plaudex", "k", "\uf70d"),
        "raw_bytes": seed(7, "\uf781\uf740", "Point", "\uf7ff\uf780x"),
        "line_end": seed(1, "a\r\nb", "k", "v"),
        "bracket_name": seed(2147483647, "a]b", "Point", "  quoted  "),
        "unmappable": seed(-2147483648, "😀", "k", "€"),
    }


def cp932_seeds():
    return {
        "japanese": sjis("早起きジョギング、よくできました！ｱｲｳ①Ⅰ"),
        "ascii": b"[plaudex]\r\nExeCounter=12\r\n",
        "undefined": b"\x80\xa0\xfd\xfe\xff\x81\x7f\x81",
        "lone_lead_end": b"abc\x9f",
        "nec_ibm_duplicates": b"\x87\x90\x87\x91\x87\x92\xed\x40\xee\xe0\xee\xf9\xfa\x54\xfa\x5c",
        "user_defined": b"\xf0\x40\xf9\xfc",
        "utf8_text": "早起き ≒ ¬ ∵ \uf70a".encode("utf-8"),
    }


def date_number_seeds():
    texts = [
        "2006/08/18 09:05:03", "2006/8/1", "0001/01/01 00:00:00", "9999/12/31 23:59:59",
        "2000/02/29 12:00", "1900/02/29", "2006/08/18 24:00:00", "-5", "  +2147483647",
        "-2147483648", "2147483648", "$FFFFFFFF", "0x10", "-0X7fffffff", "16 x", "",
    ]
    seeds = {f"text_{i:02d}": t.encode("ascii") for i, t in enumerate(texts)}
    # Counts, values and widths in the first bytes.
    seeds["count_epoch"] = struct.pack("<qi", 59_926_521_600_000, 5) + b"0"
    seeds["count_day_one"] = struct.pack("<qi", 86_400_000, -1) + b"*"
    seeds["value_half"] = struct.pack("<di", 0.5, 4) + b" "
    return seeds


JOURNAL_A = lines([
    "1\t2026-12-14T10:01:00+09:00\tcount\tWalk\tNowPoint=+1\tAllClickCounter=+1"
    "\tAllPointCounter=+1\tLastPointUpDateTime=>2026/12/14 10:01:00\tPointsBefore=10"
    "\tLine=2026/12/14 10:01:00 00010 => 00011 「Walk」",
    "2\t2026-12-14T10:02:00+09:00\treset\tWalk\tNowPoint=-11"
    "\tLastPointUpDateTime=2026/12/14 10:01:00>\tPointsBefore=11",
    "3\t2026-12-14T10:03:00+09:00\tedit\tRun\tNowPoint=+7\tPointsBefore=20\tSeen=00ff00ff00ff00ff",
])
JOURNAL_B = lines([
    "1\t2026-12-14T10:01:30+09:00\tundo\tRun\tNowPoint=-5\tAllClickCounter=-1"
    "\tAllPointCounter=-5\tPointsBefore=20",
    "2\t2026-02-31T10:00:00+09:00\tcount\tWalk\tNowPoint=+1",
    "3\t2026-12-14T10:04:00+09:00\tgift\tWalk\tNowPoint=+2\tColour=red",
])
MERGE_INI = (
    "[plaudex]\r\nAllClickCounter=10\r\nAllPointCounter=30\r\nPlaudex00=Walk\r\n"
    "Plaudex01=Run\r\nMerged={vector},=10/30,@0=10~5e76,@1=20~89b2,#00000000\r\n"
    "[Walk]\r\nPoint=1\r\nNowPoint={walk}\r\nLastPointUpDateTime=\r\n"
    "[Run]\r\nPoint=5\r\nNowPoint={run}\r\n"
)


def journal_seeds():
    return {"own": JOURNAL_A, "other": JOURNAL_B, "torn": JOURNAL_A[:-7],
            "out_of_order": JOURNAL_B + JOURNAL_A}


def merged_key_seeds():
    keys = ["aa:3,bb:1,=10/30,@0=10~5e76,#01234567", "aa:1,aa:9,,junk,:4,=x/y,@7=~,#zz",
            "a\u00e9:2", "", "aa:18446744073709551615"]
    return {f"key_{i}": text_field(k.encode("utf-8")) + b"AllClickCounter=3\r\nPlaudex00=Walk\r\n"
            for i, k in enumerate(keys)}


def merge_copy_seeds():
    current = MERGE_INI.format(vector="aa:2", walk=0, run=20).encode("ascii")
    copy = MERGE_INI.format(vector="aa:1,bb:1", walk=11, run=15).encode("ascii")
    edited = MERGE_INI.format(vector="bb:3", walk=40, run=15).encode("ascii")
    return {
        "both": text_field(current) + text_field(copy) + text_field(JOURNAL_A) + JOURNAL_B,
        "edited": text_field(current) + text_field(edited) + text_field(JOURNAL_A) + JOURNAL_B,
        "bare": text_field(b"[plaudex]\r\n") + text_field(copy) + text_field(b"") + JOURNAL_B,
    }


def write(target, seeds):
    folder = CORPUS / target
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


def main():
    write("fuzz_ini_document", ini_document_seeds())
    write("fuzz_ini_file", ini_file_seeds())
    write("fuzz_cp932", cp932_seeds())
    write("fuzz_date_number", date_number_seeds())
    write("fuzz_journal", journal_seeds())
    write("fuzz_merged_key", merged_key_seeds())
    write("fuzz_merge_copy", merge_copy_seeds())


if __name__ == "__main__":
    main()
