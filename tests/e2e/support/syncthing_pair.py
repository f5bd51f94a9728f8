#!/usr/bin/env python3
"""Two real Syncthing instances that share one folder between two "machines".

    syncthing_pair.py setup WORK FOLDER_A FOLDER_B
    syncthing_pair.py start WORK
    syncthing_pair.py connect WORK | disconnect WORK
    syncthing_pair.py settle WORK [SECONDS]
    syncthing_pair.py stop WORK

Meant to run inside a network namespace of the test's own (`unshare --net`, loopback
only): both instances listen on 127.0.0.1 and know each other by that address, and
global and local discovery, relays, NAT traversal, STUN, usage and crash reporting and
upgrades are all off before the first start, so nothing would leave the machine even
outside one.

`disconnect` pauses each side's device of the other, as two machines apart (offline);
`connect` lets them meet again. `settle` returns once both sides have scanned their
folder and hold the same version of every file (no file still to pull on either side),
or fails after SECONDS (default 60).
"""

import json
import os
import subprocess
import sys
import time
import urllib.error
import urllib.request
import xml.etree.ElementTree as ET

FOLDER_ID = "plaudex-shared"
SIDES = ("a", "b")
SYNC_PORT = {"a": 22101, "b": 22102}
GUI_PORT = {"a": 28101, "b": 28102}
API_KEY = "plaudex-test-key"


def home(work, side):
    return os.path.join(work, "syncthing-" + side)


def state_file(work):
    return os.path.join(work, "syncthing-pair.json")


def set_text(parent, tag, text):
    node = parent.find(tag)
    if node is None:
        node = ET.SubElement(parent, tag)
    node.text = text


def generate(work, side):
    h = home(work, side)
    out = subprocess.run(["syncthing", "generate", "--home=" + h, "--no-default-folder",
                          "--skip-port-probing"], check=True, capture_output=True, text=True)
    for line in (out.stdout + out.stderr).splitlines():
        if line.startswith("Device ID:"):
            return line.split(":", 1)[1].strip()
    raise SystemExit("no device ID from syncthing generate: " + out.stdout + out.stderr)


def configure(work, side, ids, folders):
    path = os.path.join(home(work, side), "config.xml")
    tree = ET.parse(path)
    root = tree.getroot()
    other = "b" if side == "a" else "a"

    gui = root.find("gui")
    set_text(gui, "address", "127.0.0.1:%d" % GUI_PORT[side])
    set_text(gui, "apikey", API_KEY)

    options = root.find("options")
    for node in options.findall("listenAddress"):
        options.remove(node)
    for node in options.findall("globalAnnounceServer"):
        options.remove(node)
    ET.SubElement(options, "listenAddress").text = "tcp://127.0.0.1:%d" % SYNC_PORT[side]
    for tag, value in [
        ("globalAnnounceEnabled", "false"),
        ("localAnnounceEnabled", "false"),
        ("relaysEnabled", "false"),
        ("natEnabled", "false"),
        ("urAccepted", "-1"),
        ("urSeen", "3"),
        ("autoUpgradeIntervalH", "0"),
        ("crashReportingEnabled", "false"),
        ("startBrowser", "false"),
        ("stunKeepaliveStartS", "0"),
        ("stunServer", ""),
        ("announceLANAddresses", "false"),
        ("reconnectionIntervalS", "1"),
        ("setLowPriority", "false"),
    ]:
        set_text(options, tag, value)

    # The other machine, at its loopback address only.
    for node in root.findall("device"):
        if node.get("id") != ids[side]:
            root.remove(node)
    device = ET.SubElement(root, "device", {
        "id": ids[other], "name": "machine-" + other, "compression": "metadata",
        "introducer": "false", "skipIntroductionRemovals": "false", "introducedBy": ""})
    ET.SubElement(device, "address").text = "tcp://127.0.0.1:%d" % SYNC_PORT[other]
    ET.SubElement(device, "paused").text = "false"
    ET.SubElement(device, "autoAcceptFolders").text = "false"

    for node in root.findall("folder"):
        root.remove(node)
    folder = ET.Element("folder", {
        "id": FOLDER_ID, "label": "plaudex", "path": folders[side], "type": "sendreceive",
        "rescanIntervalS": "5", "fsWatcherEnabled": "true", "fsWatcherDelayS": "1",
        "ignorePerms": "false", "autoNormalize": "true"})
    for device_id in (ids[side], ids[other]):
        ET.SubElement(folder, "device", {"id": device_id, "introducedBy": ""})
    ET.SubElement(folder, "maxConflicts").text = "-1"
    # The folder is the first child after the devices, as Syncthing writes it.
    root.insert(0, folder)
    tree.write(path)


