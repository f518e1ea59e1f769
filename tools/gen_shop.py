#!/usr/bin/env python3
"""Writes the gun shop: content/scenes/PlayerSelection.json from the catalogue in
content/shop/catalogue.json and the layout below, and the shop's pictures under
content/sprites/shop/ (rounded panels and buttons, the coin, the padlock, arrows, skin
swatches), drawn here so that they stay consistent. Edit the catalogue or this script, not
the scene:

    python3 tools/gen_shop.py           # rewrite the scene and the pictures
    python3 tools/gen_shop.py --check   # exit 1 when either is out of date (ctest: shop.generated)
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_menus import AVATARS, centered, image, node, rect, stretch  # noqa: E402  (the menus' UI vocabulary)
from gen_menus import text as menu_text  # noqa: E402
from gen_rifles import RIFLES  # noqa: E402  (the six rifles: names, models, skins; the mission's list)
from pngio import png_bytes, read_png  # noqa: E402
import offer_panels  # noqa: E402  (the rewarded-coins offer, promotion tiles and ad panels)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CATALOGUE = os.path.join(ROOT, "content", "shop", "catalogue.json")
OUT = os.path.join(ROOT, "content", "scenes", "PlayerSelection.json")
SPRITES = os.path.join(ROOT, "content", "sprites", "shop")
MATERIALS = os.path.join(ROOT, "content", "materials")
COIN = "menus/icons/coin.png"
LOCK = "menus/icons/lock.png"
BACK = "menus/icons/back.png"
SHOP = "#shop/Zarn_PlayerSelection"

# Colours of the screen.
DIM = [0.02, 0.03, 0.05, 0.78]
BAND = [0.04, 0.06, 0.09, 0.82]
CARD = [0.07, 0.09, 0.13, 0.86]
CARD_SOLID = [0.09, 0.11, 0.16, 1]
WELL = [0.16, 0.19, 0.24, 1]
GOLD = "#f2c14e"
WHITE = "#ffffff"
SOFT = "#c9d1dc"
MUTED = "#8a94a3"
GREEN = [0.16, 0.6, 0.32, 1]
BLUE = [0.18, 0.42, 0.76, 1]
AMBER = [0.96, 0.68, 0.16, 1]
GREY = [0.24, 0.27, 0.32, 1]
PREVIEW = [0.3, 0.85, 0.45, 1]
STAT = [0.98, 0.78, 0.3, 1]


# ---- pictures -------------------------------------------------------------------------

def clamp01(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v


def rounded_cover(x, y, w, h, r):
    """Coverage of pixel centre (x, y) by a w x h rectangle with corner radius r."""
    qx = abs(x - w / 2) - (w / 2 - r)
    qy = abs(y - h / 2) - (h / 2 - r)
    outside = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return clamp01(0.5 - outside)


def draw(width, height, shade):
    """RGBA bytes, top row first, from shade(x, y) -> (r, g, b, a) in 0..1 at pixel centres."""
    out = bytearray()
    for j in range(height):
        for i in range(width):
            r, g, b, a = shade(i + 0.5, j + 0.5)
            out += bytes((round(clamp01(r) * 255), round(clamp01(g) * 255), round(clamp01(b) * 255), round(clamp01(a) * 255)))
    return out


def hexrgb(h):
    h = h.lstrip("#")
    return tuple(int(h[k:k + 2], 16) / 255 for k in (0, 2, 4))


class Pictures:
    """The pictures the scene uses, made on demand and written together."""

    def __init__(self):
        self.files = {}

    def path(self, name):
        return "sprites/shop/" + name + ".png"

    def add(self, name, width, height, shade):
        if name not in self.files:
            self.files[name] = (width, height, draw(width, height, shade))
        return self.path(name)

    def panel(self, w, h, r, shine=False):
        """A white rounded rectangle at the element's own aspect (tinted by the image colour);
        buttons get a soft top-to-bottom shine."""
        s = 0.5  # drawn at half the canvas size; the UI stretches it back smoothly
        pw, ph, pr = max(8, round(w * s)), max(8, round(h * s)), max(2, r * s)
        name = "round_%dx%d_r%d%s" % (w, h, r, "_shine" if shine else "")

        def shade(x, y):
            a = rounded_cover(x, y, pw, ph, pr)
            g = 1.0 - (0.16 * y / ph if shine else 0.0)
            return g, g, g, a
        return self.add(name, pw, ph, shade)

    def outline(self, w, h, r, width):
        s = 0.5
        pw, ph, pr, lw = round(w * s), round(h * s), r * s, width * s
        name = "outline_%dx%d_r%d_w%d" % (w, h, r, width)

        def shade(x, y):
            outer = rounded_cover(x, y, pw, ph, pr)
            inner = rounded_cover(x - lw, y - lw, pw - 2 * lw, ph - 2 * lw, max(1, pr - lw))
            return 1, 1, 1, outer * (1 - inner)
        return self.add(name, pw, ph, shade)

    def swatch(self, material):
        """A thumbnail of a skin material: its pattern in its two colours, rounded."""
        with open(os.path.join(MATERIALS, material + ".json")) as fh:
            m = json.load(fh)
        c1 = hexrgb(m["color"]) if isinstance(m["color"], str) else tuple(m["color"][:3])
        c2 = hexrgb(m.get("secondColor", "#333333"))
        pattern = m.get("pattern", "Plain")
        glow = m.get("emission")
        n = 96

        def mix(t):
            return tuple(c1[k] * (1 - t) + c2[k] * t for k in range(3))

        def shade(x, y):
            a = rounded_cover(x, y, n, n, 14)
            u, v = x / n, y / n
            if pattern == "Camouflage":
                f = math.sin(u * 9.1 + math.sin(v * 7.3) * 1.7) + math.sin(v * 8.7 + math.cos(u * 6.1) * 1.9)
                t = 1.0 if f > 0.35 else 0.0
            elif pattern == "Digital":
                cx, cy = int(u * 12), int(v * 12)
                h = (cx * 73856093 ^ cy * 19349663 ^ (cx // 3) * 83492791) % 7
                t = 1.0 if h < 3 else 0.0
            elif pattern == "Stripes":
                t = 1.0 if math.sin((u * 1.3 + v) * 14 + math.sin(v * 9) * 0.8) > 0.45 else 0.0
            elif pattern == "Wood":
                t = 0.5 + 0.5 * math.sin((v * 30 + math.sin(u * 5) * 2.2))
                t *= 0.8
            elif pattern == "Metal":
                t = 0.5 + 0.4 * math.sin(u * 3.0 + v * 1.5) + 0.06 * math.sin(v * 90)
                t = clamp01(t) * 0.7
            else:
                t = 0.0
            col = mix(t)
            sheen = 0.18 * clamp01(1 - v * 1.6)
            col = tuple(clamp01(col[k] + sheen) for k in range(3))
            if glow:
                col = tuple(clamp01(col[k] + 0.25) for k in range(3))
            return col[0], col[1], col[2], a
        return self.add("skin_" + material, n, n, shade)

    def write(self):
        os.makedirs(SPRITES, exist_ok=True)
        for name, (w, h, rgba) in self.files.items():
            with open(os.path.join(SPRITES, name + ".png"), "wb") as fh:
                fh.write(png_bytes(w, h, rgba))

    def stale(self):
        """Names of pictures whose file is missing or differs; and files no longer made."""
        out = []
        for name, picture in self.files.items():
            p = os.path.join(SPRITES, name + ".png")
            try:
                if read_png(p) != picture:  # pixels, whatever bytes another zlib packs them into
                    out.append(name + ".png")
            except (OSError, ValueError):
                out.append(name + ".png")
        if os.path.isdir(SPRITES):
            out += [f for f in sorted(os.listdir(SPRITES)) if f.endswith(".png") and f[:-4] not in self.files]
        return out


PIC = Pictures()


# ---- UI building blocks ---------------------------------------------------------------

def at(anchor, pos, size, pivot=None):
    """A fixed-size element placed by one anchor point (pivot on that corner by default)."""
    return rect(anchor, anchor, pos, size, pivot if pivot is not None else anchor)


def fill():
    return stretch()


def text(value, size, color=WHITE, align="MiddleCenter", wrap=False):
    return menu_text(value, size, color, align, horizontalOverflow="Wrap" if wrap else "Overflow")


def label(name, value, size, placement, color=WHITE, align="MiddleCenter", id=None):
    return node(name, [placement, text(value, size, color, align)], id=id)


def call(method, arg=None, target=SHOP):
    c = {"target": target, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


def show(obj_id, on):
    return call("SetActive", on, "#" + obj_id)


def button(name, caption, placement, size, calls, color=BLUE, font=32, id=None, active=True, children=None, radius=22):
    kids = [node("Label", [fill(), text("<b>" + caption + "</b>", font)])] if caption else []
    kids += children or []
    return node(name, [placement, image(color, PIC.panel(size[0], size[1], radius, shine=True)),
                       {"type": "Button", "fields": {"onClick": calls}}], kids, id=id, active=active)


def dialog(name, id, title, body, icon, tint=WHITE):
    """A full-screen dimmer that takes every press, with a card and an OK button."""
    card = [
        node("Icon", [centered((0, 112), (64, 64)), image(tint, icon, False)]),
        label("Title", "<b>" + title + "</b>", 40, centered((0, 40), (560, 60)), GOLD),
        label("Body", body, 26, centered((0, -16), (560, 60)), SOFT),
        button("Ok", "OK", centered((0, -104), (240, 76)), (240, 76), [show(id, False)], GREEN),
    ]
    return node(name, [fill(), image(DIM)],
                [node("Card", [centered((0, 0), (640, 340)), image(CARD_SOLID, PIC.panel(640, 340, 28))], card)],
                id=id, active=False)


# ---- the screen -----------------------------------------------------------------------

STATS = [("DAMAGE", "damageBar", "previewDamage"), ("RANGE", "rangeBar", "previewRange"),
         ("ZOOM", "zoomBar", "previewZoom"), ("MAGAZINE", "magazineBar", "previewMagazine")]


def top_bar():
    coins = node("Coins", [at((1, 1), (-24, -14), (210, 50)), image(BAND, PIC.panel(210, 50, 25)),
                           {"type": "Button", "fields": {"transition": "None", "onClick": [call("DeveloperButton")]}}], [
        node("Icon", [at((0, 0.5), (6, 0), (40, 40), (0, 0.5)), image(WHITE, COIN, False)]),
        label("Amount", "0", 30, rect((0, 0), (1, 1), (30, 0), (-80, 0)), GOLD, "MiddleLeft", id="coinsText"),
    ])
    back = button("Back", None, at((0, 1), (20, -12), (64, 54)), (64, 54), [call("BackBtn")], GREY, id="backBtn",
                  children=[node("Arrow", [centered((0, 0), (34, 34)), image(WHITE, BACK, False)])])
    close = button("Done", None, at((0, 1), (20, -12), (64, 54)), (64, 54), [call("OnUpgradeButtonBack")], GREY,
                   id="closeUpgrades", active=False,
                   children=[node("Arrow", [centered((0, 0), (34, 34)), image(WHITE, BACK, False)])])
    profile = node("Profile", [at((0, 1), (100, -12), (360, 54))], [
        node("AvatarBadge", [at((0, 0.5), (0, 0), (54, 54), (0, 0.5))], [
            node("Frame", [fill(), image([1, 1, 1, 0.9], "builtin:circle", False)]),
            node("Avatar", [rect((0, 0), (1, 1), (0, 0), (-6, -6)), image(WHITE, AVATARS[0], False, preserveAspect=True)],
                 id="avatar")]),
        label("Name", "", 26, rect((0, 0), (1, 1), (34, 0), (-68, 0)), WHITE, "MiddleLeft", id="playerName"),
    ])
    title = label("Title", "<b>GUN SHOP</b>", 34, at((0.5, 1), (0, -16), (400, 48)), GOLD, id="shopTitle")
    utitle = label("UpgradeTitle", "<b>UPGRADES</b>", 34, at((0.5, 1), (0, -16), (400, 48)), GOLD, id="upgradeTitle")
    utitle["active"] = False
    return node("TopBar", [rect((0, 1), (1, 1), (0, 0), (0, 78), (0.5, 1)), image(BAND, raycast=False)],
                [back, close, profile, title, utitle, coins])


def stat_row(i, caption, bar_id, preview_id):
    y = -100 - i * 70
    bg_sprite = PIC.panel(352, 16, 8)
    return node("Stat_" + caption.title(), [at((0, 1), (24, y), (352, 56))], [
        label("Caption", caption, 20, at((0, 1), (0, 0), (200, 26)), MUTED, "MiddleLeft"),
        node("Value", [at((1, 1), (0, 0), (80, 26)), text("0", 22, WHITE, "MiddleRight"),
                       {"type": "BarValueText", "fields": {"bar": "#" + bar_id + "/Image"}}]),
        node("Track", [at((0, 0), (0, 6), (352, 16)), image(WELL, bg_sprite, False)], [
            node("Preview", [fill(), image(PREVIEW, bg_sprite, False, type="Filled", fillMethod="Horizontal", fillAmount=0)],
                 id=preview_id),
            node("Fill", [fill(), image(STAT, bg_sprite, False, type="Filled", fillMethod="Horizontal", fillAmount=0)],
                 id=bar_id),
        ]),
    ])


def rifle_card():
    rows = [stat_row(i, c, b, p) for i, (c, b, p) in enumerate(STATS)]
    return node("RifleCard", [at((0, 1), (24, -96), (400, 440)), image(CARD, PIC.panel(400, 440, 26))], [
        label("Name", "", 40, at((0, 1), (24, -22), (352, 56)), WHITE, "MiddleLeft", id="rifleName"),
        node("Info", [at((0, 0), (24, 14), (352, 60)), text("", 22, GOLD, "MiddleLeft", wrap=True)], id="rifleInfo"),
    ] + rows)


def browse_buttons():
    prev = button("Prev", None, at((0, 0.5), (452, 30), (76, 76), (0, 0.5)), (76, 76), [call("Previous")], BAND,
                  id="prevBtn", radius=38,
                  children=[node("Arrow", [centered((0, 0), (38, 38)), image(WHITE, BACK, False)])])
    nxt = button("Next", None, at((1, 0.5), (-24, 30), (76, 76), (1, 0.5)), (76, 76), [call("Next")], BAND,
                 id="nextBtn", radius=38,
                 children=[dict(node("Arrow", [centered((0, 0), (38, 38)), image(WHITE, BACK, False)]),
                                rotation=[0, 0, 180])])
    lock = node("LockBadge", [at((0.5, 0.5), (240, 150), (92, 92)), image(BAND, PIC.panel(92, 92, 46), False)], [
        node("Icon", [centered((0, 2), (54, 54)), image(GOLD, LOCK, False)])], id="lockBadge")
    play = button("Play", "PLAY", at((1, 0), (-24, 24), (300, 88)), (300, 88),
                  [call("PlayLevels")], GREEN, 38, id="playBtn")
    upgrade = button("Upgrade", "UPGRADE", at((1, 0), (-344, 24), (260, 88)), (260, 88),
                     [call("OnUpgradeButton"), call("OnBullets")], BLUE, 32, id="upgradeBtn")
    # The price comes first: the shop writes it into the buy button's first text.
    buy = node("Buy", [at((1, 0), (-24, 24), (300, 88)), image(AMBER, PIC.panel(300, 88, 22, shine=True)),
                       {"type": "Button", "fields": {"onClick": [call("BuyCurrentPlayerWithCashPrice")]}}], [
        label("Price", "0", 36, at((0, 0.5), (176, 0), (110, 60), (0, 0.5)), "#1d1606", "MiddleLeft"),
        node("Coin", [at((0, 0.5), (128, 0), (40, 40), (0, 0.5)), image(WHITE, COIN, False)]),
        label("Caption", "<b>BUY</b>", 34, at((0, 0.5), (30, 0), (90, 60), (0, 0.5)), "#1d1606", "MiddleLeft"),
    ], id="buyBtn")
    return [prev, nxt, lock, buy, upgrade, play]


def level_row(track, levels, click, prefix):
    """One track's level buttons ("pips") with their price labels."""
    width = 780
    step = width / levels
    kids = []
    for k in range(1, levels + 1):
        x = -width / 2 + step * (k - 0.5)
        pip = node("Level%d" % k, [centered((x, 0), (step - 18, 96)),
                                   image(GREY, PIC.panel(round(step - 18), 96, 18, shine=True)),
                                   {"type": "Button", "fields": {"onClick": [call(click, k)]}}], [
            label("Number", "<b>%d</b>" % k, 34, at((0.5, 1), (0, -8), (80, 40)), WHITE),
            node("Price", [at((0.5, 0), (10, 8), (110, 28), (0.5, 0))], [
                node("Coin", [at((0, 0.5), (0, 0), (22, 22), (0, 0.5)), image(WHITE, COIN, False)]),
                label("Amount", "0", 22, rect((0, 0), (1, 1), (14, 0), (-28, 0)), WHITE, "MiddleLeft",
                      id="%sPrice%d" % (prefix, k)),
            ]),
        ], id="%sLevel%d" % (prefix, k))
        kids.append(pip)
    return node(track, [fill()], kids, id=prefix + "Panel", active=False)


