#!/usr/bin/env python3
"""Draws the menus' pictures into content/menus/: the profile avatars (painted busts, one
style for all), the icons and the button, panel and tile shapes of the menu screens. Every
picture is drawn from the shapes below, so edit this script, not the files:

    python3 tools/gen_menu_art.py           # draw every picture
    python3 tools/gen_menu_art.py --check   # exit 1 when a file differs from what it draws
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from write_or_check import write_or_check  # noqa: E402  (write the output, or check it with --check)
from sdfdraw import (Canvas, capsule, circle, ellipse, halfplane, hexc, polygon, rbox, rgrad, ring,  # noqa: E402
                     rotated, shade, vgrad)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "content", "menus")
WHITE = (1.0, 1.0, 1.0, 1.0)

# ---- avatars -----------------------------------------------------------------------------

AVATAR = 192
SKIN = {"light": "f1c7a5", "fair": "e8b48f", "medium": "c68a5e", "tan": "a86b45", "dark": "6e4630"}

# Avatar numbers are stored in the players' preferences: only ever append to this list.
AVATARS = [
    {"bg": ("3f7cc8", "1d3a66"), "skin": "tan", "hair": "2b1d14", "style": "crop", "cloth": "55603a", "extra": None},
    {"bg": ("37a39a", "17514c"), "skin": "light", "hair": "e0b860", "style": "ponytail", "cloth": "2a2e36", "extra": None},
    {"bg": ("e08a3c", "7a3a12"), "skin": "dark", "hair": "1a1410", "style": "bald", "cloth": "6b7078", "extra": "beard"},
    {"bg": ("8b5cc7", "3f2566"), "skin": "medium", "hair": "1f1712", "style": "bun", "cloth": "273a5c", "extra": None},
    {"bg": ("d0524a", "6e1f1a"), "skin": "fair", "hair": "6b4a2e", "style": "beanie", "cloth": "4f5a3a",
     "extra": "stubble", "hat": "3a3f47"},
    {"bg": ("5aa550", "24501f"), "skin": "medium", "hair": "2b1d14", "style": "cap", "cloth": "6e6046",
     "extra": "shades", "hat": "5b6b3c"},
    {"bg": ("5f7184", "27323f"), "skin": "light", "hair": "b4502a", "style": "bob", "cloth": "30343c", "extra": "headset"},
    {"bg": ("d6a935", "6e5210"), "skin": "dark", "hair": "1a1410", "style": "mask", "cloth": "2f3432",
     "extra": "goggles", "hat": "262a2b"},
]


def avatar(spec):
    s = AVATAR
    u = lambda v: v * s  # noqa: E731  design units to pixels
    cv = Canvas(s, s)
    disc = circle(u(0.5), u(0.5), u(0.47))
    top, bottom = hexc(spec["bg"][0]), hexc(spec["bg"][1])
    cv.paint(circle(u(0.5), u(0.5), u(0.5)), (1, 1, 1, 0.95))
    cv.paint(disc, rgrad(top, bottom, u(0.5), u(0.3), u(0.75)))
    cv.clip = disc
    skin = hexc(SKIN[spec["skin"]])
    skin_dark = shade(skin, 0.82)
    hair = hexc(spec["hair"])
    cloth = hexc(spec["cloth"])
    style = spec["style"]
    hat = hexc(spec.get("hat", "333333"))

    # Long hair falls behind the shoulders.
    if style == "ponytail":
        cv.paint(ellipse(u(0.66), u(0.52), u(0.09), u(0.2)), shade(hair, 0.85))
    if style == "bob":
        cv.paint(rbox(u(0.5), u(0.47), u(0.2), u(0.2), u(0.12)), shade(hair, 0.9))
    # Shoulders and collar.
    cv.paint(ellipse(u(0.5), u(1.05), u(0.42), u(0.3)), vgrad(shade(cloth, 1.15), shade(cloth, 0.8), u(0.75), u(1.0)))
    cv.paint(rbox(u(0.5), u(0.72), u(0.075), u(0.1), u(0.04)), skin_dark)
    cv.paint(polygon([(u(0.38), u(0.78)), (u(0.5), u(0.9)), (u(0.62), u(0.78)), (u(0.58), u(0.76)),
                      (u(0.5), u(0.84)), (u(0.42), u(0.76))]), shade(cloth, 0.65))
    if style == "mask":
        cv.paint(ellipse(u(0.5), u(0.8), u(0.2), u(0.06)), shade(hat, 1.2))
    # Ears, head.
    cv.paint(ellipse(u(0.335), u(0.47), u(0.035), u(0.055)), skin_dark)
    cv.paint(ellipse(u(0.665), u(0.47), u(0.035), u(0.055)), skin_dark)
    head = ellipse(u(0.5), u(0.45), u(0.165), u(0.205))
    cv.paint(head, rgrad(shade(skin, 1.06), shade(skin, 0.9), u(0.45), u(0.38), u(0.25)))
    # Beard and stubble under the features.
    if spec["extra"] == "beard":
        cv.paint(head & halfplane(0, -1, -u(0.5)) - ellipse(u(0.5), u(0.56), u(0.06), u(0.025)), shade(hair, 1.0))
    if spec["extra"] == "stubble":
        cv.paint(head & halfplane(0, -1, -u(0.52)), shade(skin_dark, 0.92))
    # Face: brows, eyes, nose, mouth.
    for side in (-1, 1):
        ex = u(0.5 + side * 0.068)
        cv.paint(ellipse(ex, u(0.445), u(0.03), u(0.02)), (0.97, 0.97, 0.97, 1))
        cv.paint(circle(ex + side * u(0.004), u(0.447), u(0.014)), (0.16, 0.12, 0.1, 1))
        cv.paint(circle(ex + side * u(0.0) - u(0.004), u(0.441), u(0.004)), (1, 1, 1, 0.9))
        cv.paint(capsule(ex - u(0.032), u(0.405 + (0.004 if side > 0 else 0)), ex + u(0.032),
                         u(0.405 + (0.0 if side > 0 else 0.004)), u(0.008)), shade(hair, 0.9))
    cv.paint(ellipse(u(0.5), u(0.5), u(0.022), u(0.03)), shade(skin, 0.86))
    cv.paint(capsule(u(0.465), u(0.565), u(0.535), u(0.565), u(0.01)), shade(skin, 0.6))
    if spec["extra"] == "shades":
        for side in (-1, 1):
            cv.paint(rbox(u(0.5 + side * 0.07), u(0.447), u(0.055), u(0.035), u(0.015)), (0.08, 0.09, 0.1, 1))
            cv.paint(rbox(u(0.5 + side * 0.07 - 0.015), u(0.437), u(0.015), u(0.008), u(0.006)), (1, 1, 1, 0.25))
        cv.paint(capsule(u(0.47), u(0.44), u(0.53), u(0.44), u(0.008)), (0.08, 0.09, 0.1, 1))
    # Hair, hats and gear on top.
    crown = head & halfplane(0, 1, u(0.38))
    if style == "crop":
        cv.paint((ellipse(u(0.5), u(0.36), u(0.175), u(0.13)) - ellipse(u(0.5), u(0.44), u(0.14), u(0.07))) &
                 halfplane(0, 1, u(0.41)), hair)
    elif style == "ponytail":
        cv.paint(ellipse(u(0.5), u(0.34), u(0.18), u(0.12)) & halfplane(0, 1, u(0.39)), hair)
        cv.paint(capsule(u(0.34), u(0.34), u(0.35), u(0.46), u(0.025)), hair)
    elif style == "bun":
        cv.paint(circle(u(0.5), u(0.2), u(0.075)), hair)
        cv.paint(ellipse(u(0.5), u(0.34), u(0.178), u(0.125)) & halfplane(0, 1, u(0.385)), hair)
    elif style == "bob":
        cv.paint(ellipse(u(0.5), u(0.34), u(0.19), u(0.13)) & halfplane(0, 1, u(0.4)), hair)
        cv.paint(rbox(u(0.335), u(0.46), u(0.035), u(0.1), u(0.03)), hair)
        cv.paint(rbox(u(0.665), u(0.46), u(0.035), u(0.1), u(0.03)), hair)
    elif style == "bald":
        cv.paint(crown & halfplane(0, 1, u(0.33)), (1, 1, 1, 0.12))
    elif style == "beanie":
        cv.paint(ellipse(u(0.5), u(0.33), u(0.185), u(0.15)) & halfplane(0, 1, u(0.37)), hat)
        cv.paint(rbox(u(0.5), u(0.37), u(0.19), u(0.035), u(0.02)), shade(hat, 1.25))
        for i in range(5):
            cv.paint(capsule(u(0.38 + i * 0.06), u(0.24), u(0.38 + i * 0.06), u(0.33), u(0.006)), shade(hat, 0.8))
    elif style == "cap":
        cv.paint(ellipse(u(0.5), u(0.34), u(0.18), u(0.12)) & halfplane(0, 1, u(0.36)), hat)
        cv.paint(ellipse(u(0.5), u(0.37), u(0.23), u(0.04)) & halfplane(0, 1, u(0.37)), shade(hat, 0.8))
        cv.paint(circle(u(0.5), u(0.3), u(0.025)), shade(hat, 1.3))
    elif style == "mask":
        cv.paint(head - ellipse(u(0.5), u(0.445), u(0.13), u(0.045)), hat)
        cv.paint(ellipse(u(0.5), u(0.56), u(0.12), u(0.05)) & head, shade(hat, 1.15))
    if spec["extra"] == "goggles":
        cv.paint(rbox(u(0.5), u(0.33), u(0.17), u(0.022), u(0.01)), (0.12, 0.12, 0.12, 1))
        for side in (-1, 1):
            cv.paint(rbox(u(0.5 + side * 0.07), u(0.33), u(0.06), u(0.04), u(0.02)), (0.2, 0.2, 0.22, 1))
            cv.paint(rbox(u(0.5 + side * 0.07), u(0.33), u(0.045), u(0.027), u(0.015)), hexc("f0a830"))
    if spec["extra"] == "headset":
        cv.paint(ring(u(0.5), u(0.43), u(0.2), u(0.025)) & halfplane(0, 1, u(0.43)), (0.15, 0.15, 0.17, 1))
        for side in (-1, 1):
            cv.paint(rbox(u(0.5 + side * 0.19), u(0.47), u(0.03), u(0.05), u(0.02)), (0.15, 0.15, 0.17, 1))
        cv.paint(capsule(u(0.31), u(0.5), u(0.42), u(0.59), u(0.008)), (0.15, 0.15, 0.17, 1))
        cv.paint(circle(u(0.43), u(0.59), u(0.016)), (0.2, 0.2, 0.22, 1))
    cv.clip = None
    cv.paint(ring(u(0.5), u(0.5), u(0.47), u(0.02)), (1, 1, 1, 0.35))
    return cv.png()


# ---- icons (white, tinted where they are used; the coin keeps its gold) ------------------

ICON = 96


def icon(kind):
    s = ICON
    c = s / 2
    cv = Canvas(s, s)
    if kind == "coin":
        gold, deep = hexc("f7c948"), hexc("c98a1a")
        cv.paint(circle(c, c + 3, 40), shade(deep, 0.8))
        cv.paint(circle(c, c, 40), vgrad(hexc("ffe07a"), deep, 8, 88))
        cv.paint(circle(c, c, 31), vgrad(deep, gold, 18, 78))
        star = [(c + (24 if i % 2 == 0 else 10) * math.sin(math.pi * i / 5),
                 c - (24 if i % 2 == 0 else 10) * math.cos(math.pi * i / 5)) for i in range(10)]
        cv.paint(polygon(star), hexc("fff1b8"))
    elif kind == "lock":
        cv.paint(ring(c, 38, 19, 9) & halfplane(0, 1, 44), WHITE)
        cv.paint(rbox(c - 19, 48, 4.5, 8, 2), WHITE)
        cv.paint(rbox(c + 19, 48, 4.5, 8, 2), WHITE)
        cv.paint(rbox(c, 62, 30, 24, 7) - (circle(c, 58, 6) | rbox(c, 68, 2.5, 9, 1)), WHITE)
    elif kind == "gear":
        teeth = circle(c, c, 30)
        for i in range(8):
            teeth = teeth | polygon(rotated([(c - 8, c - 42), (c + 8, c - 42), (c + 10, c - 26), (c - 10, c - 26)],
                                            c, c, i * 45))
        cv.paint(teeth - circle(c, c, 13), WHITE)
    elif kind == "music":
        cv.paint(ellipse(30, 70, 13, 10), WHITE)
        cv.paint(ellipse(68, 62, 13, 10), WHITE)
        cv.paint(rbox(40, 44, 4, 27, 1), WHITE)
        cv.paint(rbox(78, 36, 4, 27, 1), WHITE)
        cv.paint(polygon([(36, 16), (82, 8), (82, 22), (36, 30)]), WHITE)
    elif kind in ("sound", "mute"):
        cv.paint(polygon([(12, 36), (30, 36), (52, 16), (52, 80), (30, 60), (12, 60)]), WHITE)
        if kind == "sound":
            for r in (16, 30):
                cv.paint(ring(52, 48, r, 7) & halfplane(-1, 0, -56) & halfplane(-1, 1, -4) & halfplane(-1, -1, -100),
                         WHITE)
        else:
            cv.paint(capsule(62, 34, 86, 62, 5), WHITE)
            cv.paint(capsule(86, 34, 62, 62, 5), WHITE)
    elif kind == "star":
        star = [(c + (42 if i % 2 == 0 else 18) * math.sin(math.pi * i / 5),
                 c + 4 - (42 if i % 2 == 0 else 18) * math.cos(math.pi * i / 5)) for i in range(10)]
        cv.paint(polygon(star), WHITE, 1.0)
    elif kind == "back":
        cv.paint(capsule(62, 18, 32, 48, 8) | capsule(32, 48, 62, 78, 8), WHITE)
    elif kind == "play":
        cv.paint(polygon([(28, 14), (80, 48), (28, 82)]), WHITE)
    elif kind == "close":
        cv.paint(capsule(24, 24, 72, 72, 7) | capsule(72, 24, 24, 72, 7), WHITE)
    elif kind == "crosshair":
        cv.paint(ring(c, c, 30, 7), WHITE)
        for x0, y0, x1, y1 in ((c, 4, c, 30), (c, 66, c, 92), (4, c, 30, c), (66, c, 92, c)):
            cv.paint(capsule(x0, y0, x1, y1, 3.5), WHITE)
        cv.paint(circle(c, c, 6), WHITE)
    elif kind == "power":
        cv.paint(ring(c, 52, 30, 9) - polygon([(c, 52), (c - 30, 0), (c + 30, 0)]), WHITE)
        cv.paint(capsule(c, 12, c, 44, 5), WHITE)
    elif kind == "grid":
        for x in (28, 68):
            for y in (28, 68):
                cv.paint(rbox(x, y, 16, 16, 5), WHITE)
    elif kind == "reset":
        cv.paint(ring(c, c, 30, 9) - polygon([(c, c), (c + 40, c - 40), (c + 60, c)]), WHITE)
        cv.paint(polygon([(c + 20, 8), (c + 44, 38), (c + 8, 38)]), WHITE)
    elif kind == "help":
        cv.paint(ring(c, 34, 20, 10) - rbox(c - 22, 56, 22, 22, 0.01), WHITE)
        cv.paint(rbox(c, 62, 5, 10, 3), WHITE)
        cv.paint(circle(c, 84, 7), WHITE)
    elif kind == "target":
        for r, a in ((40, 1.0), (27, 1.0), (14, 1.0)):
            cv.paint(ring(c, c, r, 6), (1, 1, 1, a))
        cv.paint(circle(c, c, 5), WHITE)
    elif kind == "edit":
        cv.paint(polygon(rotated([(c - 8, 10), (c + 8, 10), (c + 8, 70), (c, 84), (c - 8, 70)], c, c, 45)), WHITE)
    return cv.png()


ICONS = ["coin", "lock", "gear", "music", "sound", "mute", "star", "back", "play", "close", "crosshair", "power",
         "grid", "reset", "help", "target", "edit"]

# ---- shapes of buttons, panels and tiles ---------------------------------------------------

# name: (width, height, corner radius, look); the scene generator uses these names and sizes.
SHAPES = {
    "button_wide": (420, 112, 30, "button"),
    "button": (300, 96, 28, "button"),
    "button_small": (220, 84, 24, "button"),
    "button_round": (96, 96, 48, "button"),
    "button_square": (88, 88, 24, "button"),
    "pill": (240, 64, 32, "flat"),
    "card_large": (900, 600, 36, "card"),
    "card": (720, 420, 32, "card"),
    "card_side": (470, 560, 32, "card"),
    "bar": (640, 30, 15, "flat"),
    "field": (520, 80, 20, "flat"),
    "chip": (112, 112, 22, "flat"),
    "topbar": (1280, 110, 0, "topbar"),
}


def ui_shape(w, h, r, look):
    cv = Canvas(w, h)
    body = rbox(w / 2, h / 2, w / 2, h / 2, r)
    if look == "button":
        lip = 6
        cv.paint(rbox(w / 2, h / 2, w / 2, h / 2, r), (0.62, 0.62, 0.62, 1))
        cv.paint(rbox(w / 2, h / 2 - lip / 2, w / 2, h / 2 - lip / 2, r), vgrad(WHITE, (0.8, 0.8, 0.8, 1), 0, h))
        cv.paint(rbox(w / 2, h * 0.28, w / 2 - 10, h * 0.16, r * 0.6), (1, 1, 1, 0.22))
    elif look == "card":
        cv.paint(body, vgrad((1, 1, 1, 1), (0.86, 0.86, 0.86, 1), 0, h))
        cv.paint(rbox(w / 2, h / 2, w / 2 - 3, h / 2 - 3, r - 3) - rbox(w / 2, h / 2, w / 2 - 6, h / 2 - 6, r - 6),
                 (1, 1, 1, 1))
    elif look == "topbar":
        cv.paint(rbox(w / 2, h / 2, w / 2, h / 2, 0.01), vgrad((1, 1, 1, 1), (1, 1, 1, 0), 0, h))
    else:
        cv.paint(body, WHITE)
    return cv.png()


def level_tile(state):
    s = 124
    cv = Canvas(s, s)
    cv.paint(rbox(s / 2, s / 2 + 4, 56, 56, 22), (0, 0, 0, 0.35))
    cv.paint(rbox(s / 2, s / 2, 56, 56, 22), vgrad(hexc("ffd56b"), hexc("e08a1e"), 6, 118))
    cv.paint(rbox(s / 2, s / 2 + 3, 48, 47, 17), vgrad(hexc("3b6fb6"), hexc("1d3a6b"), 12, 112))
    cv.paint(rbox(s / 2, s / 2 - 22, 44, 18, 14), (1, 1, 1, 0.12))
    return cv.png()


def selection_ring():
    s = 156
    c = s / 2
    cv = Canvas(s, s)
    for i in range(12):
        a0 = math.radians(i * 30)
        pts = [(c, c)]
        for k in range(6):
            a = a0 + math.radians(18) * k / 5
            pts.append((c + 90 * math.sin(a), c - 90 * math.cos(a)))
        cv.paint(ring(c, c, 72, 7) & polygon(pts), WHITE)
    return cv.png()


def pictures():
    out = {}
    for i, spec in enumerate(AVATARS):
        out["avatars/avatar_%02d.png" % i] = avatar(spec)
    for name in ICONS:
        out["icons/%s.png" % name] = icon(name)
    for name, (w, h, r, look) in SHAPES.items():
        out["ui/%s.png" % name] = ui_shape(w, h, r, look)
    out["ui/level_tile.png"] = level_tile("open")
    out["ui/selection_ring.png"] = selection_ring()
    return out


def main():
    files = {os.path.join(OUT, rel): data for rel, data in pictures().items()}
    return 1 if write_or_check(files, "gen_menu_art.py", "--check" in sys.argv) else 0


if __name__ == "__main__":
    sys.exit(main())
