#!/usr/bin/env python3
"""The missions' level files (content/levels/levelNN.json): reads and checks them, and writes
what is made from them besides the mission scene (tools/gen_gameplay.py):

- the designer's table of docs/levels.md (between its markers), and
- the titles and briefing texts of the level selection, content/menus/briefings.json (its
  coin rewards stay as they are; tools/gen_menus.py makes the level selection from it).

    python3 tools/gen_levels.py           # rewrite the table and the briefings
    python3 tools/gen_levels.py --check   # exit 1 when a level file is faulty or either is stale
                                          # (ctest: levels.generated)

Every fault names the level file, the level and the field, and the other levels are still
read and checked, so one run lists every fault there is.
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from write_or_check import write_or_check  # noqa: E402  (write the output, or check it with --check)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEVELS = os.path.join("content", "levels")
BRIEFINGS = os.path.join("content", "menus", "briefings.json")
DOC = os.path.join("docs", "levels.md")
HANDLER = os.path.join("src", "gameplay", "Handler.cpp")
PREFABS = os.path.join("content", "prefabs")
# A level's crowd names pedestrian networks: content/prefabs/pednet_<name>.json.
CROWD_PREFIX = "pednet_"
LEVEL_COUNT = 30

BEGIN = "<!-- level table: written by tools/gen_levels.py from the level files, do not edit by hand -->"
END = "<!-- end of level table -->"

# Members of a level file, and the type each must have.
MEMBERS = {
    "title": str, "briefing": str, "spawn": dict, "isTimeBased": bool, "Minutes": int, "Seconds": int,
    "GiveReward": bool, "RewardLevels": list, "traffic": bool, "crowd": list, "script": (str, type(None)), "failures": list,
    "objectives": list, "items": list, "objects": list, "Movement": dict, "levelKills": int, "Points": dict,
    "TextString": str,
}

# Characters the player is sent to shoot: placed from these prefabs, or made by a script from
# a template (the runaway of Level3, the gunman of Level2).
TARGET_PREFABS = ("target_a", "target_b")
TEMPLATE_TARGETS = {"Level2": ("Chaser", lambda f: 2 if f.get("Level22") else 1),
                    "Level3": ("Enemy", lambda f: 1 if f.get("level") else 0)}

# The fields a script cannot do without, by script; a field named "A|B" needs one of the two.
# A condition (field, value) limits a rule to scripts whose field has that value.
SCRIPT_FIELDS = {
    "Level2": [("DefendPlayer", None), ("Chaser", None), ("StartPoint", None), ("SecondPoint", None),
               ("LastDest", None), ("SpwanPoint2", ("Level22", True))],
    "Level3": [("Enemy", ("level", True)), ("SpwanPoint", ("level", True)), ("Dest", ("level", True))],
    "Level4": [("Anim", None), ("Agent", None), ("KillerAnim", None), ("Dest", None)],
    "Level5": [("Point1", None), ("Point2", None), ("Agent1", None), ("Agent2", None), ("Anim", None),
               ("Anim2", None), ("LastDest|myLastDestination", None)],
    "Level6": [("TheifAgent", None), ("GirlAnim", None), ("TheifAnim", None), ("TheifHandBag", None),
               ("GirlHandBag", None), ("Dest1", None), ("Dest2", None)],
    "Level7": [("PriosnerAgnet", None), ("Prisoner2", None), ("Prisoner3", None), ("PrisnoerAnim", None),
               ("PrsionPos", None), ("pos2", None), ("pos3", None)],
    "Level10": [("Anim", None), ("Agent", None), ("Dest", None), ("Explosion", None)],
    "Level16": [("Agent", None), ("Boss", None), ("Anim", None), ("Pos", None)],
    "Level18": [("Agent", None), ("DestPos", None)],
    "EnemyShoot": [("Anim", None), ("BulletTemplate", None), ("SpwanPoint", None)],
}
# Lists a script indexes by position: their length.
SCRIPT_LISTS = {("Level5", "Anim2"): 2}
# The failure each script can end a mission with (GameLoose reasons), when its start flag is on
# (Level5 and Level18 watch their exits whatever the flag).
SCRIPT_LOSSES = {"Level2": 2, "Level3": 4, "Level5": 4, "Level6": 5, "Level10": 3, "Level18": 4}
REASONS = {0: "time up", 1: "a passer-by shot", 2: "the protected person killed", 3: "the bomb",
           4: "a target escaped", 5: "the thief got away"}


class Level:
    """One level file as read, with the faults found in it."""

    def __init__(self, number, path, data, root=ROOT):
        self.number = number
        self.root = root
        self.path = path
        self.data = data
        self.faults = []

    def fault(self, field, what):
        self.faults.append("%s (level %d): %s: %s" % (self.path, self.number, field, what))

    def __getitem__(self, key):
        return self.data[key]

    def get(self, key, default=None):
        return self.data.get(key, default)


def traffic_levels(root):
    """The levels whose streets carry traffic, as the gameplay handler lists them."""
    with open(os.path.join(root, HANDLER), encoding="utf-8") as fh:
        m = re.search(r"kTrafficLevels\[\]\s*=\s*\{([^}]*)\}", fh.read())
    return {int(x) for x in m.group(1).split(",")} if m else set()


def walk_objects(objects, path=""):
    """Every object of a level's objects list (children too), with its path."""
    for o in objects:
        if not isinstance(o, dict):
            continue
        name = o.get("name", o.get("zone", "?"))
        here = (path + "/" if path else "") + str(name)
        yield here, o
        yield from walk_objects(o.get("children", []), here)