def upgrade_view(tracks, first_skins, slots):
    """The upgrade view; the skin panel has `slots` swatches, showing the first rifle's skins
    until the shop puts the displayed rifle's in."""
    tabs = []
    for i, (name, tid, method) in enumerate([("BULLETS", "tabBullets", "OnBullets"), ("MAGAZINE", "tabMagazine", "OnMagzine"),
                                             ("SCOPE", "tabScope", "OnScope"), ("SKINS", "tabSkins", "OnTextureS")]):
        tabs.append(node("Tab" + name.title(), [at((0, 1), (i * 196, 0), (184, 56)),
                                                 image(WHITE, PIC.panel(184, 56, 16)),
                                                 {"type": "Button", "fields": {"onClick": [call(method)]}}],
                         [node("Label", [fill(), text("<b>" + name + "</b>", 26, "#000000")])], id=tid))
    tab_bar = node("Tabs", [at((1, 1), (-24, -96), (772, 56))], tabs, id="tabs", active=False)

    panel = node("ScrollView", [at((1, 0), (-24, 24), (812, 160)), image(CARD, PIC.panel(812, 160, 26))], [
        level_row("Bullets", tracks["bullets"], "OnBulletClick", "bullet"),
        level_row("Magazine", tracks["magazine"], "OnMagzineClick", "magazine"),
        level_row("Scope", tracks["scope"], "OnScopeClick", "scope"),
    ], id="scrollView", active=False)

    swatch_kids = []
    n = slots
    step = 780 / n
    size = min(100, step - 14)
    for i in range(n):
        x = -390 + step * (i + 0.5)
        swatch = PIC.swatch(first_skins[i]) if i < len(first_skins) else None
        swatch_kids.append(node("Skin%d" % i, [centered((x, 18), (size, size)), image(WHITE, swatch),
                                               {"type": "Button", "fields": {"onClick": [call("TextureApply", i)]}}],
                                id="skin%d" % i))
        swatch_kids.append(node("SkinPrice%d" % i, [centered((x, -56), (size + 20, 28))], [
            node("Coin", [at((0, 0.5), (2, 0), (20, 20), (0, 0.5)), image(WHITE, COIN, False)]),
            label("Amount", "0", 20, rect((0, 0), (1, 1), (12, 0), (-24, 0)), WHITE, "MiddleLeft", id="skinPrice%d" % i),
        ]))
    marker = node("Equipped", [centered((-390 + step * 0.5, 18), (size + 14, size + 14)),
                               image(GOLD, PIC.outline(size + 14, size + 14, 20, 5), False)], id="equippedMarker",
                  active=False)
    skins_panel = node("SkinPanel", [at((1, 0), (-24, 24), (812, 160)), image(CARD, PIC.panel(812, 160, 26))],
                       swatch_kids + [marker], id="skinPanel", active=False)

    def buy(name, id, method, caption):
        return button(name, caption, at((1, 0), (-24, 200), (260, 76)), (260, 76), [call(method)], AMBER, 30, id=id,
                      active=False)
    buys = [buy("BuyBullets", "buyBullets", "OnBuyforBullets", "BUY LEVEL"),
            buy("BuyMagazine", "buyMagazine", "OnBuyForMagzine", "BUY LEVEL"),
            buy("BuyScope", "buyScope", "OnBuyForScope", "BUY LEVEL"),
            buy("BuySkin", "buySkin", "OnBuy", "BUY SKIN")]
    for b in buys:
        b["children"][0]["components"][1]["fields"]["color"] = "#1d1606"
    info = node("PartInfo", [at((1, 0), (-300, 206), (300, 64))], [
        node("Scope", [fill(), image(BAND, PIC.panel(300, 64, 32), False)],
             [node("Text", [fill(), text("", 28, GOLD)], id="scopeInfoText")], id="scopeInfo", active=False),
        node("Magazine", [fill(), image(BAND, PIC.panel(300, 64, 32), False)],
             [node("Text", [fill(), text("", 28, GOLD)], id="magInfoText")], id="magInfo", active=False),
    ])
    return [tab_bar, panel, skins_panel, info] + buys


