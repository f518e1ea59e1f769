#!/usr/bin/env python3
"""Writes the cross-promotion resources under content/CrossPromotion/: one game list per
publisher label (Developers/<label>.xml), each game's icon (Icons/<label>/<bundle id>.png)
and the two tile pictures of the promotion panels (ui/banner.png, ui/frame.png). Every file
comes from the tables and shapes below, so edit this script, not the files:

    python3 tools/gen_promo.py           # write every file
    python3 tools/gen_promo.py --check   # exit 1 when a file differs from what it writes
"""
import math
import os
import sys
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from write_or_check import write_or_check  # noqa: E402  (write the output, or check it with --check)
from sdfdraw import Canvas, capsule, circle, ellipse, polygon, rbox, ring, rotated, shade, vgrad, hexc  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "content", "CrossPromotion")
ICON = 128
WHITE = (1.0, 1.0, 1.0, 1.0)

# The labels in the order of the game's Developers list (the order is the stored value).
# Each game: name, bundle id, app id, icon colours (top, bottom), motif.
LABELS = [
    ("ZarnStudio", [
        ("Longshot Arena", "com.zarn.longshotarena", "5101", ("e0713c", "7a2a12"), "target"),
        ("Rooftop Runner", "com.zarn.rooftoprunner", "5102", ("3c8fe0", "163d6e"), "bolt"),
        ("Desert Convoy", "com.zarn.desertconvoy", "5103", ("e6b84a", "8a5a14"), "sun"),
    ]),
    ("NorthPeak", [
        ("Summit Rush", "com.northpeak.summitrush", "7201", ("6fb3e8", "1f4f7a"), "peak"),
        ("Frostbound", "com.northpeak.frostbound", "7202", ("9fd6f0", "3a6d8f"), "flake"),
        ("Pine Lodge Tycoon", "com.northpeak.pinelodge", "7203", ("5aa860", "1d4d25"), "pine"),
    ]),
    ("BlueHarbor", [
        ("Harbor Drift", "com.blueharbor.drift", "3301", ("37b3c4", "0f4a63"), "sail"),
        ("Deep Reef", "com.blueharbor.deepreef", "3302", ("2f7fd0", "10265a"), "fish"),
        ("Lighthouse Keeper", "com.blueharbor.lighthouse", "3303", ("f08a5d", "5a2448"), "tower"),
    ]),
    ("IronFox", [
        ("Fox Rally", "com.ironfox.rally", "9401", ("f0823c", "7a2d0e"), "fox"),
        ("Iron Circuit", "com.ironfox.circuit", "9402", ("8a94a6", "2e3440"), "gear"),
        ("Night Courier", "com.ironfox.nightcourier", "9403", ("5a4fcf", "1c1650"), "moon"),
        ("Scrapyard Kings", "com.ironfox.scrapyard", "9404", ("c9a03a", "4d3b12"), "crown"),
    ]),
    ("PaperLantern", [
        ("Lantern Festival", "com.paperlantern.festival", "6601", ("e8504a", "6a1420"), "lantern"),
        ("Origami Garden", "com.paperlantern.origami", "6602", ("f2a7c3", "8a3a66"), "crane"),
        ("Tea House Stories", "com.paperlantern.teahouse", "6603", ("7fbf7a", "2f5a2c"), "leaf"),
    ]),
]


# ---- icons --------------------------------------------------------------------------------