def components(objects):
    for path, o in walk_objects(objects):
        for c in o.get("components", []):
            if isinstance(c, dict):
                yield path, o, c.get("type"), c.get("fields", {})


def empty(value):
    return value is None or value == "" or value == []


def check_members(lv):
    for key, kind in MEMBERS.items():
        if key not in lv.data:
            lv.fault(key, "missing")
        elif not isinstance(lv.data[key], kind) or (kind is int and isinstance(lv.data[key], bool)):
            lv.fault(key, "has the wrong type (%s)" % type(lv.data[key]).__name__)
    for key in lv.data:
        if key not in MEMBERS:
            lv.fault(key, "is no member of a level file")


def check_lists(lv):
    """The per-level lists the mission scene is made from, each long enough."""
    if not lv.get("objectives"):
        lv.fault("objectives", "is empty; a level needs at least one objective")
    for i, o in enumerate(lv.get("objectives") or []):
        if not isinstance(o, dict) or not o.get("Instruction"):
            lv.fault("objectives[%d].Instruction" % i, "is empty")
    if lv.get("GiveReward") and not lv.get("RewardLevels"):
        lv.fault("RewardLevels", "is empty while GiveReward is on")
    for i, r in enumerate(lv.get("RewardLevels") or []):
        if not isinstance(r, dict) or not r.get("RewardInfo"):
            lv.fault("RewardLevels[%d].RewardInfo" % i, "is empty")
    pts = lv.get("Points") if isinstance(lv.get("Points"), dict) else {}
    spawn = pts.get("SpwanNumber", 0)
    points = pts.get("RandomPointsTomove") or []
    if not isinstance(spawn, int) or not 0 <= spawn <= 4:
        lv.fault("Points.SpwanNumber", "%r is not 0 to 4" % (spawn,))
    elif spawn > 0 and len(points) < 2:
        lv.fault("Points.RandomPointsTomove", "holds %d point(s); wanderers need at least 2" % len(points))
    move = lv.get("Movement") if isinstance(lv.get("Movement"), dict) else {}
    for k in ("minX", "maxX", "minY", "maxY"):
        if k not in move:
            lv.fault("Movement." + k, "missing")
    crowd = lv.get("crowd") if isinstance(lv.get("crowd"), list) else []
    for i, name in enumerate(crowd):
        if not isinstance(name, str) or not os.path.exists(os.path.join(lv.root, PREFABS, CROWD_PREFIX + str(name) + ".json")):
            lv.fault("crowd[%d]" % i, "%r names no pedestrian network (%s%s)" % (name, CROWD_PREFIX, name))
        elif crowd.index(name) != i:
            lv.fault("crowd[%d]" % i, "%r is listed twice" % name)
    if lv.get("isTimeBased") and (lv.get("Minutes", 0) or 0) * 60 + (lv.get("Seconds", 0) or 0) <= 0:
        lv.fault("Seconds", "a timed level needs a countdown longer than 0")