def loading_screen():
    return node("LoadingScreen", [fill(), image([0.04, 0.05, 0.08, 1])], [
        label("Title", "<b>LOADING</b>", 54, centered((0, 70), (700, 80)), GOLD),
        label("Hint", "Head shots pay extra coins. Spend them on upgrades.", 26, centered((0, 10), (900, 40)), SOFT),
        node("Bar", [centered((0, -60), (640, 24)), image(WELL, PIC.panel(640, 24, 12), False),
                     {"type": "Slider", "fields": {"fillRect": "#loadingFill/RectTransform", "interactable": False,
                                                   "transition": "None"}}], [
            node("FillArea", [fill()], [
                node("Fill", [fill(), image(STAT, PIC.panel(640, 24, 12), False)], id="loadingFill")])], id="loadingBar"),
    ], id="loadingScreen", active=False)


# ---- the studio -----------------------------------------------------------------------

def look(eye, target):
    """Euler degrees [x, y, 0] that turn +Z from eye towards target (x positive looks down)."""
    dx, dy, dz = (target[k] - eye[k] for k in range(3))
    yaw = math.degrees(math.atan2(dx, dz))
    pitch = -math.degrees(math.atan2(dy, math.hypot(dx, dz)))
    return [round(pitch, 3), round(yaw, 3), 0]


