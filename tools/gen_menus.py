#!/usr/bin/env python3
"""Writes the menu scenes content/scenes/MainMenu.json and content/scenes/LevelSelection.json
from the layout below, the briefings and coin rewards of content/menus/briefings.json and
the level files of content/levels/ (their number is the number of playable levels). Edit
those files or this script, not the scenes:

    python3 tools/gen_menus.py           # rewrite the scenes
    python3 tools/gen_menus.py --check   # exit 1 when a scene is out of date
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from write_or_check import write_or_check  # noqa: E402  (write the output, or check it with --check)
from ui_nodes import centered, image, node, rect, stretch, text  # noqa: E402,F401  (the UI pieces every screen uses)
from option_rows import ROWS, panel_fields  # noqa: E402  (the player's options, shared with the mission)
import offer_panels  # noqa: E402  (the rewarded-coins offer, promotion tiles and ad panels)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENES = os.path.join(ROOT, "content", "scenes")
LEVELS = os.path.join(ROOT, "content", "levels")
BRIEFINGS = os.path.join(ROOT, "content", "menus", "briefings.json")
ICONS = sorted(f[:-4] for f in os.listdir(os.path.join(ROOT, "content", "menus", "icons")) if f.endswith(".png"))
MENU = "#menu/Zarn_MainMenu"
LS = "#ls/Zarn_LevelSelection"
GRID_LEVELS = 30
GRID_COLUMNS = 6

# Flags and avatars, by the numbers the preferences keep (see tools/convert_flags.py and
# tools/gen_menu_art.py: both lists only ever grow at the end).
FLAG_CODES = ["us", "gb", "ca", "au", "de", "fr", "it", "es", "br", "mx", "ru", "tr", "in", "pk", "jp", "za"]
FLAGS = ["menus/flags/flag_%02d_%s.png" % (i, c) for i, c in enumerate(FLAG_CODES)]
AVATARS = ["menus/avatars/avatar_%02d.png" % i for i in range(8)]

# Colours.
WHITE = "#ffffff"
SOFT = "#d8dee9"
MUTED = "#9aa5b8"
GOLD = "#f2c14e"
DIM = [0.02, 0.03, 0.05, 0.72]
CARD = [0.1, 0.13, 0.19, 0.97]
INSET = [0.05, 0.07, 0.11, 0.9]
BAR = [0.03, 0.05, 0.08, 0.85]
ORANGE = [0.95, 0.55, 0.16, 1]
GREEN = [0.2, 0.68, 0.38, 1]
BLUE = [0.22, 0.45, 0.78, 1]
RED = [0.8, 0.26, 0.22, 1]
GREY = [0.34, 0.38, 0.45, 1]
# On/off pairs: the button of the current setting cannot be pressed and is shown lit.
TOGGLE = {"normalColor": [0.45, 0.48, 0.53, 1], "highlightedColor": [0.55, 0.58, 0.63, 1],
          "pressedColor": [0.4, 0.4, 0.4, 1], "disabledColor": [1, 1, 1, 1]}


def ui(name):
    return "menus/ui/%s.png" % name


def icon(name):
    assert name in ICONS, name
    return "menus/icons/%s.png" % name


def label(name, value, size, pos, box, color=WHITE, align="MiddleCenter", id=None, **extra):
    return node(name, [centered(pos, box), text(value, size, color, align, **extra)], id=id)


def shadowed(name, value, size, pos, box, color=GOLD):
    """A title with a soft drop shadow."""
    return node(name, [centered(pos, box)], [
        node("Shadow", [rect((0, 0), (1, 1), (3, -4)), text(value, size, [0, 0, 0, 0.45])]),
        node("Text", [stretch(), text(value, size, color)]),
    ])


def pic(name, sprite, pos, size, color=WHITE, id=None, **extra):
    return node(name, [centered(pos, size), image(color, sprite, False, **extra)], id=id)


def call(method, target=MENU, arg=None):
    c = {"target": target, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


def show(id, on):
    return call("SetActive", "#" + id, on)


SHAPE_SIZES = {"button_wide": (420, 112), "button": (300, 96), "button_small": (220, 84), "button_round": (96, 96),
               "button_square": (88, 88)}


def button(name, caption, pos, calls, color=BLUE, shape="button", size=None, font=34, glyph=None, id=None,
           colors=None, anchor=None, interactable=True):
    size = size or SHAPE_SIZES[shape]
    place = centered(pos, size) if anchor is None else rect(anchor, anchor, pos, size, anchor)
    fields = {"onClick": calls}
    if not interactable:
        fields["interactable"] = False
    if colors:
        fields["colors"] = colors
    children = []
    if glyph and caption:
        g = int(size[1] * 0.42)
        children.append(pic("Icon", icon(glyph), (-size[0] / 2 + g * 0.9 + 12, 3), (g, g)))
        children.append(node("Label", [rect((0, 0), (1, 1), (g * 0.6, 3), (-g * 1.2, 0)),
                                       text("<b>" + caption + "</b>", font)]))
    elif glyph:
        g = int(size[1] * 0.5)
        children.append(pic("Icon", icon(glyph), (0, 3), (g, g)))
    else:
        children.append(node("Label", [rect((0, 0), (1, 1), (0, 3)), text("<b>" + caption + "</b>", font)]))
    return node(name, [place, image(color, ui(shape)), {"type": "Button", "fields": fields}], children, id=id)


def close_button(panel_id, pos):
    return button("Close", "", pos, [show(panel_id, False)], GREY, "button_square", (72, 72), glyph="close")


def dim_panel(name, id, card_size, children, card_pos=(0, 30), active=False, sprite="card"):
    """A full-screen dimmer that catches every press, with a card in the middle."""
    return node(name, [stretch(), image(DIM)],
                [node("Card", [centered(card_pos, card_size), image(CARD, ui(sprite))], children)],
                id=id, active=active)


def coins_pill(pos, anchor, text_id):
    return node("Coins", [rect(anchor, anchor, pos, (240, 64), anchor), image(BAR, ui("pill"), False)], [
        pic("CoinIcon", icon("coin"), (-88, 0), (56, 56)),
        node("CoinsText", [rect((0, 0), (1, 1), (24, 0), (-70, 0)), text("<b>0</b>", 34, GOLD, "MiddleCenter")],
             id=text_id),
    ])


def avatar_badge(name, pos, size, image_id, anchor=(0.5, 0.5)):
    return node(name, [rect(anchor, anchor, pos, (size, size), anchor)], [
        node("Frame", [stretch(), image([1, 1, 1, 0.9], "builtin:circle", False)]),
        node("Avatar", [stretch(4), image(WHITE, AVATARS[0], False, preserveAspect=True)], id=image_id),
    ])


def canvas(children, match=0.5):
    """A screen's canvas; its texts follow the player's text size step."""
    return {"name": "Canvas", "components": [
        {"type": "Canvas", "fields": {"referenceResolution": [1280, 720], "matchWidthOrHeight": match}},
        {"type": "RectTransform"}, {"type": "TextScaler"}], "children": children}


def town_camera(position, rotation, orbit):
    return {"name": "Main Camera", "tag": "MainCamera", "position": position, "rotation": rotation, "components": [
        {"type": "Camera", "fields": {"fieldOfView": 50, "nearClipPlane": 0.2, "farClipPlane": 700}},
        {"type": "SandboxCamera", "fields": {"autoOrbit": True, "orbitSpeed": orbit}},
        {"type": "AudioListener"}]}


def walkers():
    spots = [("pedestrian_a", [-4, 0.2, -14.5], 0), ("pedestrian_b", [5, 0.2, -15.5], 137),
             ("pedestrian_c", [-15.5, 0.2, -5], 274), ("pedestrian_a", [15.5, 0.2, 3], 51),
             ("pedestrian_b", [-3, 0.2, 15.5], 188), ("pedestrian_c", [12, 0.2, -12], 325)]
    return {"name": "People", "children": [
        {"prefab": p, "name": "Walker_%d" % i, "position": pos, "rotation": [0, rot, 0],
         "components": [{"type": "SandboxWalker", "fields": {"pointsRoot": "#town>Spots"}}]}
        for i, (p, pos, rot) in enumerate(spots)]}


# ---- main menu ------------------------------------------------------------------------------

def main_menu():
    top = node("TopBar", [rect((0, 1), (1, 1), (0, 0), (0, 130), (0.5, 1)), image(BAR, ui("topbar"), False)])
    profile = node("Profile", [rect((0, 1), (0, 1), (24, -16), (400, 96), (0, 1)), image(BAR, ui("pill")),
                               {"type": "Button", "fields": {"onClick": [call("Stats")]}}], [
        avatar_badge("AvatarBadge", (0, 0), 96, "menuAvatar", (0, 0.5)),
        node("PlayerNameForMainMenu", [rect((0, 0.5), (1, 1), (112, -2), (-190, 0), (0, 0.5)),
                                       text("", 30, WHITE, "LowerLeft", horizontalOverflow="Overflow")],
             id="menuName"),
        node("Hint", [rect((0, 0), (1, 0.5), (112, 4), (-190, 0), (0, 0.5)),
                      text("Edit profile", 20, MUTED, "UpperLeft")]),
        node("FlagImageToReplace", [rect((1, 0.5), (1, 0.5), (-18, 0), (72, 48), (1, 0.5)),
                                    image(WHITE, FLAGS[0], False, preserveAspect=True)], id="menuFlag"),
    ])
    coins = coins_pill((-128, -32), (1, 1), "menuCoins")
    settings_btn = button("SettingsBtn", "", (-24, -16), [show("settings", True)], GREY, "button_square",
                          glyph="gear", anchor=(1, 1))
    title = node("Title", [centered((0, 150), (1000, 200))], [
        node("Band", [centered((0, -70), (760, 56)), image([0.03, 0.05, 0.08, 0.6], ui("pill"), False)]),
        shadowed("Name", "<b>LONGSHOT</b>", 120, (0, 20), (1000, 150)),
        label("Tagline", "<b>S N I P E R   M I S S I O N S</b>", 26, (0, -70), (800, 40), SOFT),
    ])
    play = button("PlayBtn", "PLAY", (0, -100), [call("PlayBtn")], ORANGE, "button_wide", font=52, glyph="play")
    corner = lambda name, pos, calls, color, glyph, anchor: button(  # noqa: E731
        name, "", pos, calls, color, "button_round", glyph=glyph, anchor=anchor)
    bottom_left = [corner("RateBtn", (24, 24), [call("ShowRateUs")], GOLD_BTN, "star", (0, 0)),
                   corner("MoreGamesBtn", (136, 24), [call("MoreFunBtn")], BLUE, "grid", (0, 0))]
    bottom_right = [corner("HelpBtn", (-136, 24), [show("help", True)], GREY, "help", (1, 0)),
                    corner("ExitBtn", (-24, 24), [call("ShowExitDialogue")], RED, "power", (1, 0))]
    return [top, profile, coins, settings_btn, title, play] + bottom_left + bottom_right + offers() + \
        [settings_panel(), help_panel(), exit_panel(), reset_panel(), profile_panel()]


# Ad sequence ids of the menu's offers (content/ads.json says what each shows).
COINS_OFFER_ID = 5
NATIVE_AD_ID = 8


def offers():
    """Free coins for a video on the left, the studio's other games on the right."""
    coins_offer = offer_panels.coins_offer(
        "menuCoinsOffer", rect((0, 0.5), (0, 0.5), (24, -40), (300, 230), (0, 0.5)),
        rect((1, 1), (1, 1), (-24, -104), (560, 40), (1, 1)), COINS_OFFER_ID, "menu", "CoinsUpdate")
    promo = offer_panels.promo_tile("menuPromo", "ZarnStudio", "Banner",
                                    rect((1, 0.5), (1, 0.5), (-24, -40), (400, 108), (1, 0.5)))
    return coins_offer + [promo]


