#!/usr/bin/env python3
"""The longshot executable's command line: options that clash, the straight start into a mission, and the
recording and replay of a run."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

LONGSHOT = None


def run(args, data):
    return subprocess.run([LONGSHOT, "--data-dir", data] + args, capture_output=True, text=True, timeout=120)


class ClashingOptionsTest(unittest.TestCase):
    def test_options_that_choose_the_same_thing_twice_are_refused_before_anything_starts(self):
        cases = (
            (["--autoplay", "--scenario", "x.json"], "--autoplay and --scenario"),
            (["--autoplay", "--scene", "Sample"], "--autoplay and --scene"),
            (["--replay", "x.log", "--autoplay"], "--replay and --autoplay"),
            (["--replay", "x.log", "--level", "2"], "--replay and --level"),
            (["--replay", "x.log", "--seed", "7"], "--replay and --seed"),
            (["--replay", "x.log", "--record", "y.log"], "--replay and --record"),
            (["--replay", "x.log", "--scene", "Sample"], "--replay and --scene"),
        )
        for args, said in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as tmp:
                data = os.path.join(tmp, "data")
                p = run(args, data)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn(said, p.stderr)
                self.assertIn("cannot be given together", p.stderr)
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
        log = self.mission_log(["--level", "31", "--rifle", "9"])
        self.assertEqual(log.count("level 31 does not exist (Levels holds 30); playing level 1 instead"), 1)
        self.assertEqual(log.count("rifle 9 does not exist (allPlayers holds 6); using rifle 0 instead"), 1)


DRAGS = {"scene": "Sandbox", "steps": [
    {"do": "wait", "frames": 10},
    {"do": "drag", "dx": 300, "dy": 50, "frames": 20},
    {"do": "wait", "frames": 30},
    {"do": "drag", "dx": -100, "dy": -80, "frames": 10},
    {"do": "wait", "frames": 30},
]}


def hash_of(p):
    lines = [line for line in p.stdout.splitlines() if line.startswith("hash ")]
    return lines[-1].split()[1] if lines else None


class RecordReplayTest(unittest.TestCase):
    """A run recorded with --record and played with --replay: the log alone makes the same run."""

    def record(self, tmp):
        scenario = os.path.join(tmp, "drags.json")
        with open(scenario, "w") as f:
            json.dump(DRAGS, f)
        log = os.path.join(tmp, "drags.log")
        p = run(["--headless", "--scenario", scenario, "--seed", "77", "--record", log, "--hash", "--fresh-data"],
                os.path.join(tmp, "rec"))
        self.assertEqual(p.returncode, 0, p.stderr)
        return log, hash_of(p)

    def replay(self, tmp, log, fresh=True):
        return run(["--headless", "--replay", log, "--hash"] + (["--fresh-data"] if fresh else []),
                   os.path.join(tmp, "play"))

    def test_the_replay_reaches_the_recorded_state(self):
        with tempfile.TemporaryDirectory() as tmp:
            log, recorded = self.record(tmp)
            self.assertIsNotNone(recorded)
            with open(log) as f:
                doc = json.load(f)
            self.assertEqual((doc["seed"], doc["scene"], doc["screen"], doc["hash"]), (77, "Sandbox", [1280, 720], recorded))
            kinds = [e[1] for e in doc["events"]]
            self.assertEqual((kinds.count("down"), kinds.count("up"), kinds.count("move")), (2, 2, 30))
            p = self.replay(tmp, log)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(hash_of(p), recorded)
            # Without the drags the run ends elsewhere: the replay's input made the difference.
            bare = run(["--headless", "--scene", "Sandbox", "--seed", "77", "--frames", str(doc["frames"]), "--hash",
                        "--fresh-data"], os.path.join(tmp, "bare"))
            self.assertNotEqual(hash_of(bare), recorded)

    def test_a_replay_that_parts_ways_with_the_recording_says_so(self):
        with tempfile.TemporaryDirectory() as tmp:
            log, recorded = self.record(tmp)
            with open(log) as f:
                doc = json.load(f)
            # The first swipe reaches 200 pixels farther than the one recorded.
            first_up = next(i for i, e in enumerate(doc["events"]) if e[1] == "up")
            for e in doc["events"][6:first_up + 1]:
                e[3] += 200
            with open(log, "w") as f:
                json.dump(doc, f)
            p = self.replay(tmp, log)
            self.assertEqual(p.returncode, 1)
            self.assertIn("the run ended in another state than the recorded one", p.stderr)
            self.assertIn("recorded " + recorded, p.stderr)

    def test_a_replay_unlike_the_recording_is_warned_of(self):
        with tempfile.TemporaryDirectory() as tmp:
            log, _ = self.record(tmp)
            os.makedirs(os.path.join(tmp, "play"))
            with open(os.path.join(tmp, "play", "prefs.json"), "w") as f:
                f.write('{"ShownTutorial": 1}')
            self.replay(tmp, log, fresh=False)
            with open(os.path.join(tmp, "play", "longshot.log")) as f:
                said = f.read()
            self.assertIn("the data folder holds another save file or preferences", said)
            self.assertNotIn("the recorded run was", said)
            # A run that was drawn, replayed headless: the posers did not run the same.
            with open(log) as f:
                doc = json.load(f)
            self.assertFalse(doc["rendered"])
            doc["rendered"] = True
            with open(log, "w") as f:
                json.dump(doc, f)
            self.replay(tmp, log)
            with open(os.path.join(tmp, "play", "longshot.log")) as f:
                said = f.read()
            self.assertIn("the recorded run was drawn and this one is headless", said)
            self.assertNotIn("the data folder holds another", said)

    def test_a_log_that_is_not_right_is_refused(self):
        with tempfile.TemporaryDirectory() as tmp:
            cases = (
                (None, "cannot read the file"),
                ("not json", "syntax"),
                ('{"longshotInputLog": 1, "seed": 1, "scene": "Sandbox", "screen": [1280, 720], "frames": 2,'
                 ' "events": [[3, "back"]]}', "outside the run's 2 frames"),
            )
            for text, said in cases:
                with self.subTest(text=text):
                    log = os.path.join(tmp, "bad.log")
                    if os.path.exists(log):
                        os.remove(log)
                    if text is not None:
                        with open(log, "w") as f:
                            f.write(text)
                    p = run(["--headless", "--replay", log], os.path.join(tmp, "data"))
                    self.assertEqual(p.returncode, 2, p.stderr)
                    self.assertIn("--replay " + log + ": ", p.stderr)
                    self.assertIn(said, p.stderr)


class OtherRunsTest(unittest.TestCase):
    def test_other_runs_still_start(self):
        with tempfile.TemporaryDirectory() as tmp:
            p = run(["--headless", "--scene", "Sample", "--frames", "2"], os.path.join(tmp, "data"))
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertNotIn("not available yet", p.stderr)


if __name__ == "__main__":
    LONGSHOT = sys.argv.pop(1)
    unittest.main()