def check_script_fields(lv, type_, fields, path):
    for name, condition in SCRIPT_FIELDS.get(type_, []):
        if condition and fields.get(condition[0]) != condition[1]:
            continue
        options = name.split("|")
        if all(empty(fields.get(o)) for o in options):
            lv.fault("objects/%s/%s.%s" % (path, type_, " or ".join(options)), "is empty")
    for (script, name), length in SCRIPT_LISTS.items():
        if script == type_ and len(fields.get(name) or []) < length:
            lv.fault("objects/%s/%s.%s" % (path, type_, name),
                     "holds %d entries; the script needs %d" % (len(fields.get(name) or []), length))
    for name, value in fields.items():
        if isinstance(value, list):
            for i, v in enumerate(value):
                if v is None:
                    lv.fault("objects/%s/%s.%s[%d]" % (path, type_, name, i), "is empty")


def targets_of(lv):
    """How many characters the player is sent to shoot: placed targets and script-made ones."""
    count = 0
    for _, o in walk_objects(lv.get("objects") or []):
        if o.get("prefab") in TARGET_PREFABS:
            count += 1
    for _, _, type_, fields in components(lv.get("objects") or []):
        if type_ in TEMPLATE_TARGETS and not empty(fields.get(TEMPLATE_TARGETS[type_][0])):
            count += TEMPLATE_TARGETS[type_][1](fields)
    return count


def scripts_of(lv):
    return [(path, t, f) for path, _, t, f in components(lv.get("objects") or []) if t in SCRIPT_FIELDS]


def expected_failures(lv):
    reasons = {1}
    if lv.get("isTimeBased"):
        reasons.add(0)
    for _, type_, fields in scripts_of(lv):
        if type_ in SCRIPT_LOSSES and (type_ not in ("Level3",) or fields.get("level")):
            reasons.add(SCRIPT_LOSSES[type_])
    return sorted(reasons)


def check_content(lv, traffic):
    objects = lv.get("objects") or []
    objectives = lv.get("objectives") or []
    targets = targets_of(lv)
    if targets < len(objectives):
        lv.fault("objects", "place %d target(s) for %d objective(s): a target is missing" % (targets, len(objectives)))
    kills = lv.get("levelKills")
    # A shot resolved at once drops its target but completes no objective: the bullet camera
    # must still have a target for every objective.
    if isinstance(kills, int) and targets >= len(objectives) and (kills < 0 or targets - kills < len(objectives)):
        lv.fault("levelKills", "%d leaves %d target(s) for the bullet camera and %d objective(s) to complete"
                 % (kills, targets - kills, len(objectives)))
    for path, type_, fields in scripts_of(lv):
        check_script_fields(lv, type_, fields, path)
    script = lv.get("script")
    if script is not None:
        if script.strip() == "":
            lv.fault("script", "is empty; write null for a level without a script")
        else:
            present = {t for _, t, _ in scripts_of(lv)} | {t for _, _, t, _ in components(objects)}
            for name in [s.strip() for s in script.split(",")]:
                if name not in present:
                    lv.fault("script", "names %s, but no object of the level carries it" % name)
    if isinstance(lv.get("failures"), list) and sorted(lv["failures"]) != expected_failures(lv):
        lv.fault("failures", "%s, but the timer and scripts make %s" % (lv["failures"], expected_failures(lv)))
    if isinstance(lv.get("traffic"), bool) and lv["traffic"] != (lv.number in traffic):
        lv.fault("traffic", "%s, but the gameplay handler switches traffic %s in this level"
                 % (str(lv["traffic"]).lower(), "on" if lv.number in traffic else "off"))


