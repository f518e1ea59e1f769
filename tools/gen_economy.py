#!/usr/bin/env python3
"""Checks the coin economy and writes its table into docs/economy.md.

It reads what the player earns (content/menus/briefings.json: the completion and head-shot
coins of the thirty levels), what the shop sells (content/shop/catalogue.json: rifles and
upgrade steps; content/shop/economy.json: the plan of what each level needs and how many
targets it has) and plays the plan through: a player who wins every level once, lands the
plan's share of head shots and watches no rewarded video, and who after every mission buys
what is due next. Every rifle and every upgrade step must be in hand before the level that
needs it; skins are extras bought from what is left.

    python3 tools/gen_economy.py           # rewrite the table in docs/economy.md
    python3 tools/gen_economy.py --check   # exit 1 when the plan fails or the table is stale
                                           # (ctest: economy.table)
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

CATALOGUE = os.path.join("content", "shop", "catalogue.json")
PLAN = os.path.join("content", "shop", "economy.json")
BRIEFINGS = os.path.join("content", "menus", "briefings.json")
LEVELS = os.path.join("content", "levels")
DOC = os.path.join("docs", "economy.md")

BEGIN = "<!-- economy table: written by tools/gen_economy.py, do not edit by hand -->"
END = "<!-- end of economy table -->"
TRACKS = (("bullets", "bulletCoins", "bullets"), ("magazine", "magazineCoins", "magazine"),
          ("scope", "scopeCoins", "scope"))


def rifle_names_and_skins():
    from gen_rifles import RIFLES  # noqa: E402  (names and rifle skins of the six rifles)
    return [r["title"] for r in RIFLES], [r["skins"] for r in RIFLES]


def read_json(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8") as fh:
        return json.load(fh)


def level_file_targets(root):
    """{level number: targets} for the level files there are, counted as the level tool counts
    them (placed target characters and those a script makes)."""
    from gen_levels import load_levels, targets_of  # noqa: E402
    levels, _ = load_levels(root)
    return {lv.number: targets_of(lv) for lv in levels}


class Item:
    """One thing the shop sells: a rifle or one upgrade step of a rifle."""

    def __init__(self, rifle, kind, step, price, due, label):
        self.rifle, self.kind, self.step, self.price, self.due, self.label = rifle, kind, step, price, due, label
        self.bought_after = None  # the level after which it was bought (0: before the first)

    def key(self):
        # Due first; on one level the rifle before its upgrades, then cheaper first, then track order.
        return (self.due, 0 if self.kind == "rifle" else 1, self.price, self.rifle, self.step)


def shopping_list(catalogue, plan, names, faults):
    rifles, schedule = catalogue["rifles"], plan["rifles"]
    if len(schedule) != len(rifles):
        faults.append("%s plans %d rifles; the catalogue sells %d" % (PLAN, len(schedule), len(rifles)))
    items = []
    for i, (r, s) in enumerate(zip(rifles, schedule)):
        name = names[i] if i < len(names) else "rifle %d" % i
        gate = r.get("levelRequired", -1)
        if gate >= 1 and s["due"] != gate:
            faults.append("%s: %s opens at level %d, but the plan has it due at level %d" % (PLAN, name, gate, s["due"]))
        if s["upgradesDue"] < s["due"]:
            faults.append("%s: %s's upgrades are due (level %d) before the rifle itself (level %d)"
                          % (PLAN, name, s["upgradesDue"], s["due"]))
        if not r.get("owned"):
            items.append(Item(i, "rifle", 0, 0 if gate >= 1 else r.get("cashPrice", 0), s["due"], name))
        for track, key, word in TRACKS:
            prices = r[key][:catalogue["tracks"][track]]
            for step, price in enumerate(prices, 1):
                items.append(Item(i, track, step, price, s["upgradesDue"], "%s %s %d" % (name, word, step)))
    return sorted(items, key=Item.key)


def available(item, owned, level_reached, rifles):
    """Whether the shop offers the item to a player who has reached level_reached."""
    if item.kind == "rifle":
        gate = rifles[item.rifle].get("levelRequired", -1)
        if gate >= 1:
            return level_reached >= gate
        # Rifles for coins are bought in catalogue order.
        return item.rifle == 0 or (item.rifle - 1) in owned
    return item.rifle in owned


def play_through(catalogue, briefings, plan, names, level_targets=None):
    """Plays the plan; returns (rows, items, faults). A row per level: what it paid and bought."""
    faults = []
    rifles = catalogue["rifles"]
    share = plan["headShotShare"]
    targets = plan["targets"]
    if len(targets) != len(briefings):
        faults.append("%s lists targets of %d levels; %s has %d" % (PLAN, len(targets), BRIEFINGS, len(briefings)))
    for n, placed in sorted((level_targets or {}).items()):
        if n <= len(targets) and targets[n - 1] != placed:
            faults.append("level %d places %d target(s) in its level file, but %s plans %d: the head-shot coins "
                          "are counted from the plan, so bring the two together" % (n, placed, PLAN, targets[n - 1]))
    items = shopping_list(catalogue, plan, names, faults)
    owned = {i for i, r in enumerate(rifles) if r.get("owned")}
    coins, earned = 0, 0
    rows = []

    def shop(level_reached):
        nonlocal coins
        bought = []
        # A level-gated rifle is the player's the moment its level opens, whatever they save for.
        for it in items:
            if it.kind == "rifle" and it.bought_after is None and rifles[it.rifle].get("levelRequired", -1) >= 1 \
                    and available(it, owned, level_reached, rifles):
                it.bought_after = level_reached - 1
                owned.add(it.rifle)
                bought.append(it)
        for it in items:
            if it.bought_after is not None or not available(it, owned, level_reached, rifles):
                continue
            if it.price > coins:
                break  # a saver: nothing further down the list before this
            coins -= it.price
            it.bought_after = level_reached - 1
            if it.kind == "rifle":
                owned.add(it.rifle)
            bought.append(it)
        return bought

    shop(1)
    for n, b in enumerate(briefings, 1):
        if n <= len(targets):
            heads = targets[n - 1] * share
        else:
            heads = 0
        head_coins = int(heads * b["headShot"])
        paid = b["NormalShot"] + head_coins
        coins += paid
        earned += paid
        bought = shop(n + 1)
        rows.append({"level": n, "completion": b["NormalShot"], "targets": targets[n - 1] if n <= len(targets) else 0,
                     "headShot": b["headShot"], "headCoins": head_coins, "earned": earned,
                     "bought": bought, "left": coins})
    for it in items:
        if it.bought_after is None:
            faults.append("%s (%d coins) is never bought: after the last level the plan is %d coins short"
                          % (it.label, it.price, sum(x.price for x in items if x.bought_after is None) - coins))
        elif it.bought_after >= it.due:
            faults.append("%s (%d coins) is needed from level %d but bought only after level %d"
                          % (it.label, it.price, it.due, it.bought_after))
    return rows, items, faults


def describe(bought):
    """Groups a visit's purchases: 'Striker; Hunter bullets 1-3, scope 1'."""
    if not bought:
        return ""
    parts, upgrades = [], {}
    for it in bought:
        if it.kind == "rifle":
            opens = it.price == 0
            parts.append("**%s**%s" % (it.label, " (opens)" if opens else ""))
        else:
            upgrades.setdefault(it.rifle, {}).setdefault(it.kind, []).append(it.step)
    for rifle in sorted(upgrades):
        name = next(it.label.split(" ")[0] for it in bought if it.rifle == rifle and it.kind != "rifle")
        tracks = []
        for track, _, word in TRACKS:
            steps = upgrades[rifle].get(track)
            if steps:
                tracks.append("%s %s" % (word, "%d" % steps[0] if len(steps) == 1 else "%d-%d" % (steps[0], steps[-1])))
        parts.append("%s %s" % (name, ", ".join(tracks)))
    return "; ".join(parts)