RIFLE_HEIGHT = 0.56
DISPLAY_LENGTH = 1.75  # every rifle is shown about this long, within the scales below
DISPLAY_SCALES = (0.9, 1.45)


def mesh_points(path):
    with open(os.path.join(ROOT, "content", path)) as fh:
        v = json.load(fh)["vertices"]
    return v if v and isinstance(v[0], list) else [v[i:i + 3] for i in range(0, len(v), 3)]


def display(i, rifle):
    """Where rifle i stands on the turntable and where its magazine and scope are, from its
    model's meshes: scaled to a common length and centred over the turntable's axis."""
    with open(os.path.join(ROOT, "content", "prefabs", "rifle_%s.json" % rifle["key"])) as fh:
        model = json.load(fh)
    pieces = {}
    for child in model["children"][0]["children"]:  # Model's pieces
        for comp in child.get("components", []):
            if comp["type"] == "MeshRenderer":
                off = child.get("position", [0, 0, 0])
                pieces[child["name"]] = [[p[k] + off[k] for k in range(3)] for p in mesh_points(comp["fields"]["mesh"])]
    every = [p for pts in pieces.values() for p in pts]
    zmin, zmax = min(p[2] for p in every), max(p[2] for p in every)
    scale = max(DISPLAY_SCALES[0], min(DISPLAY_SCALES[1], DISPLAY_LENGTH / (zmax - zmin)))
    centre = (zmin + zmax) / 2
    mag = pieces["Magazine"]
    scope = pieces["Barrel_Scope"]
    top = max(p[1] for p in scope)
    tube = [p for p in scope if p[1] > top - 0.03]

    def world(z, y):  # the turntable at rest turns the model's +z to the world's +x
        return [round((z - centre) * scale, 4), round(RIFLE_HEIGHT + y * scale, 4), 0]
    return {
        "position": [round(-centre * scale, 4), RIFLE_HEIGHT, 0], "scale": round(scale, 4),
        "magazine": world(sum(p[2] for p in mag) / len(mag), sum(p[1] for p in mag) / len(mag)),
        "scope": world(sum(p[2] for p in tube) / len(tube), top - 0.015),
        "pieces": sorted(pieces),
    }