GOLD_BTN = [0.93, 0.7, 0.2, 1]


def on_off(name, y, on_id, off_id, on_method, off_method, x=0):
    """Designed for the setting's default, on: its ON button cannot be pressed."""
    return [
        label(name + "Caption", name.upper(), 30, (x - 200, y), (220, 60), SOFT, "MiddleLeft"),
        button(on_id, "ON", (x + 60, y), [call(on_method)], GREEN, "button_small", (150, 70), 28, colors=TOGGLE,
               id=on_id[0].lower() + on_id[1:], interactable=False),
        button(off_id, "OFF", (x + 230, y), [call(off_method)], RED, "button_small", (150, 70), 28, colors=TOGGLE,
               id=off_id[0].lower() + off_id[1:]),
    ]


OPTIONS = "#menuOptions/OptionsPanel"


def option_id(row, choice):
    return "menuOption%d_%d" % (row, choice)


def options_rows(x, top, step):
    """The player's options (tools/option_rows.py), a row each in the look of the on/off pairs:
    designed for the first choice, which cannot be pressed until another is chosen."""
    rows = []
    for r, (caption, method, _, words) in enumerate(ROWS):
        width = 310 // len(words)
        kids = [label("Caption", caption, 26, (-155, 0), (230, 56), SOFT, "MiddleLeft")]
        for c, word in enumerate(words):
            kids.append(button("Choice%d" % c, word, (-40 + width * c + width // 2, 0), [call(method, OPTIONS, c)],
                               BLUE, "button_small", (width - 10, 62), 24, colors=TOGGLE, id=option_id(r, c),
                               interactable=c != 0))
        rows.append(node(caption.title().replace(" ", ""), [centered((x, top - r * step), (540, 62))], kids))
    return node("Options", [stretch(), {"type": "OptionsPanel", "fields": panel_fields(option_id)}], rows,
                id="menuOptions")


def slider(name, id, pos, size, lo, hi, value, calls):
    return node(name, [centered(pos, size), image(INSET, ui("bar")),
                       {"type": "Slider", "fields": {"minValue": lo, "maxValue": hi, "value": value,
                                                     "fillRect": "#%sFill/RectTransform" % id,
                                                     "handleRect": "#%sHandle/RectTransform" % id,
                                                     "onValueChanged": calls}}], [
        node("FillArea", [stretch()], [node("Fill", [rect((0, 0), (1, 1)), image(GOLD, ui("bar"), False)],
                                            id=id + "Fill")]),
        node("HandleArea", [rect((0, 0), (1, 1), (0, 0), (-40, 0))], [
            node("Handle", [rect((0, 0), (0, 1), (0, 0), (48, 18)), image(WHITE, "builtin:circle")],
                 id=id + "Handle")]),
    ], id=id)


def settings_panel():
    """Sound and aim on the left, the player's options on the right."""
    left = -290
    rows = [shadowed("Title", "<b>SETTINGS</b>", 48, (0, 212), (600, 70))]
    rows += on_off("Music", 125, "MusicOn", "MusicOff", "OnMusicOn", "OnMusicOff", left)
    rows += on_off("Sound", 45, "SoundOn", "SoundOff", "OnsoundOn", "OnSoundOff", left)
    rows.append(label("SensitivityCaption", "AIM SPEED", 30, (left - 200, -35), (220, 60), SOFT, "MiddleLeft"))
    rows.append(slider("Sensitivity_Val", "sensitivity", (left + 145, -35), (320, 30), 0.5, 5.0, 2.5,
                       [call("OnSliderChangeVal")]))
    rows.append(options_rows(300, 140, 74))
    rows.append(button("ResetBtn", "RESET PROGRESS", (left - 115, -185), [show("resetConfirm", True)], RED, "button",
                       (300, 80), 26))
    rows.append(button("Done", "DONE", (left + 155, -185), [show("settings", False)], GREEN, "button", (200, 80), 30))
    rows.append(close_button("settings", (545, 212)))
    # Low enough to stay clear of the banner ad along the bottom edge and of the top edge on wide phones.
    return dim_panel("Settings", "settings", (1160, 520), rows, card_pos=(0, 44), sprite="card")


def help_panel():
    body = ("Drag to turn the rifle and find your target.\n"
            "Slide the scope to zoom in, hold your breath to steady it.\n"
            "Fire, and ride the bullet in slow motion.\n"
            "Shoot only marked targets: a civilian ends the mission.\n"
            "Win coins for every mission and head shot, and spend\nthem on new rifles and upgrades.")
    return dim_panel("HelpScreen", "help", (820, 520), [
        shadowed("Title", "<b>HOW TO PLAY</b>", 48, (0, 200), (700, 70)),
        label("Body", body, 27, (0, 20), (740, 270), SOFT, lineSpacing=1.15),
        button("Close", "GOT IT", (0, -185), [show("help", False)], GREEN, "button", (280, 84), 32),
    ], sprite="card")


def exit_panel():
    # The native ad sits between the question and the answers, as long as the dialog is open.
    return dim_panel("ExitDialogue", "exitDialogue", (640, 500), [
        shadowed("Title", "<b>LEAVE LONGSHOT?</b>", 44, (0, 185), (600, 70)),
        label("Body", "Your progress is saved.", 28, (0, 125), (560, 50), SOFT),
        offer_panels.native_ad_panel("NativeAd", centered((0, 10), (560, 150)), NATIVE_AD_ID),
        button("Stay", "STAY", (-140, -165), [show("exitDialogue", False)], GREEN, "button_small", font=32),
        button("Yes", "EXIT", (140, -165), [call("Exit")], RED, "button_small", font=32),
    ], sprite="card")


def reset_panel():
    return dim_panel("ResetConfirm", "resetConfirm", (680, 380), [
        shadowed("Title", "<b>RESET PROGRESS?</b>", 44, (0, 120), (600, 70), [0.95, 0.45, 0.4, 1]),
        label("Body", "Coins, rifles and unlocked missions start over.\nYour name, avatar and flag stay.", 26,
              (0, 30), (620, 90), SOFT),
        button("Cancel", "CANCEL", (-140, -105), [show("resetConfirm", False)], GREY, "button_small", font=30),
        button("Yes", "RESET", (140, -105), [call("ResetSaveData"), show("resetConfirm", False)], RED,
               "button_small", font=30),
    ], sprite="card")


def chip(name, sprite, pos, size, calls, inner):
    return node(name, [centered(pos, size), image(INSET, ui("chip")), {"type": "Button", "fields": {"onClick": calls}}], [
        node("Picture", [stretch(inner), image(WHITE, sprite, False, preserveAspect=True)]),
        node("Selected", [stretch(-5), image(GOLD, ui("selection_ring"), False)], active=False),
    ])


def profile_panel():
    """Two columns on a wide, low card, so all of it stays above the banner ad along the bottom
    edge on every screen shape: the player's picture, call sign and CONFIRM on the left, the
    avatars and flags to choose from on the right."""
    step, chip_w = 90, 84
    first = PROFILE_CHOICES_X - 4 * step + step / 2
    avatars = [chip("Avatar%d" % i, s, (first + i * step, 67), (chip_w, chip_w), [call("OnAvatarClick", arg=i)], 4)
               for i, s in enumerate(AVATARS)]
    flags = [chip("Flag%d" % i, s, (first + (i % 8) * step, -50 - (i // 8) * 70), (chip_w, 60),
                  [call("OnClickFlag", arg=i)], 7) for i, s in enumerate(FLAGS)]
    left = PROFILE_PLAYER_X
    field = node("NameField", [centered((left, -50), (360, 72)), image(INSET, ui("field")),
                               {"type": "InputField", "fields": {"characterLimit": 16,
                                                                 "textComponent": "#nameText/Text",
                                                                 "placeholder": "#namePlaceholder/Text",
                                                                 "onEndEdit": [call("ChangeFiled")]}}], [
        node("Placeholder", [stretch(20), text("Enter your name", 30, MUTED, "MiddleLeft")], id="namePlaceholder"),
        node("Text", [stretch(20), text("", 32, WHITE, "MiddleLeft", richText=False)], id="nameText"),
    ], id="nameField")
    caption = lambda name, value, pos, width: label(name, value, 22, pos, (width, 30), MUTED, "MiddleLeft")  # noqa: E731
    children = [
        shadowed("Title", "<b>YOUR PROFILE</b>", 44, (0, 212), (700, 64)),
        node("Preview", [centered((left, 95), (140, 140))], [
            node("Frame", [stretch(), image(GOLD, "builtin:circle", False)]),
            node("Avatar", [stretch(5), image(WHITE, AVATARS[0], False, preserveAspect=True)], id="panelAvatar"),
        ]),
        node("Divider", [centered((PROFILE_CHOICES_X - 4 * step - 34, -10), (3, 380)), image(INSET, raycast=False)]),
        caption("NameCaption", "CALL SIGN", (left, -5), 360),
        field,
        caption("AvatarCaption", "CHOOSE AVATAR", (PROFILE_CHOICES_X, 122), 8 * step),
        caption("FlagCaption", "CHOOSE FLAG", (PROFILE_CHOICES_X, 0), 8 * step),
    ] + avatars + flags + [
        button("Create", "CONFIRM", (left, -170), [call("ChangeFiled"), call("ONCreate")], GREEN, "button", (320, 88),
               34, id="create"),
    ]
    return dim_panel("AvatarPanel", "avatarPanel", (1200, 520), children, (0, 44), sprite="card_large")


# Centres of the profile card's two columns.
PROFILE_PLAYER_X = -390
PROFILE_CHOICES_X = 200


def main_menu_scene():
    controller = {"type": "Zarn_MainMenu", "fields": {
        "NextScene": "PlayerSelection",
        "HelpScreen": "#help",
        "ExitDialogue": "#exitDialogue",
        "SequenceID": 1,
        "AvatarPanel": "#avatarPanel",
        "PlayerName": "#nameText/Text",
        "Create": "#create/Button",
        "Flags": FLAGS,
        "Avatar": AVATARS,
        "PlayerAvatarImage": ["#menuAvatar/Image", "#panelAvatar/Image"],
        "PlayerNameForProfile": "#nameField/InputField",
        "PlayerNameForMainMenu": "#menuName/Text",
        "MusicOn": "#musicOn/Button",
        "MusicOff": "#musicOff/Button",
        "SoundOn": "#soundOn/Button",
        "SoundOff": "#soundOff/Button",
        "Sensitivity_Val": "#sensitivity/Slider",
        "SfxSound": "#menu/AudioSource",
        "CoinsText": "#menuCoins/Text",
        "FlagImageToReplace": "#menuFlag/Image",
        "AvatarChoices": ["#avatarPanel>Card/Avatar%d" % i for i in range(len(AVATARS))],
        "FlagChoices": ["#avatarPanel>Card/Flag%d" % i for i in range(len(FLAGS))],
    }}
    objects = [
        town_camera([0, 29.15, -29.6], [18, 0, 0], 5),
        walkers(),
        {"id": "menu", "name": "MainMenu", "components": [
            {"type": "AudioSource", "fields": {"clip": "synth:music", "loop": True, "playOnAwake": True, "volume": 0.5}},
            controller]},
        canvas(main_menu()),
    ]
    return {"name": "MainMenu", "include": "town_daylight", "objects": objects}


# ---- level selection ----------------------------------------------------------------------

TILE = 100
GAP = 18
# A locked tile stays opaque: its grey tint and lock say it is closed.
LOCKED_TILE = {"disabledColor": [0.85, 0.85, 0.85, 1]}


def level_button(n):
    col, row = (n - 1) % GRID_COLUMNS, (n - 1) // GRID_COLUMNS
    width = GRID_COLUMNS * TILE + (GRID_COLUMNS - 1) * GAP
    x = -width / 2 + TILE / 2 + col * (TILE + GAP)
    y = 2 * (TILE + GAP) - row * (TILE + GAP)
    return node(str(n), [centered((x, y), (TILE, TILE)), image(WHITE, ui("level_tile")),
                         {"type": "Button", "fields": {"colors": LOCKED_TILE}}], [
        node("Label", [rect((0, 0), (1, 1), (0, 2)), text(str(n), 40, WHITE, "MiddleCenter")]),
        node("Ring", [centered((0, 0), (TILE + 28, TILE + 28)), image(GOLD, ui("selection_ring"), False),
                      {"type": "ObjectRotator", "fields": {"RotateAxis": "Z", "RotarSpeed": -90}}]),
        pic("Lock", icon("lock"), (0, 0), (44, 44), [1, 1, 1, 0.85]),
    ])


def reward_row(name, glyph, pos, text_id, caption):
    return node(name, [centered(pos, (190, 110)), image(INSET, ui("chip"), False)], [
        pic("Icon", icon(glyph), (-58, 16), (48, 48), GOLD if glyph != "coin" else WHITE),
        node("Value", [rect((0, 0.5), (1, 1), (34, 0), (-80, 0)), text("0", 36, GOLD, "MiddleLeft")], id=text_id),
        label("Caption", caption, 19, (0, -30), (180, 30), MUTED),
    ])


def briefing_panel():
    return node("ObjectivePanel", [centered((375, -30), (470, 560)), image(CARD, ui("card_side")),
                                   {"type": "LevelObjectivePanelHandler",
                                    "fields": {"xDifference": -265, "levelContent": "#levelContent/Transform"}}], [
        shadowed("Title", "<b>MISSION BRIEFING</b>", 30, (-28, 240), (360, 50)),
        node("Briefing", [centered((0, 70), (420, 250)), image(INSET, ui("chip"), False)], [
            node("insTructionText", [stretch(18), text("", 25, SOFT, "UpperLeft", lineSpacing=1.1)], id="briefingText"),
        ]),
        reward_row("MissionReward", "coin", (-100, -125), "normalReward", "Mission reward"),
        reward_row("HeadShotReward", "crosshair", (100, -125), "headshotReward", "Per head shot"),
        button("Play", "PLAY", (0, -228), [call("startlevel", LS)], ORANGE, "button", (300, 90), 40, glyph="play"),
        button("Close", "", (196, 240), [show("objectivePanel", False)], GREY, "button_square", (60, 60),
               glyph="close"),
    ], id="objectivePanel", active=False)


def loading_screen():
    return node("LoadingScreen", [stretch(), image([0.04, 0.06, 0.09, 1])], [
        # Everything above the banner ad that shows along the bottom edge while the mission loads.
        pic("Emblem", icon("target"), (0, 235), (100, 100), GOLD),
        shadowed("Title", "<b>LOADING MISSION</b>", 50, (0, 150), (900, 70), WHITE),
        label("LoadingText", "", 28, (0, 15), (860, 180), SOFT, id="loadingText", lineSpacing=1.1),
        node("Bar", [centered((0, -115), (640, 30)), image([0.2, 0.23, 0.28, 1], ui("bar"), False)], [
            node("Fill", [stretch(), image(GOLD, ui("bar"), False, type="Filled", fillMethod="Horizontal",
                                           fillAmount=0)], id="fillBar")]),
        label("Percent", "0%", 28, (0, -155), (200, 40), GOLD, id="fillPercent"),
        label("Tip", "Tip: hold your breath before you fire to steady the scope.", 24, (0, -198), (900, 36), MUTED),
    ], id="loadingScreen", active=False)


def level_selection(briefings, playable):
    top = node("TopBar", [rect((0, 1), (1, 1), (0, 0), (0, 130), (0.5, 1)), image(BAR, ui("topbar"), False)])
    back = button("BackBtn", "", (24, -16), [call("BackBtn", LS)], GREY, "button_square", glyph="back",
                  anchor=(0, 1))
    title = shadowed("Title", "<b>SELECT MISSION</b>", 46, (96, 305), (520, 70))
    profile = node("Profile", [rect((0, 1), (0, 1), (128, -16), (320, 88), (0, 1)), image(BAR, ui("pill"), False)], [
        avatar_badge("AvatarBadge", (0, 0), 88, "lsAvatar", (0, 0.5)),
        node("PlayerNameText", [rect((0, 0), (1, 1), (104, 0), (-120, 0), (0, 0.5)),
                                text("", 28, WHITE, "MiddleLeft", horizontalOverflow="Overflow")], id="lsName"),
    ])
    coins = coins_pill((-24, -28), (1, 1), "lsCoins")
    grid = node("LevelsPanel", [centered((0, -48), (1280, 600))], [
        node("LevelContent", [centered((0, 0), (GRID_COLUMNS * (TILE + GAP), 5 * (TILE + GAP)))],
             [level_button(n) for n in range(1, GRID_LEVELS + 1)], id="levelContent"),
    ], id="levelsPanel")
    instructions = ["<color=#f2c14e><b>Mission %d: %s</b></color>\n\n%s" % (i + 1, b["title"], b["text"])
                    for i, b in enumerate(briefings)]
    controller = [
        {"type": "AudioSource", "fields": {"clip": "synth:music", "loop": True, "playOnAwake": True, "volume": 0.5}},
        {"type": "AutoType", "fields": {
            "reward": [{"headShot": b["headShot"], "NormalShot": b["NormalShot"]} for b in briefings],
            "Instruction": instructions,
            "insTructionText": "#briefingText/Text",
            "LoadingText": "#loadingText/Text",
            "rewardHeadshotText": "#headshotReward/Text",
            "normalRewardText": "#normalReward/Text"}},
        {"type": "Zarn_LevelSelection", "fields": {
            "PreviousScene": "PlayerSelection",
            "NextScene": "GamePlay",
            "Locked": True,
            "PlayableLevels": playable,
            "LoadingScreen": "#loadingScreen",
            "LevelsPanel": "#levelsPanel",
            "FillBar": "#fillBar/Image",
            "ButtonClick": "#click/AudioSource",
            "SequenceID": 2,
            "LoadingSequence": True,
            "LoadingSequenceID": 3,
            "CoinsText": "#lsCoins/Text",
            "PlayerNameText": "#lsName/Text",
            "AvatarImage": "#lsAvatar/Image",
            "AvatarImages": AVATARS,
            "Type": "#ls/AutoType",
            "Sfx_sound": "#ls/AudioSource",
            "objectivePanel": "#objectivePanel",
            "FillPercentText": "#fillPercent/Text"}},
    ]
    objects = [
        town_camera([0, 40, -52], [28, 0, 0], 3),
        {"id": "ls", "name": "LevelSelection", "components": controller, "children": [
            {"id": "click", "name": "ButtonClick", "components": [
                {"type": "AudioSource", "fields": {"clip": "synth:click", "playOnAwake": False, "volume": 0.8}}]}]},
        canvas([node("Shade", [stretch(), image([0.03, 0.05, 0.09, 0.62], raycast=False)]), top, back, title,
                profile, coins, grid, briefing_panel(), loading_screen()]),
    ]
    return {"name": "LevelSelection", "include": "town_daylight", "objects": objects}


def build():
    with open(BRIEFINGS) as fh:
        briefings = json.load(fh)["levels"]
    if len(briefings) != GRID_LEVELS:
        raise SystemExit("content/menus/briefings.json holds %d levels; the grid has %d" % (len(briefings), GRID_LEVELS))
    playable = len([f for f in os.listdir(LEVELS) if f.startswith("level") and f.endswith(".json")])
    return {"MainMenu.json": main_menu_scene(), "LevelSelection.json": level_selection(briefings, playable)}


def main():
    files = {os.path.join(SCENES, name): json.dumps(scene, indent=1, ensure_ascii=False) + "\n"
             for name, scene in build().items()}
    return 1 if write_or_check(files, "gen_menus.py", "--check" in sys.argv) else 0


if __name__ == "__main__":
    sys.exit(main())
