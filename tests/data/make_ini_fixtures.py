#!/usr/bin/env python3
"""Writes the CP932 INI fixtures of the common unit tests.

The expected file after the batch is written out here by hand, line by line, never
produced by the code under test. Run from anywhere; the files land beside this script.
"""
from pathlib import Path

HERE = Path(__file__).resolve().parent


def sjis(text: str) -> bytes:
    return text.encode("cp932")


# Read rules: one section per concern, and section names whose trail bytes look like
# ASCII: ソ (83 5C), ゾ (83 5D = ']'), ー (81 5B = '['), ア (83 41) / ヂ (83 61).
READ_RULES = b"".join([
    b"Orphan=before any section\r\n",
    b"[Rules]\r\n",
    sjis("ー=long vowel, its trail byte is '['\r\n"),
    b"Bracket=[not a section]\r\n",
    b"  Spaced  =   padded value  \r\n",
    b"Tabbed\t=\tx\t\r\n",
    b'Quoted="  inner  "\r\n',
    b"Single='q'\r\n",
    b"Mixed=\"x'\r\n",
    b'OneQuote="\r\n',
    b"Empty=\r\n",
    b";Comment=hidden\r\n",
    b"  ; Indented=hidden\r\n",
    b"NoEquals line\r\n",
    b"Dup=first\r\n",
    b"DUP=second\r\n",
    b"Eq=a=b\r\n",
    b"Lf=lf line\n",
    b"Cr=cr line\r",
    b"After=after cr\r\n",
    sjis("Japanese=日本語の値\r\n"),
    sjis("ア=katakana a\r\n"),
    sjis("ヂ=katakana di\r\n"),
    sjis("表=hyou\r\n"),
    b"[ Spaced Section ]  trailing text\r\n",
    b"K=spaced\r\n",
    b"[Unclosed\r\n",
    b"K=unclosed\r\n",
    b"[rules]\r\n",
    b"Late=second section of the same name\r\n",
    sjis("[ソース]\r\n"),
    b"K=so\r\n",
    sjis("[ゾ]\r\n"),
    b"K=zo\r\n",
    sjis("[ー]\r\n"),
    b"K=chouon\r\n",
    sjis("[ア]\r\n"),
    b"K=a\r\n",
    sjis("[ヂ]\r\n"),
    b"K=di\r\n",
    b"[Numbers]\r\n",
    b"Dec=42\r\n",
    b"Neg=-17\r\n",
    b"Plus=+5\r\n",
    b'Blank=" 12"\r\n',
    b"HexDollar=$FFFFFFFF\r\n",
    b"HexLower=0x10\r\n",
    b"HexUpper=0X7fffffff\r\n",
    b"NegHex=-$10\r\n",
    b"HexNine=$123456789\r\n",
    b"HexNone=$\r\n",
    b"HexBad=0x1G\r\n",
    b"Max=2147483647\r\n",
    b"Min=-2147483648\r\n",
    b"Over=2147483648\r\n",
    b"Under=-2147483649\r\n",
    b"Trail=16 abc\r\n",
    b"Empty=\r\n",
    b"Text=abc\r\n",
    b"Fraction=1.5\r\n",
    b"SignOnly=-\r\n",
])

# A long-used settings file: comments, odd spacing, a header with text after ']', LF-only
# and CR-only lines, Japanese names and values, and no line end at the very end.
BEFORE = b"".join([
    sjis("; plaudex の設定\r\n"),
    b"[plaudex]\r\n",
    b"InstallDateTime=2006/08/18 09:05:03\r\n",
    b"  exeCounter = 5   \r\n",
    b"AllClickCounter=12\n",
    b"NowPointHide=1\r",
    b"\r\n",
    b"; trailing comment\r\n",
    sjis("  [ ソース ]  ; note\r\n"),
    sjis("GoalMessage=よくできました\r\n"),
    b"Point=3\r\n",
    b"\r\n",
    sjis("[ゾ]\n"),
    b"Point=1\n",
    sjis("[ア]\r\n"),
    b"NowPoint=10\r\n",
    sjis("[ヂ]\r\n"),
    b"NowPoint=20",
])

AFTER = b"".join([
    sjis("; plaudex の設定\r\n"),
    b"[plaudex]\r\n",
    b"InstallDateTime=2006/08/18 09:05:03\r\n",
    b"exeCounter=6\r\n",
    b"AllClickCounter=12\n",
    b"NowPointHide=1\r",
    b"LastExitDateTime=2006/08/19 10:00:00\r\n",
    b"\r\n",
    b"; trailing comment\r\n",
    sjis("  [ ソース ]  ; note\r\n"),
    sjis("GoalMessage=よくできました\r\n"),
    b"Point=3\r\n",
    b"Cycle=24\r\n",
    b"\r\n",
    sjis("[ゾ]\n"),
    b"Point=1\n",
    b"Equal=1\r\n",
    sjis("[ア]\r\n"),
    b"NowPoint=11\r\n",
    sjis("[ヂ]\r\n"),
    b"NowPoint=20\r\n",
    sjis("[新しい枠]\r\n"),
    sjis("GoalMessage=達成！\r\n"),
])

for name, data in [
    ("ini_read_rules.ini", READ_RULES),
    ("ini_batch_before.ini", BEFORE),
    ("ini_batch_after.ini", AFTER),
]:
    (HERE / name).write_bytes(data)