def mat(color, pattern="Plain", second=None, roughness=0.7, scale=1, emission=None):
    m = {"pattern": pattern, "color": color, "roughness": roughness, "scale": scale}
    if second:
        m["secondColor"] = second
    if emission is not None:
        m["emission"] = emission
    return m


def mesh(mesh_name, material, shadows=True):
    return {"type": "MeshRenderer", "fields": {"mesh": mesh_name, "materials": [material], "castShadows": shadows}}


def obj(name, pos, components=None, rot=None, scale=None, children=None, id=None, tag=None, active=True):
    o = {"name": name}
    if id:
        o["id"] = id
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    o["position"] = pos
    if rot:
        o["rotation"] = rot
    if scale is not None:
        o["scale"] = scale
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def studio(rifles, shows, bullet_skins):
    stage_top = mat("#262d38", "Metal", "#1f252e", 0.4)
    objects = [
        obj("Sun", [0, 0, 0], [{"type": "Light", "fields": {"intensity": 1.25, "shadows": True, "shadowStrength": 0.7,
                                                            "color": "#fff3e0"}}], rot=[38, 28, 0]),
        obj("Floor", [0, 0, 0], [mesh("plane", mat("#11151b", roughness=0.55), False)], scale=[3, 1, 3]),
        obj("Backdrop", [0, 3, 6], [mesh("box", mat("#121925", roughness=0.95), False)], scale=[18, 6, 0.2]),
        obj("Stand", [0, 0, 0], children=[
            obj("Base", [0, 0.05, 0], [mesh("cylinder", mat("#1a1e25", roughness=0.5))], scale=[1.8, 0.05, 1.8]),
            obj("Glow", [0, 0.105, 0], [mesh("cylinder", mat("#a8741a", emission=0.3, roughness=0.3), False)],
                scale=[1.74, 0.012, 1.74]),
        ]),
    ]
    turntable_kids = [obj("Top", [0, 0.13, 0], [mesh("cylinder", stage_top)], scale=[1.66, 0.02, 1.66])]
    for i, (r, show) in enumerate(zip(rifles, shows)):
        # The mission's models draw no shadows (they sit in their own camera); on the stand they do.
        lit = {"Model/" + piece: {"MeshRenderer": {"castShadows": True, "receiveShadows": True}} for piece in show["pieces"]}
        turntable_kids.append({"prefab": "rifle_" + r["key"], "id": "rifle%d" % i, "name": "Rifle%d" % i,
                               "active": i == 0, "position": show["position"], "rotation": [0, 90, 0],
                               "scale": show["scale"], "overrides": lit})
    objects.append(obj("Turntable", [0, 0, 0], [{"type": "ObjectRotator", "fields": {"RotateAxis": "Y", "RotarSpeed": 24}}],
                       id="turntable", children=turntable_kids))
    bullets = []
    plain = mat("#8f7f55", "Metal", "#6f6242", 0.55)  # unpolished brass, before any bullet skin
    for k in range(len(bullet_skins)):
        x = -0.25 + k * 0.1
        bullets.append(obj("Bullet%d" % (k + 1), [x, 0.19, 0], [mesh("cylinder", plain)], scale=[0.05, 0.07, 0.05],
                           tag="Bullet", children=[
                               obj("Tip", [0, 1.55, 0], [mesh("sphere", mat("#8c6a3f", "Metal", "#6d5230", 0.3))],
                                   scale=[0.86, 1.4, 0.86])]))
    objects.append(obj("BulletStand", BULLET_STAND, children=[
        obj("Block", [0, 0.06, 0], [mesh("box", mat("#262c35", "Metal", "#1c2128", 0.45))], scale=[0.72, 0.12, 0.22]),
    ] + bullets, rot=[0, -12, 0]))
    return objects