def without_head_shots(catalogue, briefings, plan, names):
    """One line on the same player with no head shot at all: how late the plan runs then."""
    rows, items, _ = play_through(catalogue, briefings, dict(plan, headShotShare=0), names)
    late = [it.bought_after - it.due + 1 for it in items if it.bought_after is not None and it.bought_after >= it.due]
    never = [it for it in items if it.bought_after is None]
    if never:
        short = sum(it.price for it in never) - (rows[-1]["left"] if rows else 0)
        return ("With no head shot at all, %d items are still to buy after the last level, %d coins short."
                % (len(never), short))
    if not late:
        return "With no head shot at all, nothing comes late."
    last = max(it.bought_after for it in items)
    return ("With no head shot at all, %d of %d items come up to %d level(s) late, and everything is bought "
            "after level %d." % (len(late), len(items), max(late), last))


def table(rows, items, catalogue, names, skins, share, fallback):
    skin_total = sum(catalogue["skinPrices"].get(m, 0) for s in skins for m in s[1:])
    spent = sum(it.price for it in items)
    last = rows[-1] if rows else {"earned": 0, "left": 0}
    out = ["Head shots: %d %% of each level's targets. Coins before the first level: 0." % round(share * 100), "",
           "| level | completion | targets | head shots | coins earned | running total | buys after the level | left |",
           "|---:|---:|---:|---:|---:|---:|---|---:|"]
    for r in rows:
        heads = r["targets"] * share
        head_text = ("%g x %d = %d" % (heads, r["headShot"], r["headCoins"])) if r["targets"] else "0"
        out.append("| %d | %d | %d | %s | %d | %d | %s | %d |" % (
            r["level"], r["completion"], r["targets"], head_text, r["completion"] + r["headCoins"], r["earned"],
            describe(r["bought"]), r["left"]))
    out += ["",
            "| | coins |", "|---|---:|",
            "| earned over the thirty levels | %d |" % last["earned"],
            "| every rifle and every upgrade | %d |" % spent,
            "| left for skins | %d |" % last["left"],
            "| every rifle skin | %d |" % skin_total,
            "", fallback, ""]
    return "\n".join(out) + "\n"