def api(work, side, method, path, body=None):
    request = urllib.request.Request(
        "http://127.0.0.1:%d%s" % (GUI_PORT[side], path), method=method,
        headers={"X-API-Key": API_KEY, "Content-Type": "application/json"},
        data=None if body is None else json.dumps(body).encode())
    with urllib.request.urlopen(request, timeout=5) as response:
        text = response.read().decode()
        return json.loads(text) if text.strip() else None


def load_state(work):
    with open(state_file(work)) as f:
        return json.load(f)


def cmd_setup(work, folder_a, folder_b):
    os.makedirs(work, exist_ok=True)
    folders = {"a": os.path.abspath(folder_a), "b": os.path.abspath(folder_b)}
    ids = {side: generate(work, side) for side in SIDES}
    for side in SIDES:
        configure(work, side, ids, folders)
    with open(state_file(work), "w") as f:
        json.dump({"ids": ids, "folders": folders}, f)


def wait_api(work, side, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        try:
            api(work, side, "GET", "/rest/system/ping")
            return
        except (urllib.error.URLError, ConnectionError, OSError):
            time.sleep(0.2)
    raise SystemExit("syncthing %s did not answer on its API" % side)


def cmd_start(work):
    env = dict(os.environ, STNOUPGRADE="1", STNORESTART="1", STNODEFAULTFOLDER="1",
               STMONITORED="yes")
    pids = {}
    for side in SIDES:
        log = open(os.path.join(work, "syncthing-%s.log" % side), "ab")
        proc = subprocess.Popen(["syncthing", "serve", "--home=" + home(work, side),
                                 "--no-browser", "--no-restart", "--no-upgrade"],
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=env,
                                start_new_session=True)
        pids[side] = proc.pid
    state = load_state(work)
    state["pids"] = pids
    with open(state_file(work), "w") as f:
        json.dump(state, f)
    for side in SIDES:
        wait_api(work, side)


def set_paused(work, paused):
    state = load_state(work)
    for side in SIDES:
        other = "b" if side == "a" else "a"
        api(work, side, "PATCH", "/rest/config/devices/" + state["ids"][other],
            {"paused": paused})


def connected(work):
    state = load_state(work)
    for side in SIDES:
        other = "b" if side == "a" else "a"
        connections = api(work, side, "GET", "/rest/system/connections")["connections"]
        if not connections.get(state["ids"][other], {}).get("connected"):
            return False
    return True


def cmd_connect(work, seconds=60):
    set_paused(work, False)
    end = time.time() + seconds
    while not connected(work):
        if time.time() > end:
            raise SystemExit("the two syncthing instances did not connect")
        time.sleep(0.2)


def cmd_disconnect(work):
    set_paused(work, True)
    end = time.time() + 30
    while True:
        state = load_state(work)
        apart = True
        for side in SIDES:
            other = "b" if side == "a" else "a"
            connections = api(work, side, "GET", "/rest/system/connections")["connections"]
            apart = apart and not connections.get(state["ids"][other], {}).get("connected")
        if apart:
            return
        if time.time() > end:
            raise SystemExit("the two syncthing instances did not part")
        time.sleep(0.2)


def in_sync(work):
    state = load_state(work)
    versions = []
    for side in SIDES:
        other = "b" if side == "a" else "a"
        api(work, side, "POST", "/rest/db/scan?folder=" + FOLDER_ID)
        status = api(work, side, "GET", "/rest/db/status?folder=" + FOLDER_ID)
        if status["state"] != "idle" or status["needTotalItems"] != 0:
            return False
        completion = api(work, side, "GET", "/rest/db/completion?folder=%s&device=%s" %
                         (FOLDER_ID, state["ids"][other]))
        if completion["needItems"] != 0 or completion["needDeletes"] != 0:
            return False
        versions.append((status["globalFiles"], status["globalBytes"], status["version"]))
    return versions[0][:2] == versions[1][:2]


def cmd_settle(work, seconds=60):
    end = time.time() + seconds
    streak = 0
    # Three looks in a row: a scan may start a pull that the first look cannot see yet.
    while streak < 3:
        if time.time() > end:
            raise SystemExit("the two folders did not settle within %s s" % seconds)
        streak = streak + 1 if in_sync(work) else 0
        time.sleep(0.7)


def cmd_stop(work):
    try:
        state = load_state(work)
    except FileNotFoundError:
        return
    for side in SIDES:
        try:
            api(work, side, "POST", "/rest/system/shutdown")
        except (urllib.error.URLError, ConnectionError, OSError):
            pass
    for pid in state.get("pids", {}).values():
        for _ in range(50):
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.1)
        else:
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    command, work = argv[1], argv[2]
    if command == "setup":
        cmd_setup(work, argv[3], argv[4])
    elif command == "start":
        cmd_start(work)
    elif command == "connect":
        cmd_connect(work)
    elif command == "disconnect":
        cmd_disconnect(work)
    elif command == "settle":
        cmd_settle(work, float(argv[3]) if len(argv) > 3 else 60)
    elif command == "stop":
        cmd_stop(work)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
