#!/usr/bin/env python3
"""Syncs two folders once, as a sync tool between two machines does.

    sync_folders.py [--naming TOOL] [--state FILE] FOLDER_A FOLDER_B

A file changed on one side since the last sync goes to the other side. A file changed on
both sides is a conflict: the newer one (by modification time; A on a tie) keeps the
name on both sides, and the older one is kept on both sides under the tool's conflict
name (--naming: syncthing, syncthing-old, dropbox, nextcloud, nextcloud-user,
nextcloud-old, onedrive, gdrive). A file deleted on one side and unchanged on the other
is deleted there too. Names starting with "." or "~" (lock files and the temporary files
of a save) are left alone, and a conflict copy never gets a conflict copy of its own.

What the last sync saw is kept in --state (default: FOLDER_A.syncstate.json), so the
first run knows no common version and takes every difference for a conflict. Files are
written to a temporary name and renamed, so a program watching a folder never reads half
a file; modification times travel with the files.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import sys
import time

NAMINGS = ["syncthing", "syncthing-old", "dropbox", "nextcloud", "nextcloud-user",
           "nextcloud-old", "onedrive", "gdrive"]
# Who each side is, as the tools name a machine or a user.
DEVICE = {"A": "AAAAAAA", "B": "BBBBBBB"}
COMPUTER = {"A": "MACHINE-A", "B": "MACHINE-B"}
USER = {"A": "ann", "B": "ben"}
CONFLICT_MARKS = re.compile(r"\.sync-conflict-|conflicted copy|_conflict-")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def files_in(root):
    found = {}
    for folder, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith((".", "~"))]
        for name in names:
            if name.startswith((".", "~")):
                continue
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = path
    return found


def copy_over(source, target):
    os.makedirs(os.path.dirname(target) or ".", exist_ok=True)
    temp = os.path.join(os.path.dirname(target), ".syncing." + os.path.basename(target) + ".tmp")
    shutil.copy2(source, temp)
    os.replace(temp, target)


def conflict_name(relative, naming, loser, taken, attempt):
    folder, name = os.path.split(relative)
    stem, ext = os.path.splitext(name)
    moment = time.localtime(time.time() + attempt)
    day = time.strftime("%Y-%m-%d", moment)
    if naming == "syncthing":
        middle = time.strftime(".sync-conflict-%Y%m%d-%H%M%S-", moment) + DEVICE[loser]
    elif naming == "syncthing-old":
        middle = time.strftime(".sync-conflict-%Y%m%d-%H%M%S", moment)
    elif naming == "dropbox":
        number = f" ({attempt})" if attempt else ""
        middle = f" ({COMPUTER[loser]}'s conflicted copy {day}{number})"
    elif naming == "nextcloud":
        middle = time.strftime(" (conflicted copy %Y-%m-%d %H%M%S)", moment)
    elif naming == "nextcloud-user":
        middle = f" (conflicted copy {USER[loser]} " + time.strftime("%Y-%m-%d %H%M%S)", moment)
    elif naming == "nextcloud-old":
        middle = time.strftime("_conflict-%Y%m%d-%H%M%S", moment)
    elif naming == "onedrive":
        middle = "-" + COMPUTER[loser] + (f"-{attempt + 1}" if attempt else "")
    else:  # gdrive
        middle = f" ({attempt + 1})"
    candidate = os.path.join(folder, stem + middle + ext)
    return candidate if candidate not in taken else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--naming", choices=NAMINGS, default="syncthing")
    parser.add_argument("--state")
    parser.add_argument("a")
    parser.add_argument("b")
    args = parser.parse_args()
    roots = {"A": os.path.abspath(args.a), "B": os.path.abspath(args.b)}
    state_file = args.state or roots["A"].rstrip("/") + ".syncstate.json"
    try:
        with open(state_file) as f:
            last = json.load(f)
    except FileNotFoundError:
        last = {}

    found = {side: files_in(root) for side, root in roots.items()}
    for relative in sorted(set(found["A"]) | set(found["B"])):
        paths = {side: found[side].get(relative) for side in "AB"}
        hashes = {side: digest(p) if p else None for side, p in paths.items()}
        changed = {side: hashes[side] != last.get(relative) for side in "AB"}
        present = [side for side in "AB" if paths[side]]
        if len(present) == 1:
            side = present[0]
            other = "B" if side == "A" else "A"
            if relative in last and not changed[side]:
                os.remove(paths[side])  # deleted on the other side
            else:
                copy_over(paths[side], os.path.join(roots[other], relative))
            continue
        if hashes["A"] == hashes["B"]:
            continue
        if not (changed["A"] and changed["B"]) or CONFLICT_MARKS.search(relative):
            winner = "A" if changed["A"] else "B"
            copy_over(paths[winner], paths["B" if winner == "A" else "A"])
            continue
        # Changed on both sides: the newer wins, the older is kept under the tool's name.
        times = {side: os.stat(paths[side]).st_mtime_ns for side in "AB"}
        winner = "B" if times["B"] > times["A"] else "A"
        loser = "B" if winner == "A" else "A"
        taken = set(found["A"]) | set(found["B"])
        attempt = 0
        while (copy := conflict_name(relative, args.naming, loser, taken, attempt)) is None:
            attempt += 1
        os.replace(paths[loser], os.path.join(roots[loser], copy))
        copy_over(os.path.join(roots[loser], copy), os.path.join(roots[winner], copy))
        copy_over(paths[winner], os.path.join(roots[loser], relative))
        print(f"conflict: {relative}: kept {winner}'s, {loser}'s is now {copy}", file=sys.stderr)

    seen = {}
    for relative, path in files_in(roots["A"]).items():
        seen[relative] = digest(path)
    with open(state_file, "w") as f:
        json.dump(seen, f, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