def load_levels(root=ROOT, folder=None):
    """Every level file, in level order, each with its faults; the faults of all of them."""
    folder = folder or os.path.join(root, LEVELS)
    files = sorted(f for f in os.listdir(folder) if re.fullmatch(r"level\d\d\.json", f))
    traffic = traffic_levels(root)
    levels, seen_ids = [], {}
    for n, f in enumerate(files, 1):
        rel = os.path.relpath(os.path.join(folder, f), root)
        try:
            with open(os.path.join(folder, f), encoding="utf-8") as fh:
                data = json.load(fh)
        except (OSError, ValueError) as e:
            lv = Level(n, rel, {}, root)
            lv.fault("file", "cannot be read (%s)" % e)
            levels.append(lv)
            continue
        lv = Level(n, rel, data if isinstance(data, dict) else {}, root)
        if not isinstance(data, dict):
            lv.fault("file", "is not an object")
        else:
            if f != "level%02d.json" % n:
                lv.fault("file", "is level %d by its place; name it level%02d.json" % (n, n))
            check_members(lv)
            check_lists(lv)
            check_content(lv, traffic)
            for path, o in walk_objects(data.get("objects") or []):
                if "id" in o:
                    if o["id"] in seen_ids:
                        lv.fault("objects/%s.id" % path, "%r is used by level %d too" % (o["id"], seen_ids[o["id"]]))
                    seen_ids.setdefault(o["id"], n)
        levels.append(lv)
    faults = [f for lv in levels for f in lv.faults]
    if len(levels) != LEVEL_COUNT:
        faults.append("%s: holds %d level files; the game has %d levels" % (LEVELS, len(levels), LEVEL_COUNT))
    return levels, faults


# ---- what is written ------------------------------------------------------------------------

def where(pos):
    """A designer's name for a place in town."""
    x, _, z = pos
    if abs(x) <= 15 and abs(z) <= 15:
        return "square"
    if abs(x) <= 18 and abs(z) <= 18:
        return "square's pavement"
    if abs(x) <= 20 and 24 <= z <= 30:
        return "town hall front"
    if x >= 24 and z >= 24:
        return "park" if x > 30 and z > 30 else "north-east crossing"
    if x <= -24 and z >= 24:
        return "north-west crossing"
    if x <= -24:
        return "west street" if x > -40 else "west edge"
    if x >= 24:
        return "east street" if x < 40 else "east edge"
    return "south side"


def distance(pos, spawn):
    return ((pos[0] - spawn[0]) ** 2 + (pos[2] - spawn[2]) ** 2 + (pos[1] - spawn[1] - 1.6) ** 2) ** 0.5


def target_rows(lv):
    spawn = lv["spawn"]["position"]
    rows = []
    for _, o in walk_objects(lv["objects"]):
        if o.get("prefab") in TARGET_PREFABS:
            moving = any(c.get("type") in ("Wanderer", "Enemy") for c in o.get("components", []))
            scripted = any(c.get("type") in SCRIPT_FIELDS for c in o.get("components", []))
            how = "walks" if moving else ("scripted" if scripted else "stands")
            rows.append("%s (%s, %s, %d m)" % (o["name"], how, where(o["position"]), round(distance(o["position"], spawn))))
    for _, _, type_, fields in components(lv["objects"]):
        if type_ in TEMPLATE_TARGETS and TEMPLATE_TARGETS[type_][1](fields):
            rows.append("%d × %s (made by %s)" % (TEMPLATE_TARGETS[type_][1](fields), fields[TEMPLATE_TARGETS[type_][0]]
                                                  .replace("prefab:", ""), type_))
    return rows