def frame(eye, part, screen, fov=38.0):
    """Euler degrees for a camera at eye that shows part at the screen pixel (1280 x 720, origin
    lower left): it aims beside the part by the part's wanted offset from the centre."""
    d = [part[k] - eye[k] for k in range(3)]
    dist = math.sqrt(sum(c * c for c in d))
    f = [c / dist for c in d]
    h = math.hypot(f[0], f[2])
    right = [f[2] / h, 0.0, -f[0] / h]
    up = [f[1] * right[2] - f[2] * right[1], f[2] * right[0] - f[0] * right[2], f[0] * right[1] - f[1] * right[0]]
    k = dist * math.tan(math.radians(fov / 2)) / 360.0
    dx, dy = (screen[0] - 640) * k, (screen[1] - 360) * k
    target = [part[i] - right[i] * dx - up[i] * dy for i in range(3)]
    return look(eye, target)


FOV = 38.0
BULLET_STAND = [1.45, 0, -0.55]
HOME_EYE = [0.0, 1.15, -2.45]
HOME_PART = [0.0, RIFLE_HEIGHT, 0]
HOME_SCREEN = (850, 390)


def camera_anchors(shows):
    """Camera poses for the three tracks of each rifle: its bullets, its magazine, its scope."""
    bullets = [BULLET_STAND[0], 0.24, BULLET_STAND[2]]
    eye = [bullets[0] - 0.3, 0.72, bullets[2] - 1.25]
    out = [obj("AnchorBullets", eye, rot=frame(eye, bullets, (860, 380), FOV), id="anchorBullets")]
    records = []
    for i, show in enumerate(shows):
        mag, scope = show["magazine"], show["scope"]
        poses = {"Magzine": ([mag[0] + 0.08, mag[1] + 0.28, -1.2], mag),
                 "Scope": ([scope[0] + 0.1, scope[1] + 0.3, -1.15], scope)}
        for kind, (at_, part) in poses.items():
            out.append(obj("Anchor%s%d" % (kind, i), at_, rot=frame(at_, part, (860, 400), FOV), id="anchor%s%d" % (kind, i)))
        records.append({"Bullets": "#anchorBullets/Transform", "Magzine": "#anchorMagzine%d/Transform" % i,
                        "Scope": "#anchorScope%d/Transform" % i})
    return obj("CameraAnchors", [0, 0, 0], children=out), records


# ---- the catalogue --------------------------------------------------------------------

