#!/usr/bin/env python3
"""What one command-line call costs as a status bar makes it, side by side in one run:
`plaudex --status --json` and `--count 0` through the running copy (under Xvfb and a tray),
`--status` with no copy running, `--version`, and the floor: a minimal C client that makes the
same socket round trip as the first. Each call is a whole process; for each the median wall
time, CPU time (user + system) and peak resident memory are printed. The calls take turns,
after one untimed warm-up each. Reports only; never fails on the figures.

    bench/command_line/measure.py [-n RUNS] [-b BUILD_DIR] [-d FOLDER]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

parser = argparse.ArgumentParser()
parser.add_argument("-n", type=int, default=30, help="timed calls of each kind")
parser.add_argument("-b", default="build", help="the build folder")
parser.add_argument("-d", default=None, help="where the program's folder goes (default /tmp)")
options = parser.parse_args()
root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = options.b if os.path.isabs(options.b) else os.path.join(root, options.b)
app = os.path.join(build, "src", "app")
floor = os.path.join(build, "bench", "command_line", "plaudex_floor_client")
meter = os.path.join(build, "bench", "command_line", "plaudex_call_meter")

ini = b"[plaudex]\r\nPlaudex00=Run\r\nClickHistory=1\r\n[Run]\r\nPoint=1\r\nGoal=10000\r\nCycle=0\r\n"
work = tempfile.mkdtemp(prefix="plaudex-cli-bench-", dir=options.d)
processes = []


def folder(name, runtime):
    path = os.path.join(work, name)
    os.makedirs(os.path.join(path, "runtime"), mode=0o700)
    for program in ("plaudex", "plaudex-cli.so", "plaudex-tray.so"):
        shutil.copy2(os.path.join(app, program), path)
    with open(os.path.join(path, "plaudex.ini"), "wb") as f:
        f.write(ini)
    return path


def call(where, argv):
    """One call as a whole process: wall seconds, CPU seconds, peak RSS in KB."""
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(where, "runtime"),
               XDG_STATE_HOME=os.path.join(where, "state"))
    done = subprocess.run([meter] + argv, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv)} exited {done.returncode}")
    wall, cpu, rss = (int(v) for v in done.stdout.split())
    return wall / 1e6, cpu / 1e6, rss


try:
    running = folder("running", True)
    offline = folder("offline", False)
    display = 150
    while os.path.exists(f"/tmp/.X{display}-lock"):
        display += 1
    os.environ["DISPLAY"] = f":{display}"
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(subprocess.Popen(["Xvfb", os.environ["DISPLAY"], "-noreset", "-screen", "0",
                                       "1024x768x24", "-nolisten", "tcp"], **quiet))
    for _ in range(50):
        if subprocess.run(["xdpyinfo"], **quiet).returncode == 0:
            break
        time.sleep(0.1)
    processes.append(subprocess.Popen(["trayer", "--edge", "bottom"], **quiet))
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(running, "runtime"),
               XDG_STATE_HOME=os.path.join(running, "state"))
    processes.append(subprocess.Popen([os.path.join(running, "plaudex")], cwd=running, env=env,
                                      **quiet))
    for _ in range(100):
        if subprocess.run([floor], env=env, **quiet).returncode == 0:
            break
        time.sleep(0.1)

    kinds = {
        "--status --json, running copy": (running, [os.path.join(running, "plaudex"), "--status", "--json"]),
        "--count 0, running copy": (running, [os.path.join(running, "plaudex"), "--count", "0"]),
        "--status, no copy running": (offline, [os.path.join(offline, "plaudex"), "--status"]),
        "--version": (offline, [os.path.join(offline, "plaudex"), "--version"]),
        "C client, same round trip": (running, [floor, "status-json"]),
    }
    figures = {kind: [] for kind in kinds}
    for kind, (where, argv) in kinds.items():
        call(where, argv)
    for _ in range(options.n):
        for kind, (where, argv) in kinds.items():
            figures[kind].append(call(where, argv))

    fs = subprocess.run(["df", "--output=fstype", work], capture_output=True, text=True).stdout.split()[-1]
    print(f"runs: {options.n} of each, folder on {fs}; medians")
    print(f"{'call':32} {'wall ms':>8} {'CPU ms':>8} {'peak RSS KB':>12}")
    for kind, rows in figures.items():
        wall = statistics.median(r[0] for r in rows) * 1000
        cpu = statistics.median(r[1] for r in rows) * 1000
        rss = statistics.median(r[2] for r in rows)
        print(f"{kind:32} {wall:8.2f} {cpu:8.2f} {rss:12.0f}")
    client = statistics.median(r[0] for r in figures["C client, same round trip"])
    status = statistics.median(r[0] for r in figures["--status --json, running copy"])
    print(f"--status --json / C client, wall: {status / client:.2f}")
finally:
    for process in reversed(processes):
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
    shutil.rmtree(work, ignore_errors=True)
