#!/usr/bin/env python3
"""Command-line faults of the longshot executable: options whose game is still to come."""

import os
import subprocess
import sys
import tempfile
import unittest

LONGSHOT = None


def run(args, data):
    return subprocess.run([LONGSHOT, "--data-dir", data] + args, capture_output=True, text=True, timeout=120)


class NotAvailableYetTest(unittest.TestCase):
    def test_mission_and_bot_options_refuse_to_start(self):
        cases = [
            (["--level", "1"], ["--level"]),
            (["--rifle", "2"], ["--rifle"]),
            (["--autoplay"], ["--autoplay"]),
            (["--headless", "--level", "3", "--rifle", "1", "--autoplay"], ["--level", "--rifle", "--autoplay"]),
        ]
        for args, named in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as tmp:
                data = os.path.join(tmp, "data")
                p = run(args, data)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn("not available yet", p.stderr)
                for name in named:
                    self.assertIn(name, p.stderr)
                self.assertEqual(p.stdout, "")
                # It stops before anything starts: not even the data folder is made.
                self.assertFalse(os.path.exists(data))

    def test_other_runs_still_start(self):
        with tempfile.TemporaryDirectory() as tmp:
            p = run(["--headless", "--scene", "Sample", "--frames", "2"], os.path.join(tmp, "data"))
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertNotIn("not available yet", p.stderr)


if __name__ == "__main__":
    LONGSHOT = sys.argv.pop(1)
    unittest.main()