def catalogue_entry(i, rifle, r, prices, bullet_skins, tracks):
    name = rifle["title"]
    owned = bool(r.get("owned"))
    level = r.get("levelRequired", -1)
    for key, n in (("bulletCoins", tracks["bullets"]), ("magazineCoins", tracks["magazine"]),
                   ("scopeCoins", tracks["scope"]), ("clipSize", tracks["magazine"]), ("zoomValue", tracks["scope"]),
                   ("reach", tracks["scope"])):
        if len(r[key]) < n:
            raise SystemExit("catalogue: %s has %d %s, its track has %d levels" % (name, len(r[key]), key, n))
    skins = rifle["skins"]  # skin 0 is the model's own finish: owned from the start
    for m in skins[1:]:
        if m not in prices:
            raise SystemExit("catalogue: no skinPrices entry for %s (a skin of %s)" % (m, name))
    return {
        "Name": name,
        "Info": "Reach level %d to unlock the %s" % (level, name) if level >= 1 else "",
        "PlayerObject": "#rifle%d" % i,
        "Damage": r["damage"], "_Range": r["range"], "Zoom": r["zoom"], "Magzine": r["magazine"],
        "Locked": not owned,
        "cashPrice": r.get("cashPrice", 0),
        "_renderer": "#rifle%d>Model/Furniture/MeshRenderer" % i,
        "TextureImage": [PIC.swatch(m) for m in skins],
        "Texture": list(skins),
        "TextureLocked": [k > 0 for k in range(len(skins))],
        "TexturePrice": [0] + [prices[m] for m in skins[1:]],
        "MagizeUpdation": 0, "BulletUpdation": 0, "ScopeUpdation": 0,
        "BulletCoins": r["bulletCoins"], "ScopeCoins": r["scopeCoins"], "MagzineCoins": r["magazineCoins"],
        "SliderZoomValue": r["zoomValue"],
        "ClipSize": r["clipSize"],
        "BulletTextureBool": [True] * len(bullet_skins),
        "_bulletTextureEquiped": -1,
        "gunTextureEquipped": 0,
        "LevelRequired": level,
    }


# Ad sequence ids of the shop's offers (content/ads.json says what each shows).
COINS_OFFER_ID = 6
ICON_AD_ID = 9


def offers():
    """Free coins for a video under the rifle card, a publisher's games framed on the right and
    an icon ad in the top bar beside the coins."""
    coins_offer = offer_panels.coins_offer(
        "shopCoinsOffer", at((0, 0), (24, 24), (400, 128)), at((1, 1), (-24, -84), (560, 40)),
        COINS_OFFER_ID, "shop", "UpdateUI", wide=True)
    promo = offer_panels.promo_tile("shopPromo", "IronFox", "Frame", at((1, 1), (-24, -130), (128, 128)))
    icon_ad = offer_panels.icon_ad_panel("IconAd", at((1, 1), (-300, -9), (190, 60)), ICON_AD_ID)
    return coins_offer + [promo, icon_ad]


