#!/usr/bin/env python3
"""The longshot executable's command line: options whose game is still to come, and the straight start into a mission."""

import os
import subprocess
import sys
import tempfile
import unittest

LONGSHOT = None


def run(args, data):
    return subprocess.run([LONGSHOT, "--data-dir", data] + args, capture_output=True, text=True, timeout=120)


class NotAvailableYetTest(unittest.TestCase):
    def test_bot_option_refuses_to_start(self):
        for args in (["--autoplay"], ["--headless", "--level", "3", "--rifle", "1", "--autoplay"]):
            with self.subTest(args=args), tempfile.TemporaryDirectory() as tmp:
                data = os.path.join(tmp, "data")
                p = run(args, data)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn("not available yet", p.stderr)
                self.assertIn("--autoplay", p.stderr)
                self.assertNotIn("--level", p.stderr)
                self.assertEqual(p.stdout, "")
                # It stops before anything starts: not even the data folder is made.
                self.assertFalse(os.path.exists(data))

    def test_rifle_without_level_or_level_with_scene_is_refused(self):
        for args, said in ((["--rifle", "2"], "--rifle needs --level"),
                           (["--level", "2", "--scene", "Sample"], "--level and --scene")):
            with self.subTest(args=args), tempfile.TemporaryDirectory() as tmp:
                data = os.path.join(tmp, "data")
                p = run(args, data)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn(said, p.stderr)
                self.assertFalse(os.path.exists(data))


class DirectMissionTest(unittest.TestCase):
    def mission_log(self, args):
        with tempfile.TemporaryDirectory() as tmp:
            data = os.path.join(tmp, "data")
            p = run(["--headless", "--frames", "3"] + args, data)
            self.assertEqual(p.returncode, 0, p.stderr)
            with open(os.path.join(data, "longshot.log")) as f:
                return f.read()

    def test_level_and_rifle_start_the_mission(self):
        log = self.mission_log(["--level", "2", "--rifle", "0"])
        # The mission controller ran its start-up (the banner is its step) on level 2.
        self.assertIn("Show Banner Called ----------> Sequence ID : 0 | Scene : Gameplay", log)
        self.assertIn("New Game Creation Successful", log)
        self.assertNotIn("does not exist", log)

    def test_level_or_rifle_out_of_range_falls_back(self):
        log = self.mission_log(["--level", "9", "--rifle", "9"])
        self.assertEqual(log.count("level 9 does not exist (Levels holds 3); playing level 1 instead"), 1)
        self.assertEqual(log.count("rifle 9 does not exist (allPlayers holds 6); using rifle 0 instead"), 1)


class OtherRunsTest(unittest.TestCase):
    def test_other_runs_still_start(self):
        with tempfile.TemporaryDirectory() as tmp:
            p = run(["--headless", "--scene", "Sample", "--frames", "2"], os.path.join(tmp, "data"))
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertNotIn("not available yet", p.stderr)


if __name__ == "__main__":
    LONGSHOT = sys.argv.pop(1)
    unittest.main()