def star_points(cx, cy, outer, inner, n=5, turn=-90):
    pts = []
    for k in range(n * 2):
        r = outer if k % 2 == 0 else inner
        a = math.radians(turn + k * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def motif(cv, kind, light, dark):
    """Paints the game's emblem in white and tints over the icon's middle (y grows down)."""
    c = ICON / 2
    soft_white = (1, 1, 1, 0.92)
    if kind == "target":
        for r, col in ((40, WHITE), (30, dark), (20, WHITE), (10, dark)):
            cv.paint(circle(c, c + 4, r), col)
        cv.paint(capsule(c, c + 4, c + 40, c - 36, 3), WHITE)
        cv.paint(polygon([(c + 44, c - 40), (c + 30, c - 38), (c + 42, c - 26)]), WHITE)
    elif kind == "bolt":
        cv.paint(polygon([(c + 8, 18), (c - 26, c + 8), (c - 2, c + 8), (c - 12, 110), (c + 28, c - 10),
                          (c + 4, c - 10)]), soft_white)
    elif kind == "sun":
        cv.paint(circle(c, c - 6, 22), (1, 0.95, 0.75, 1))
        for k in range(12):
            a = math.radians(k * 30)
            cv.paint(capsule(c + 30 * math.cos(a), c - 6 + 30 * math.sin(a), c + 40 * math.cos(a),
                             c - 6 + 40 * math.sin(a), 3), (1, 0.95, 0.75, 0.9))
        cv.paint(polygon([(0, 104), (40, 84), (80, 96), (128, 80), (128, 128), (0, 128)]), shade(dark, 0.8))
    elif kind == "peak":
        cv.paint(polygon([(10, 108), (58, 30), (106, 108)]), (0.92, 0.95, 1, 1))
        cv.paint(polygon([(58, 30), (44, 53), (52, 49), (58, 56), (65, 48), (72, 53)]), WHITE)
        cv.paint(polygon([(60, 108), (92, 58), (124, 108)]), shade(light, 1.25))
        cv.paint(polygon([(10, 108), (58, 30), (58, 108)]), (0, 0, 0, 0.12))
    elif kind == "flake":
        for k in range(6):
            a = math.radians(k * 60 - 90)
            ex, ey = c + 42 * math.cos(a), c + 42 * math.sin(a)
            cv.paint(capsule(c, c, ex, ey, 4), WHITE)
            for s in (-1, 1):
                b = a + s * math.radians(40)
                mx, my = c + 26 * math.cos(a), c + 26 * math.sin(a)
                cv.paint(capsule(mx, my, mx + 13 * math.cos(b), my + 13 * math.sin(b), 3), WHITE)
        cv.paint(circle(c, c, 8), WHITE)
    elif kind == "pine":
        for top, base, half in ((22, 58, 22), (40, 80, 32), (60, 102, 42)):
            cv.paint(polygon([(c, top), (c - half, base), (c + half, base)]), (0.86, 0.96, 0.86, 1))
        cv.paint(rbox(c, 110, 7, 10, 2), (0.55, 0.36, 0.2, 1))
    elif kind == "sail":
        cv.paint(polygon([(c + 2, 18), (c + 2, 84), (c + 40, 84)]), WHITE)
        cv.paint(polygon([(c - 4, 30), (c - 4, 84), (c - 34, 84)]), (1, 1, 1, 0.8))
        cv.paint(polygon([(24, 90), (104, 90), (92, 104), (36, 104)]), (0.45, 0.25, 0.15, 1))
        for k, y in enumerate((110, 120)):
            for x in range(-16, 140, 32):
                cv.paint(ellipse(x + k * 16, y, 18, 5) - ellipse(x + k * 16, y + 4, 18, 5), (1, 1, 1, 0.6))
    elif kind == "fish":
        cv.paint(ellipse(c - 6, c, 34, 22), (1, 0.78, 0.3, 1))
        cv.paint(polygon([(c + 22, c), (c + 46, c - 20), (c + 46, c + 20)]), (1, 0.66, 0.22, 1))
        cv.paint(circle(c - 24, c - 6, 5), dark)
        cv.paint(ring(c + 2, c, 16, 3) - rbox(c - 20, c, 22, 30, 0), (1, 1, 1, 0.5))
        for x, y, r in ((30, 30, 5), (40, 18, 3.5), (96, 98, 4)):
            cv.paint(ring(x, y, r, 2), (1, 1, 1, 0.7))
    elif kind == "tower":
        cv.paint(polygon([(c - 14, 110), (c - 8, 44), (c + 8, 44), (c + 14, 110)]), WHITE)
        for y in (58, 80):
            cv.paint(polygon([(c - 12, y + 10), (c - 11, y), (c + 11, y), (c + 12, y + 10)]), (0.85, 0.25, 0.2, 1))
        cv.paint(rbox(c, 36, 12, 9, 2), (1, 0.92, 0.5, 1))
        cv.paint(polygon([(c - 14, 28), (c, 14), (c + 14, 28)]), (0.85, 0.25, 0.2, 1))
        cv.paint(polygon([(c + 10, 32), (124, 14), (124, 54)]), (1, 0.95, 0.6, 0.35))
        cv.paint(polygon([(c - 10, 32), (4, 14), (4, 54)]), (1, 0.95, 0.6, 0.35))
    elif kind == "fox":
        orange, cream = (1, 0.6, 0.25, 1), (1, 0.96, 0.9, 1)
        cv.paint(polygon([(24, 30), (52, 50), (36, 62)]), orange)
        cv.paint(polygon([(104, 30), (76, 50), (92, 62)]), orange)
        cv.paint(polygon([(28, 52), (100, 52), (c, 108)]), orange)
        cv.paint(polygon([(28, 52), (c - 6, 72), (c, 108)]), cream)
        cv.paint(polygon([(100, 52), (c + 6, 72), (c, 108)]), cream)
        cv.paint(circle(c, 104, 6), (0.15, 0.1, 0.1, 1))
        cv.paint(ellipse(48, 70, 5, 6), (0.15, 0.1, 0.1, 1))
        cv.paint(ellipse(80, 70, 5, 6), (0.15, 0.1, 0.1, 1))
    elif kind == "gear":
        teeth = []
        for k in range(10):
            a0 = math.radians(k * 36)
            for da, r in ((-11, 34), (-7, 44), (7, 44), (11, 34)):
                a = a0 + math.radians(da)
                teeth.append((c + r * math.cos(a), c + r * math.sin(a)))
        cv.paint(polygon(teeth) - circle(c, c, 15), (0.93, 0.95, 0.98, 1))
        cv.paint(ring(c, c, 24, 3), (0, 0, 0, 0.18))
    elif kind == "moon":
        cv.paint(circle(c - 6, c, 36) - circle(c + 12, c - 10, 32), (1, 0.95, 0.7, 1))
        for x, y, r in ((88, 34, 7), (104, 66, 4), (78, 92, 5)):
            cv.paint(polygon(star_points(x, y, r, r * 0.45)), WHITE)
    elif kind == "crown":
        cv.paint(polygon([(22, 92), (22, 44), (44, 66), (c, 30), (84, 66), (106, 44), (106, 92)]),
                 (1, 0.86, 0.35, 1))
        cv.paint(rbox(c, 100, 42, 8, 3), (1, 0.78, 0.25, 1))
        for x in (40, c, 88):
            cv.paint(circle(x, 80, 5), (0.85, 0.2, 0.25, 1))
    elif kind == "lantern":
        cv.paint(rbox(c, 18, 12, 5, 2), (0.25, 0.1, 0.08, 1))
        cv.paint(ellipse(c, 66, 34, 42), (1, 0.78, 0.35, 1))
        cv.paint(ellipse(c, 66, 20, 42) - ellipse(c, 66, 16, 42), (0.75, 0.25, 0.12, 0.6))
        cv.paint(ellipse(c, 66, 34, 42) - ellipse(c, 66, 30, 38), (0.75, 0.25, 0.12, 0.6))
        cv.paint(rbox(c, 112, 12, 5, 2), (0.25, 0.1, 0.08, 1))
        cv.paint(capsule(c, 117, c, 126, 2), (1, 0.8, 0.3, 1))
    elif kind == "crane":
        cv.paint(polygon([(20, 80), (c, 60), (108, 30), (78, 72), (c + 4, 96)]), WHITE)
        cv.paint(polygon([(c, 60), (60, 22), (78, 72)]), (1, 1, 1, 0.8))
        cv.paint(polygon([(20, 80), (12, 66), (30, 76)]), WHITE)
        cv.paint(polygon([(c, 60), (78, 72), (c + 4, 96)]), (0, 0, 0, 0.12))
    elif kind == "leaf":
        leaf = ellipse(c, c, 40, 22)
        pts = rotated([(c - 44, c), (c + 44, c)], c, c, -35)
        cv.paint(circle(c, c, 0.1) | leaf, (0.9, 1, 0.88, 1))
        cv.paint(capsule(pts[0][0], pts[0][1], pts[1][0], pts[1][1], 2), shade(dark, 1.2))
        cv.paint(capsule(24, 108, pts[0][0] + 10, pts[0][1] - 6, 3), (0.9, 1, 0.88, 1))
    else:
        raise SystemExit("no motif %r" % kind)


def game_icon(colors, kind):
    top, bottom = hexc(colors[0]), hexc(colors[1])
    cv = Canvas(ICON, ICON)
    body = rbox(ICON / 2, ICON / 2, ICON / 2, ICON / 2, 26)
    cv.paint(body, vgrad(top, bottom, 0, ICON))
    cv.clip = body
    cv.paint(circle(ICON * 0.2, -ICON * 0.1, ICON * 0.7), (1, 1, 1, 0.08))
    motif(cv, kind, top, bottom)
    # A glossy top edge and a darker rim, as app-store icons have.
    cv.paint(ellipse(ICON / 2, -ICON * 0.15, ICON * 0.75, ICON * 0.42), (1, 1, 1, 0.12))
    cv.paint(body - rbox(ICON / 2, ICON / 2, ICON / 2 - 3, ICON / 2 - 3, 23), (0, 0, 0, 0.25))
    return cv.png()


# ---- tile pictures ------------------------------------------------------------------------

def banner_tile():
    """The banner card: a dark glass card with a gold rim and a lit icon well on the left."""
    w, h = 480, 128
    cv = Canvas(w, h)
    outer = rbox(w / 2, h / 2, w / 2, h / 2, 22)
    cv.paint(outer, vgrad(hexc("f7d774"), hexc("b07a1c"), 0, h))
    inner = rbox(w / 2, h / 2, w / 2 - 4, h / 2 - 4, 19)
    cv.paint(inner, vgrad(hexc("1d2a44"), hexc("0c1222"), 0, h))
    cv.clip = inner
    cv.paint(ellipse(w * 0.3, -h * 0.4, w * 0.7, h * 0.8), (1, 1, 1, 0.07))
    cv.paint(rbox(64, h / 2, 54, 54, 18), (1, 1, 1, 0.09))
    return cv.png()


def frame_tile():
    """The frame: a square gold rim with a soft inner shadow; the icon shows through its middle."""
    s = 160
    cv = Canvas(s, s)
    outer = rbox(s / 2, s / 2, s / 2, s / 2, 34)
    hole = rbox(s / 2, s / 2, s / 2 - 12, s / 2 - 12, 26)
    cv.paint(outer - hole, vgrad(hexc("fbe08a"), hexc("a86e14"), 0, s))
    cv.paint(rbox(s / 2, s / 2, s / 2 - 5, s / 2 - 5, 30) - rbox(s / 2, s / 2, s / 2 - 8, s / 2 - 8, 28),
             (1, 1, 1, 0.35))
    cv.paint(rbox(s / 2, s / 2, s / 2 - 12, s / 2 - 12, 26) - rbox(s / 2, s / 2 + 3, s / 2 - 14, s / 2 - 15, 24),
             (0, 0, 0, 0.35))
    for x, y in ((22, 22), (s - 22, 22)):
        cv.paint(circle(x, y, 4), (1, 1, 1, 0.6))
    return cv.png()


# ---- lists --------------------------------------------------------------------------------

def game_list(games):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<games>"]
    for name, bundle, app, _colors, _kind in games:
        lines.append("  <game>")
        lines.append("    <name>%s</name>" % escape(name))
        lines.append("    <bundleid>%s</bundleid>" % escape(bundle))
        lines.append("    <appid>%s</appid>" % escape(app))
        lines.append("  </game>")
    lines.append("</games>")
    return ("\n".join(lines) + "\n").encode("utf-8")


def files():
    out = {}
    for label, games in LABELS:
        out["Developers/%s.xml" % label] = game_list(games)
        for _name, bundle, _app, colors, kind in games:
            out["Icons/%s/%s.png" % (label, bundle)] = game_icon(colors, kind)
    out["ui/banner.png"] = banner_tile()
    out["ui/frame.png"] = frame_tile()
    return out


def main():
    check = "--check" in sys.argv
    wanted = files()
    faults = write_or_check({os.path.join(OUT, rel): data for rel, data in wanted.items()}, "gen_promo.py", check)
    # A file no table names any more (a game taken off a list) is stale too.
    for folder, _dirs, names in os.walk(OUT):
        for name in names:
            rel = os.path.relpath(os.path.join(folder, name), OUT).replace(os.sep, "/")
            if rel not in wanted:
                if check:
                    print("content/CrossPromotion/%s is written by no table of tools/gen_promo.py" % rel)
                    faults += 1
                else:
                    os.remove(os.path.join(folder, name))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