def build():
    with open(CATALOGUE) as fh:
        cat = json.load(fh)
    tracks, prices, bullet_skins, rifles = cat["tracks"], cat["skinPrices"], cat["bulletSkins"], cat["rifles"]
    if len(rifles) != len(RIFLES):
        raise SystemExit("catalogue: %d rifles, tools/gen_rifles.py has %d; entry i is rifle i there" %
                         (len(rifles), len(RIFLES)))
    skins = max(len(r["skins"]) for r in RIFLES)  # swatch slots of the skin panel
    shows = [display(i, r) for i, r in enumerate(RIFLES)]
    if len(bullet_skins) < tracks["bullets"]:
        raise SystemExit("catalogue: every bullet level brings a bullet skin; %d skins for %d levels" %
                         (len(bullet_skins), tracks["bullets"]))
    anchors_root, anchors = camera_anchors(shows)
    players = [catalogue_entry(i, RIFLES[i], r, prices, bullet_skins, tracks) for i, r in enumerate(rifles)]
    base = [{"damage": r["damage"], "zoom": r["zoom"], "range": r["range"], "magzine": r["magazine"],
             "CanvasScope": "#scopeInfo", "CanvasMag": "#magInfo",
             "CanvasScopeText": "#scopeInfoText/Text", "CanvasMagText": "#magInfoText/Text", "Range": r["reach"],
             "BaseClipSize": r["baseClip"]}
            for r in rifles]

    canvas_children = [top_bar(), rifle_card()] + browse_buttons() + upgrade_view(tracks, RIFLES[0]["skins"], skins) + \
        offers() + [
        dialog("NotEnoughCoins", "notEnoughCoins", "NOT ENOUGH COINS", "Win missions and land head shots to earn more.",
               COIN),
        dialog("UnlockPrevious", "unlockPrevious", "RIFLE LOCKED", "Buy the rifle before this one first.", LOCK, GOLD),
        loading_screen(),
    ]
    ids = lambda prefix, n: ["#%s%d/Text" % (prefix, k) for k in range(1, n + 1)]
    pips = lambda prefix, n: ["#%sLevel%d/Image" % (prefix, k) for k in range(1, n + 1)]
    shop = {"type": "Zarn_PlayerSelection", "fields": {
        "coinsToAdd": 5000,
        "PreviousScene": "MainMenu",
        "NextScene": "LevelSelection",
        "Selection_UI": {
            "LoadingScreen": "#loadingScreen", "FillBar": "#loadingBar/Slider", "lockedIndicator": "#lockBadge/Image",
            "availableCashText": "#coinsText/Text", "nameText": "#rifleName/Text",
            "Speed_Bar": "#damageBar/Image", "Handling_Bar": "#rangeBar/Image", "Acceleration_Bar": "#zoomBar/Image",
            "Magzine": "#magazineBar/Image", "InfoText": "#rifleInfo/Text",
            "PlayLevelsBtn": "#playBtn/Button", "UpgradeButton": "#upgradeBtn/Button",
            "NextBtn": "#nextBtn", "PrevBtn": "#prevBtn", "buyBtn": "#buyBtn/Button"},
        "Players": players,
        "SequenceID": 3,
        "LoadingSequence": False,
        "LoadingSequenceID": 5,
        "AvatarImage": "#avatar/Image",
        "AvatarSprite": AVATARS,
        "PlayerName": "#playerName/Text",
        "_CamerPos": "#camera",
        "NoTEnoughCoinsPanel": "#notEnoughCoins",
        "Sfx_sound": "#music/AudioSource",
        "NewMaterial": [s["material"] for s in bullet_skins],
        "unlockPreviousGunPanel": "#unlockPrevious",
        "ObjectsToTurnOFF": ["#backBtn", "#shopTitle", "#prevBtn", "#nextBtn", "#playBtn", "#upgradeBtn", "#buyBtn"],
        "ObjectsToTurnOn": ["#closeUpgrades", "#upgradeTitle", "#tabs"],
        "Rotator": "#turntable/ObjectRotator",
        "CameraPos": anchors,
        "BulletsButtonsPricetext": ids("bulletPrice", tracks["bullets"]),
        "ScopeButtonsPricetext": ids("scopePrice", tracks["scope"]),
        "MagzineButtonsPricetext": ids("magazinePrice", tracks["magazine"]),
        "ScrollView": "#scrollView", "Bullets": "#bulletPanel", "Scope": "#scopePanel", "Magzine": "#magazinePanel",
        "TextureSlider": "#skinPanel",
        "TextureImage": ["#skin%d/Image" % i for i in range(skins)],
        "PriceText": ["#skinPrice%d/Text" % i for i in range(skins)],
        "BuyButtonForTexture": "#buySkin",
        "intial_val": base,
        "MagzineMain": "#tabMagazine/Image", "BulletMain": "#tabBullets/Image", "ScopeMain": "#tabScope/Image",
        "TextureMain": "#tabSkins/Image",
        "BuyButtonIssue": "#buyBtn", "Left": "#prevBtn", "right": "#nextBtn",
        "UggradeBarForBullets": "#previewDamage/Image", "UpgadeBarForRange": "#previewRange/Image",
        "UpgadeBarForZoom": "#previewZoom/Image", "UpgadeBarForMagzine": "#previewMagazine/Image",
        "BuyUpgradeButtonForBullets": "#buyBullets", "BuyUpgradeButtonForScope": "#buyScope",
        "BuyUpgradeButtonForMagzine": "#buyMagazine",
        "BulletsLevelButtons": pips("bullet", tracks["bullets"]),
        "ScopeLevelButtons": pips("scope", tracks["scope"]),
        "MagzineLevelButtons": pips("magazine", tracks["magazine"]),
        "EquippedSkinMarker": "#equippedMarker/RectTransform",
    }}
    objects = [
        {"id": "camera", "name": "ShopCamera", "tag": "MainCamera", "position": HOME_EYE, "rotation": frame(HOME_EYE, HOME_PART, HOME_SCREEN, FOV),
         "components": [{"type": "Camera", "fields": {"fieldOfView": FOV, "nearClipPlane": 0.05, "farClipPlane": 60,
                                                       "clearFlags": "Skybox"}},
                        {"type": "AudioListener"}]},
        anchors_root,
    ] + studio(RIFLES, shows, bullet_skins) + [
        {"id": "music", "name": "Music", "components": [
            {"type": "AudioSource", "fields": {"clip": "synth:music", "loop": True, "playOnAwake": True, "volume": 0.3}}]},
        {"id": "shop", "name": "PlayerSelection", "components": [shop, {"type": "AnalyticsReporter"}]},
        {"name": "Canvas", "components": [
            {"type": "Canvas", "fields": {"referenceResolution": [1280, 720], "matchWidthOrHeight": 1}},
            {"type": "RectTransform"}, {"type": "TextScaler"}],  # texts follow the player's text size
         "children": canvas_children},
    ]
    settings = {"render": {"skyTop": "#070b12", "skyHorizon": "#1a2636", "skyGround": "#07090d",
                           "ambientSky": "#7d8da6", "ambientGround": "#2c2722", "ambientIntensity": 0.75,
                           "fog": False, "sunDisc": False, "shadows": True, "shadowDistance": 14, "exposure": 1.1}}
    return {"name": "PlayerSelection", "settings": settings, "objects": objects}


def main():
    scene = json.dumps(build(), indent=1, ensure_ascii=False) + "\n"
    if "--check" in sys.argv:
        faults = []
        if not os.path.exists(OUT) or open(OUT).read() != scene:
            faults.append("content/scenes/PlayerSelection.json")
        faults += ["content/sprites/shop/" + f for f in PIC.stale()]
        if faults:
            print("out of date: %s; run python3 tools/gen_shop.py" % ", ".join(faults))
            return 1
        return 0
    with open(OUT, "w") as fh:
        fh.write(scene)
    PIC.write()
    for f in PIC.stale():  # pictures no longer used
        os.remove(os.path.join(SPRITES, f))
    return 0


if __name__ == "__main__":
    sys.exit(main())