def timer(lv):
    if not lv["isTimeBased"]:
        return "none"
    return "%d:%02d" % (lv["Minutes"] + lv["Seconds"] // 60, lv["Seconds"] % 60)


def brackets(lv):
    if not lv["GiveReward"]:
        return "—"
    out = []
    for r in lv["RewardLevels"]:
        coins = sum(i["RewardAmount"] for i in r["RewardInfo"] if i.get("RewardType", "Coins") == "Coins")
        out.append("%d–%d %%: %d" % (r["MinTime"], r["MaxTime"], coins))
    return "; ".join(out)


def cell(text):
    return str(text).replace("|", "\\|").replace("\n", " ")


def table(levels, briefings):
    head = ("| # | title | briefing (objective instructions) | targets | timer | reward brackets (time left: coins) "
            "| wanderers (points) | crowd (pedestrian networks) | turning (yaw; pitch) | `levelKills` | traffic | script "
            "| failures | coins (completion; head shot) |")
    lines = [BEGIN, "", head, "|" + "---|" * 14]
    for lv, b in zip(levels, briefings):
        m = lv["Movement"]
        orders = " ".join("%d. %s" % (i + 1, o["Instruction"]) for i, o in enumerate(lv["objectives"]))
        lines.append("| %d | %s | %s | %s | %s | %s | %d (%d) | %s | %g…%g; %g…%g | %d | %s | %s | %s | %s; %s |" % (
            lv.number, cell(lv["title"]), cell(orders), cell("; ".join(target_rows(lv))), timer(lv), brackets(lv),
            lv["Points"]["SpwanNumber"], len(lv["Points"]["RandomPointsTomove"]),
            cell(", ".join(n.replace("_", " ") for n in lv["crowd"]) or "—"), m["minX"], m["maxX"], m["minY"],
            m["maxY"], lv["levelKills"], "on" if lv["traffic"] else "off", cell(lv["script"] or "—"),
            ", ".join("%d %s" % (r, REASONS[r]) for r in sorted(lv["failures"])),
            b.get("NormalShot", "?"), b.get("headShot", "?")))
    lines += ["", END]
    return "\n".join(lines)


def read(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8") as fh:
        return fh.read()


def briefings_text(root, levels):
    """briefings.json with each level's title and text from its level file; the coins kept."""
    data = json.loads(read(root, BRIEFINGS))
    rows = data["levels"]
    for lv, row in zip(levels, rows):
        row["title"] = lv["title"]
        row["text"] = lv["briefing"]
    return data, json.dumps(data, indent=1, ensure_ascii=False) + "\n"


def doc_text(root, levels, briefings):
    doc = read(root, DOC)
    if BEGIN not in doc or END not in doc:
        raise SystemExit("%s has no level table markers (%s ... %s)" % (DOC, BEGIN, END))
    start, stop = doc.index(BEGIN), doc.index(END) + len(END)
    return doc[:start] + table(levels, briefings) + doc[stop:]


def main(argv):
    check = "--check" in argv
    levels, faults = load_levels()
    for f in faults:
        print(f)
    if faults:
        print("%d fault(s) in the level files" % len(faults))
        return 1
    data, briefings = briefings_text(ROOT, levels)
    if len(data["levels"]) != len(levels):
        print("%s holds %d levels; there are %d level files" % (BRIEFINGS, len(data["levels"]), len(levels)))
        return 1
    outputs = {BRIEFINGS: briefings, DOC: doc_text(ROOT, levels, data["levels"])}
    files = {os.path.join(ROOT, rel): text for rel, text in outputs.items()}
    return 1 if write_or_check(files, "gen_levels.py", check) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
