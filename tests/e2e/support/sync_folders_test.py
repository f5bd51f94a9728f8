#!/usr/bin/env python3
"""Checks sync_folders.py: what it copies, deletes and renames, for every naming."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sync_folders.py")

# What each tool calls the older plaudex.ini (the shapes plaudex recognises).
SHAPES = {
    "syncthing": r"plaudex\.sync-conflict-\d{8}-\d{6}-[A-Z]{7}\.ini",
    "syncthing-old": r"plaudex\.sync-conflict-\d{8}-\d{6}\.ini",
    "dropbox": r"plaudex \(MACHINE-[AB]'s conflicted copy \d{4}-\d\d-\d\d\)\.ini",
    "nextcloud": r"plaudex \(conflicted copy \d{4}-\d\d-\d\d \d{6}\)\.ini",
    "nextcloud-user": r"plaudex \(conflicted copy [a-z]+ \d{4}-\d\d-\d\d \d{6}\)\.ini",
    "nextcloud-old": r"plaudex_conflict-\d{8}-\d{6}\.ini",
    "onedrive": r"plaudex-MACHINE-[AB]\.ini",
    "gdrive": r"plaudex \(1\)\.ini",
}
# Where a tool names the machine or user of the copy: a's, whose version was older.
LOSER_MARK = {"syncthing": "AAAAAAA", "dropbox": "MACHINE-A", "nextcloud-user": "ann",
              "onedrive": "MACHINE-A"}


def write(path, text, mtime=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


def read(path):
    with open(path) as f:
        return f.read()


class SyncFolders(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.a = os.path.join(self.tmp.name, "a")
        self.b = os.path.join(self.tmp.name, "b")
        os.makedirs(self.a)
        os.makedirs(self.b)

    def tearDown(self):
        self.tmp.cleanup()

    def sync(self, naming="syncthing"):
        subprocess.run([sys.executable, SCRIPT, "--naming", naming, self.a, self.b], check=True,
                       stderr=subprocess.DEVNULL)

    def test_one_sided_changes_travel_and_hidden_files_stay(self):
        write(f"{self.a}/plaudex.ini", "v1")
        write(f"{self.a}/plaudex.journal/aa.log", "1\n")
        write(f"{self.a}/.plaudex.ini.lock", "")
        self.sync()
        self.assertEqual(read(f"{self.b}/plaudex.ini"), "v1")
        self.assertEqual(read(f"{self.b}/plaudex.journal/aa.log"), "1\n")
        self.assertFalse(os.path.exists(f"{self.b}/.plaudex.ini.lock"))
        # Only b changed it since: b's goes over, no conflict.
        write(f"{self.b}/plaudex.ini", "v2")
        write(f"{self.a}/plaudex.journal/aa.log", "1\n2\n")
        self.sync()
        self.assertEqual(read(f"{self.a}/plaudex.ini"), "v2")
        self.assertEqual(read(f"{self.b}/plaudex.journal/aa.log"), "1\n2\n")
        self.assertEqual(sorted(os.listdir(self.a)), [".plaudex.ini.lock", "plaudex.ini",
                                                      "plaudex.journal"])
        # A file moved away on one side is gone from the other too.
        os.makedirs(f"{self.a}/plaudex.merged")
        os.rename(f"{self.a}/plaudex.ini", f"{self.a}/plaudex.merged/plaudex.ini")
        self.sync()
        self.assertFalse(os.path.exists(f"{self.b}/plaudex.ini"))
        self.assertTrue(os.path.exists(f"{self.b}/plaudex.merged/plaudex.ini"))

    def test_both_changed_the_newer_wins_and_the_older_is_kept_under_each_tools_name(self):
        for naming, shape in SHAPES.items():
            with self.subTest(naming=naming):
                self.setUp()
                write(f"{self.a}/plaudex.ini", "base")
                self.sync(naming)
                write(f"{self.a}/plaudex.ini", "a counted", mtime=1_000_000)
                write(f"{self.b}/plaudex.ini", "b counted", mtime=2_000_000)
                self.sync(naming)
                for side in (self.a, self.b):
                    names = sorted(os.listdir(side))
                    self.assertEqual(len(names), 2, names)
                    self.assertEqual(read(f"{side}/plaudex.ini"), "b counted")
                    copy = [n for n in names if n != "plaudex.ini"][0]
                    self.assertRegex(copy, "^" + shape + "$")
                    self.assertEqual(read(f"{side}/{copy}"), "a counted")
                # The copy names the side whose version lost (a's, the older).
                self.assertIn(LOSER_MARK.get(naming, ""), copy)
                self.tmp.cleanup()


if __name__ == "__main__":
    unittest.main()
