#!/usr/bin/env python3
"""Writes report_golden.log and report_golden.ini: a user's history as the program
writes it (CP932, CR LF), with the odd lines a real log collects. The report made on
2024/03/05 from these files has the figures that tests/report/report_page.sh checks.

    python3 tests/data/make_report_golden.py
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent


def line(stamp, old, new, name, message=""):
    def pad(n):
        text = str(abs(n))
        text = ("-" + text) if n < 0 else text
        return text.rjust(5, "0")

    return f"{stamp} {pad(old)} => {pad(new)} 「{name}」{message}\r\n".encode("cp932")


RUN = "ランニング"
RUN_GOAL = "目標達成「やった」"
READ = "読書"
RESET = "リセットしました。"

log = b"".join([
    # 読書: a streak across the year end; its goal message is empty, so only the
    # reset that answers the goal question shows the goal.
    line("2023/12/29 20:00:00", 0, 0, READ, "登録・修正しました。"),
    line("2023/12/30 21:00:00", 0, 1, READ),
    line("2023/12/31 21:00:00", 1, 2, READ),
    line("2024/01/01 21:00:00", 2, 3, READ),
    line("2024/01/01 21:00:00", 2, 0, READ, RESET),
    line("2024/01/02 21:00:00", 0, 1, READ),
    # An action deleted since.
    line("2024/02/10 18:00:00", 0, 3, "腕立て"),
    line("2024/02/11 18:00:00", 0, 0, "腕立て", "削除しました。"),
    b"\r\n",
    "メモ: 手で書き足した行\r\n".encode("cp932"),
    # ランニング: four days across a leap day and a month end, the goal reached with a
    # message holding brackets, a day off, then three days up to today.
    line("2024/02/27 07:10:00", 0, 5, RUN),
    line("2024/02/28 07:10:00", 5, 10, RUN),
    line("2024/02/29 07:10:00", 10, 15, RUN),
    line("2024/03/01 07:10:00", 15, 20, RUN, RUN_GOAL),
    line("2024/03/01 07:10:00", 15, 0, RUN, RESET),
    # A line cut by a full disk, the next line written straight after it: the day's
    # only count is lost with it.
    line("2024/03/02 06:59:00", 0, 5, RUN)[:30],
    line("2024/03/02 07:00:00", 0, 5, RUN),
    line("2024/03/03 07:00:00", 0, 5, RUN),
    line("2024/03/04 07:00:00", 5, 10, RUN),
    line("2024/03/04 08:00:00", 10, 15, RUN),
    line("2024/03/04 08:01:00", 15, 10, RUN),
    # Points of six digits.
    line("2024/03/05 06:30:00", 123456, 123466, "貯金"),
    line("2024/03/05 07:00:00", 10, 15, RUN),
    # The last line, cut.
    line("2024/03/05 09:00:00", 15, 20, RUN)[:25],
])
(HERE / "report_golden.log").write_bytes(log)

ini = "\r\n".join([
    "[plaudex]",
    "ClickHistory=1",
    f"Plaudex00={RUN}",
    f"Plaudex01={READ}",
    f"[{RUN}]",
    f"GoalMessage={RUN_GOAL}",
    "Point=5",
    "Goal=20",
    f"[{READ}]",
    "GoalMessage=",
    "Point=1",
    "Goal=3",
    "",
]).encode("cp932")
(HERE / "report_golden.ini").write_bytes(ini)
