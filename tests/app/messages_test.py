#!/usr/bin/env python3
"""What the longshot executable says when its log file, data folder or scenario file is not right."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

LONGSHOT = None


def environment(drop=(), **extra):
    env = {k: v for k, v in os.environ.items() if k not in drop}
    env.update(extra)
    return env


def run(args, env=None, cwd=None):
    return subprocess.run([LONGSHOT] + args, capture_output=True, text=True, timeout=120,
                          env=env or environment(), cwd=cwd)


class LogFileTest(unittest.TestCase):
    def test_a_log_file_that_cannot_be_opened_is_reported_and_the_game_runs(self):
        with tempfile.TemporaryDirectory() as tmp:
            data = os.path.join(tmp, "data")
            fifo = os.path.join(tmp, "pipe.log")
            os.mkfifo(fifo)
            os.mkdir(os.path.join(tmp, "folder.log"))
            cases = [
                (os.path.join(tmp, "no", "such", "dir.log"), "No such file or directory"),
                (os.path.join(tmp, "folder.log"), "Is a directory"),
                (fifo, "No such device or address"),  # nobody reads the FIFO: the start does not wait
            ]
            for path, reason in cases:
                with self.subTest(path=path):
                    p = run(["--headless", "--scene", "Sample", "--frames", "2", "--data-dir", data, "--log", path])
                    self.assertEqual(p.returncode, 0, p.stderr)
                    fallback = os.path.join(data, "longshot.log")
                    warning = f"Cannot open the log file {path} ({reason}); the log goes to {fallback}"
                    self.assertIn("WARNING: " + warning, p.stderr)
                    with open(fallback) as f:
                        self.assertIn("W " + warning, f.read())
                    os.remove(fallback)

    def test_a_full_log_is_rotated_when_the_game_starts(self):
        with tempfile.TemporaryDirectory() as tmp:
            data = os.path.join(tmp, "data")
            os.makedirs(data)
            log = os.path.join(data, "longshot.log")
            with open(log, "w") as f:
                f.write("I old\n" * (4 * 1024 * 1024 // 6 + 1))
            old_size = os.path.getsize(log)
            with open(log + ".1", "w") as f:
                f.write("I older still\n")
            p = run(["--headless", "--scene", "Sample", "--frames", "2", "--data-dir", data])
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(os.path.getsize(log + ".1"), old_size)
            self.assertLess(os.path.getsize(log), 64 * 1024)
            with open(log) as f:
                self.assertNotIn("I old\n", f.read())


class DataFolderTest(unittest.TestCase):
    UNSET = ("HOME", "XDG_DATA_HOME", "LONGSHOT_DATA_DIR")

    def test_no_home_and_no_xdg_refuses_the_data_folder(self):
        with tempfile.TemporaryDirectory() as cwd:
            p = run(["--headless", "--scene", "Sample", "--frames", "2"], env=environment(drop=self.UNSET), cwd=cwd)
            self.assertEqual(p.returncode, 2, p.stderr)
            self.assertIn("no data folder", p.stderr)
            self.assertIn("--data-dir", p.stderr)
            self.assertEqual(os.listdir(cwd), [], "nothing is made in the working directory")

    def test_each_way_of_naming_the_folder_is_used(self):
        with tempfile.TemporaryDirectory() as tmp:
            cases = [
                ({"XDG_DATA_HOME": os.path.join(tmp, "xdg")}, [], os.path.join(tmp, "xdg", "longshot")),
                ({"HOME": os.path.join(tmp, "home")}, [], os.path.join(tmp, "home", ".local", "share", "longshot")),
                ({"LONGSHOT_DATA_DIR": os.path.join(tmp, "env")}, [], os.path.join(tmp, "env")),
                ({}, ["--data-dir", os.path.join(tmp, "arg")], os.path.join(tmp, "arg")),
            ]
            for env, args, folder in cases:
                with self.subTest(folder=folder):
                    p = run(["--headless", "--scene", "Sample", "--frames", "2"] + args,
                            env=environment(drop=self.UNSET, **env), cwd=tmp)
                    self.assertEqual(p.returncode, 0, p.stderr)
                    self.assertTrue(os.path.isfile(os.path.join(folder, "longshot.log")), p.stderr)


class ScenarioMembersTest(unittest.TestCase):
    def test_a_wrong_typed_member_fails_the_run_with_file_step_and_member(self):
        cases = [
            ({"do": "wait", "frames": "two"}, "wait", '"frames" must be a whole number, not "two"'),
            ({"do": "expectPref", "key": "k", "int": 1e300}, "expectPref", '"int" must be a whole number'),
            ({"do": "expectPosition", "path": "x", "near": [1, "a", 3]}, "expectPosition", '"near" must be [x, y, z]'),
            ({"do": "click", "path": "Canvas/Play", "pointer": "0"}, "click", 'click: "pointer" must be a whole number'),
            ({"do": "expectSave", "file": "../SavedGame.json", "member": "Level"}, "expectSave",
             'needs a "file" inside the data folder'),
            ({"do": "waitUntil", "check": {"do": "expectLog", "contains": 5}}, "waitUntil",
             '"contains" must be a text, not 5'),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            for step, op, said in cases:
                with self.subTest(step=step):
                    path = os.path.join(tmp, "case.json")
                    with open(path, "w") as f:
                        json.dump({"scene": "Sample", "steps": [{"do": "wait", "frames": 1}, step]}, f)
                    p = run(["--headless", "--scenario", path, "--data-dir", os.path.join(tmp, "data"), "--fresh-data"])
                    self.assertEqual(p.returncode, 1, p.stderr)
                    self.assertIn(f"scenario {path}: step 2 ({op}) failed: {said}", p.stderr)


if __name__ == "__main__":
    LONGSHOT = os.path.abspath(sys.argv.pop(1))
    unittest.main()