def rifle_summary(catalogue, plan, names):
    out = ["| rifle | price | due from level | upgrades | all upgrades due by level |", "|---|---|---:|---:|---:|"]
    for i, (r, s) in enumerate(zip(catalogue["rifles"], plan["rifles"])):
        price = ("owned" if r.get("owned") else "opens at level %d" % r["levelRequired"] if r.get("levelRequired", -1) >= 1
                 else "%d coins" % r.get("cashPrice", 0))
        ups = sum(sum(r[key][:catalogue["tracks"][t]]) for t, key, _ in TRACKS)
        out.append("| %s | %s | %d | %d | %d |" % (names[i], price, s["due"], ups, s["upgradesDue"]))
    return "\n".join(out) + "\n"


def render(root):
    """(the doc's text with a fresh table, the faults of the plan)."""
    catalogue = read_json(root, CATALOGUE)
    plan = read_json(root, PLAN)
    briefings = read_json(root, BRIEFINGS)["levels"]
    names, skins = rifle_names_and_skins()
    rows, items, faults = play_through(catalogue, briefings, plan, names, level_file_targets(root))
    block = (BEGIN + "\n\n" + rifle_summary(catalogue, plan, names) + "\n" +
             table(rows, items, catalogue, names, skins, plan["headShotShare"],
                   without_head_shots(catalogue, briefings, plan, names)) + END)
    with open(os.path.join(root, DOC), encoding="utf-8") as fh:
        doc = fh.read()
    start, end = doc.find(BEGIN), doc.find(END)
    if start < 0 or end < start:
        faults.append("%s has no table markers (%s ... %s)" % (DOC, BEGIN, END))
        return doc, faults
    fresh = doc[:start] + block + doc[end + len(END):]
    return fresh, faults


def main(argv):
    root = ROOT
    if "--root" in argv:
        root = argv[argv.index("--root") + 1]
    fresh, faults = render(root)
    for f in faults:
        print("economy: " + f)
    with open(os.path.join(root, DOC), encoding="utf-8") as fh:
        current = fh.read()
    if "--check" in argv:
        if current != fresh:
            print("economy: %s is out of date: run python3 tools/gen_economy.py" % DOC)
            return 1
        return 1 if faults else 0
    if current != fresh:
        with open(os.path.join(root, DOC), "w", encoding="utf-8") as fh:
            fh.write(fresh)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
