#!/usr/bin/env python3
"""Plays small shops through tools/gen_economy.py and checks that it refuses the plans a player
could not afford, the plans that disagree with the level files or the catalogue, and a stale
table; and that it passes a plan that works."""

import copy
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
TOOL = os.path.join(ROOT, "tools", "gen_economy.py")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gen_economy  # noqa: E402

NAMES = ["Alpha", "Bravo", "Charlie"]
TRACKS = {"bullets": 2, "magazine": 1, "scope": 1}


def rifle(**kw):
    r = {"bulletCoins": [10, 20], "magazineCoins": [15], "scopeCoins": [15]}
    r.update(kw)
    return r


# Three rifles: one owned, one for 100 coins, one that opens at level 3. Every level pays 100
# and 20 a head shot with one target: 110 a level at half the targets.
CATALOGUE = {"tracks": TRACKS, "skinPrices": {},
             "rifles": [rifle(owned=True), rifle(cashPrice=100), rifle(levelRequired=3)]}
BRIEFINGS = [{"NormalShot": 100, "headShot": 20} for _ in range(4)]
PLAN = {"headShotShare": 0.5, "targets": [1, 1, 1, 1],
        "rifles": [{"due": 1, "upgradesDue": 3}, {"due": 2, "upgradesDue": 4}, {"due": 3, "upgradesDue": 4}]}


def play(catalogue=None, briefings=None, plan=None, level_targets=None):
    return gen_economy.play_through(copy.deepcopy(catalogue or CATALOGUE), copy.deepcopy(briefings or BRIEFINGS),
                                    copy.deepcopy(plan or PLAN), NAMES, level_targets)


class PlanRules(unittest.TestCase):
    def test_a_plan_the_player_can_afford_passes_and_buys_everything_in_time(self):
        _, _, faults = play(dict(CATALOGUE, rifles=[rifle(owned=True), rifle(cashPrice=105), rifle(levelRequired=3)]))
        self.assertEqual(faults, [])  # the head shots pay for the dearer rifle in time
        rows, items, faults = play()
        self.assertEqual(faults, [])
        self.assertTrue(all(it.bought_after is not None and it.bought_after < it.due for it in items))
        # Earned 440, spent 100 for Bravo and 60 per rifle for upgrades.
        self.assertEqual(rows[-1]["earned"], 440)
        self.assertEqual(rows[-1]["left"], 440 - 100 - 3 * 60)

    def test_faults_name_what_comes_too_late_or_disagrees(self):
        def priced(i, **kw):
            c = copy.deepcopy(CATALOGUE)
            c["rifles"][i].update(kw)
            return c

        def planned(**kw):
            p = copy.deepcopy(PLAN)
            p.update(kw)
            return p

        cases = [
            # (what changed, catalogue, briefings, plan, level files, a fault must contain)
            ("rifle too dear for its due level", priced(1, cashPrice=150), None, None, None,
             "Bravo (150 coins) is needed from level 2 but bought only after level 2"),
            ("upgrades never affordable", priced(2, scopeCoins=[5000]), None, None, None,
             "Charlie scope 1 (5000 coins) is never bought"),
            ("rewards cut", None, [{"NormalShot": 40, "headShot": 0}] * 4, None, None,
             "is needed from level"),
            # 105 coins: 110 at half the head shots is enough after level 1, 100 without them is not.
            ("no head shots leave a rifle late", priced(1, cashPrice=105), None, planned(headShotShare=0.0), None,
             "Bravo (105 coins) is needed from level 2 but bought only after level 2"),
            ("gate and due disagree", None, None,
             planned(rifles=[{"due": 1, "upgradesDue": 3}, {"due": 2, "upgradesDue": 4},
                             {"due": 2, "upgradesDue": 4}]), None,
             "Charlie opens at level 3, but the plan has it due at level 2"),
            ("upgrades due before their rifle", None, None,
             planned(rifles=[{"due": 1, "upgradesDue": 3}, {"due": 3, "upgradesDue": 2},
                             {"due": 3, "upgradesDue": 4}]), None,
             "Bravo's upgrades are due (level 2) before the rifle itself (level 3)"),
            ("a level file places another number of targets", None, None, None, {1: 1, 2: 3},
             "level 2 places 3 target(s) in its level file"),
            ("targets of too few levels", None, None, planned(targets=[1, 1]), None,
             "lists targets of 2 levels"),
            ("a rifle missing from the plan", None, None, planned(rifles=PLAN["rifles"][:2]), None,
             "plans 2 rifles; the catalogue sells 3"),
        ]
        for what, cat, brief, plan, levels, expected in cases:
            with self.subTest(what):
                _, _, faults = play(cat, brief, plan, levels)
                self.assertTrue(any(expected in f for f in faults), "%s: %s" % (what, faults))

    def test_a_coin_rifle_waits_for_the_gated_rifle_before_it(self):
        # Charlie's successor for coins cannot be bought before Charlie opens at level 3, however rich.
        cat = copy.deepcopy(CATALOGUE)
        cat["rifles"].append(rifle(cashPrice=10))
        plan = copy.deepcopy(PLAN)
        plan["rifles"].append({"due": 2, "upgradesDue": 4})
        rich = [{"NormalShot": 5000, "headShot": 0} for _ in range(4)]
        _, items, faults = gen_economy.play_through(cat, rich, plan, NAMES + ["Delta"])
        delta = next(it for it in items if it.kind == "rifle" and it.rifle == 3)
        self.assertEqual(delta.bought_after, 2)  # the visit after level 2, when level 3 opens
        self.assertIn("Delta (10 coins) is needed from level 2 but bought only after level 2", faults)


class CheckMode(unittest.TestCase):
    """--check on a copy of the real content: passes as committed, fails on a stale table."""

    def setUp(self):
        self.root = tempfile.mkdtemp()
        for rel in (gen_economy.CATALOGUE, gen_economy.PLAN, gen_economy.BRIEFINGS, gen_economy.DOC):
            os.makedirs(os.path.dirname(os.path.join(self.root, rel)), exist_ok=True)
            shutil.copy(os.path.join(ROOT, rel), os.path.join(self.root, rel))
        shutil.copytree(os.path.join(ROOT, gen_economy.LEVELS), os.path.join(self.root, gen_economy.LEVELS))
        # The level tool reads the handler's traffic list when it checks the level files.
        os.makedirs(os.path.join(self.root, "src", "gameplay"))
        shutil.copy(os.path.join(ROOT, "src", "gameplay", "Handler.cpp"), os.path.join(self.root, "src", "gameplay"))

    def tearDown(self):
        shutil.rmtree(self.root)

    def check(self):
        p = subprocess.run([sys.executable, TOOL, "--check", "--root", self.root], capture_output=True, text=True)
        return p.returncode, p.stdout

    def test_the_committed_table_is_current(self):
        self.assertEqual(self.check(), (0, ""))

    def test_a_changed_reward_makes_the_table_stale(self):
        path = os.path.join(self.root, gen_economy.BRIEFINGS)
        with open(path, encoding="utf-8") as fh:
            text = fh.read()
        with open(path, "w", encoding="utf-8") as fh:
            fh.write(text.replace('"NormalShot": 180', '"NormalShot": 185', 1))
        code, out = self.check()
        self.assertEqual(code, 1)
        self.assertIn("docs/economy.md is out of date", out)
        # Writing the table again makes it current.
        subprocess.run([sys.executable, TOOL, "--root", self.root], check=True, capture_output=True)
        self.assertEqual(self.check(), (0, ""))


if __name__ == "__main__":
    unittest.main()
