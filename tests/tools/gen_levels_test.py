#!/usr/bin/env python3
"""The level files' checks (tools/gen_levels.py): one fault in one level file gives one clear
line naming the file, the level and the field, and every other level is still read whole."""
import copy
import json
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gen_levels  # noqa: E402


def obj(lv, name):
    for _, o in gen_levels.walk_objects(lv["objects"]):
        if o.get("name") == name:
            return o
    raise KeyError(name)


def fields(lv, name, type_):
    for c in obj(lv, name)["components"]:
        if c["type"] == type_:
            return c["fields"]
    raise KeyError(type_)


def drop_target(lv):
    lv["objects"] = [o for o in lv["objects"] if o.get("name") != "RobberB"]


def short_points(lv):
    lv["Points"]["RandomPointsTomove"] = lv["Points"]["RandomPointsTomove"][:1]


def empty_objectives(lv):
    lv["objectives"] = []


# (what, level, change, the field the fault names, words the fault says)
CASES = [
    ("a missing target", 5, drop_target, "objects", "a target is missing"),
    ("an empty script field", 6, lambda lv: fields(lv, "Thief", "Level6").__setitem__("Dest2", None),
     "objects/Thief/Level6.Dest2", "is empty"),
    ("a script list too short", 5, lambda lv: fields(lv, "RobberA", "Level5").__setitem__("Anim2", ["#l05_robbera"]),
     "objects/RobberA/Level5.Anim2", "holds 1 entries; the script needs 2"),
    ("an empty entry of a script list", 18,
     lambda lv: fields(lv, "Smuggler1", "Level18").__setitem__("Agent", ["#l18_smuggler1", None, "#l18_smuggler3"]),
     "objects/Smuggler1/Level18.Agent[1]", "is empty"),
    ("a per-level list too short", 9, short_points, "Points.RandomPointsTomove", "wanderers need at least 2"),
    ("no objective", 1, empty_objectives, "objectives", "at least one objective"),
    ("a script named but left blank", 10, lambda lv: lv.__setitem__("script", " "), "script", "is empty"),
    ("a script named that no object carries", 8, lambda lv: lv.__setitem__("script", "Level16"), "script",
     "no object of the level carries it"),
    ("failures that the level cannot produce", 10, lambda lv: lv.__setitem__("failures", [1]), "failures",
     "the timer and scripts make [1, 3]"),
    ("traffic the handler does not switch on", 2, lambda lv: lv.__setitem__("traffic", True), "traffic",
     "switches traffic off"),
    ("more instant kills than the bullet camera can spare", 12, lambda lv: lv.__setitem__("levelKills", 1),
     "levelKills", "leaves 2 target(s)"),
    ("a timed level without time", 8, lambda lv: (lv.__setitem__("Minutes", 0), lv.__setitem__("Seconds", 0)),
     "Seconds", "longer than 0"),
    ("a crowd naming no pedestrian network", 20, lambda lv: lv.__setitem__("crowd", ["park", "harbour"]),
     "crowd[1]", "names no pedestrian network"),
    ("a crowd naming one network twice", 21, lambda lv: lv["crowd"].append(lv["crowd"][0]), "crowd[4]",
     "is listed twice"),
    ("a member missing", 14, lambda lv: lv.pop("TextString"), "TextString", "missing"),
]


def main():
    failures = 0
    src = os.path.join(ROOT, gen_levels.LEVELS)
    good, faults = gen_levels.load_levels(ROOT)
    if faults:
        print("the shipped level files are faulty:\n" + "\n".join(faults))
        return 1
    for what, number, change, field, words in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            folder = os.path.join(tmp, "levels")
            shutil.copytree(src, folder)
            path = os.path.join(folder, "level%02d.json" % number)
            with open(path, encoding="utf-8") as fh:
                lv = json.load(fh)
            change(lv)
            with open(path, "w", encoding="utf-8") as fh:
                json.dump(lv, fh)
            levels, found = gen_levels.load_levels(ROOT, folder)
        problems = []
        if len(found) != 1:
            problems.append("%d faults instead of one: %s" % (len(found), found))
        elif not (("(level %d): %s:" % (number, field)) in found[0] and words in found[0]
                  and ("level%02d.json" % number) in found[0]):
            problems.append("the fault does not name level %d, %s and say %r: %s" % (number, field, words, found[0]))
        others = [lv for lv in levels if lv.number != number]
        if len(levels) != len(good) or any(lv.faults for lv in others):
            problems.append("the other levels were not all read cleanly")
        elif any(a.data != b.data for a, b in zip(others, [g for g in good if g.number != number])):
            problems.append("the other levels were not read whole")
        for p in problems:
            print("FAIL %s: %s" % (what, p))
        failures += 1 if problems else 0
    passed = len(CASES) - failures
    print("%d passed, %d failed" % (passed, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
