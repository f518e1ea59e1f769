#!/usr/bin/env python3
"""Writes content/scenes/GamePlay.json from the level files content/levels/levelNN.json and
the mission HUD laid out below. Edit the level files or this script, not the scene:

    python3 tools/gen_gameplay.py           # rewrite the scene
    python3 tools/gen_gameplay.py --check   # exit 1 when the scene is out of date
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ui_nodes import centered, image, node, rect, text  # noqa: E402,F401  (the UI pieces every screen uses)
from gen_rifles import RIFLES, VANTAGE  # noqa: E402  (the rigs this scene places, one per rifle index)
from option_rows import ROWS, panel_fields  # noqa: E402  (the player's options, shared with the main menu)
from gen_levels import load_levels  # noqa: E402  (the level files, read and checked)
import offer_panels  # noqa: E402  (the ad-free offer beside the outcome cards)
from write_or_check import write_or_check  # noqa: E402  (write the output, or check it with --check)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TRAFFIC_PREFAB = os.path.join(ROOT, "content", "prefabs", "traffic.json")
OUT = os.path.join(ROOT, "content", "scenes", "GamePlay.json")
CTRL = "#ctrl/Zarn_GameController"
HANDLER = "#handler/Handler"
# The wandering passers-by the handler may create (tools/gen_town.py).
WANDERER_PREFABS = ["wanderer_a", "wanderer_b", "wanderer_c"]
# The scoped field of view runs from the rifle's strongest zoom (set at level start) to this.
ZOOM_WIDEST = 40
ZOOM_START = 30

# Colours of the HUD.
DIM = [0.02, 0.03, 0.05, 0.72]
CARD = [0.09, 0.11, 0.15, 1.0]
BAND = [0.05, 0.07, 0.1, 0.7]
GOLD = "#f2c14e"
GOLD_RGBA = [0.95, 0.76, 0.31, 1]
WHITE = "#ffffff"
SOFT = "#d8dee9"
GREEN = [0.18, 0.55, 0.3, 1]
BLUE = [0.2, 0.38, 0.62, 1]
GREY = [0.3, 0.33, 0.38, 1]
RED = [0.68, 0.2, 0.18, 1]
FIRE_RED = [0.8, 0.16, 0.13, 0.92]
DARK_ROUND = [0.06, 0.08, 0.11, 0.62]
BREATH_BLUE = [0.14, 0.3, 0.5, 0.78]
# The settings panel's paired buttons: the setting in force shows gold (the button is not
# interactable then), the one that would change it a quiet slate.
PAIR_TINTS = {"normalColor": [0.36, 0.41, 0.49, 1], "highlightedColor": [0.44, 0.5, 0.6, 1],
              "pressedColor": [0.28, 0.32, 0.38, 1], "disabledColor": [0.95, 0.76, 0.31, 1], "colorMultiplier": 1}


def label(name, value, size, pos, box, color=WHITE, align="MiddleCenter", id=None):
    return node(name, [centered(pos, box), text(value, size, color, align)], id=id)


def button(name, caption, pos, calls, color=BLUE, size=(300, 96), font=34):
    return node(name, [centered(pos, size), image(color), {"type": "Button", "fields": {"onClick": calls}}],
                [node("Label", [rect((0, 0), (1, 1)), text("<b>" + caption + "</b>", font)])])


def call(method, target=CTRL, arg=None):
    c = {"target": target, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


def show(panel_id, on):
    return call("SetActive", "#" + panel_id, on)


def dim_panel(name, id, card_size, children, active=False):
    """A full-screen dimmer that catches every press, with a card in the middle, raised clear of
    the banner ad along the bottom edge."""
    return node(name, [rect((0, 0), (1, 1)), image(DIM)],
                [node("Card", [centered((0, 45), card_size), image(CARD)], children)], id=id, active=active)


def coins_block(prefix, failed):
    """The coin rows of an outcome panel, with their LevelCompleteCoins display."""
    rows = []
    for i, (caption, key) in enumerate([("Head shots", "HeadShot"), ("Mission reward", "Level"), ("Coins", "Total")]):
        y = 60 - i * 56
        rows.append(label(caption + "Caption", caption, 30, (-90, y), (300, 50), SOFT, "MiddleLeft"))
        rows.append(label(key + "Value", "0", 34, (150, y), (180, 50), GOLD, "MiddleRight", id=prefix + key))
    return node("Coins", [centered((0, 40), (520, 180)),
                          {"type": "LevelCompleteCoins", "fields": {
                              "HeadShotText": "#" + prefix + "HeadShot", "LevelReward": "#" + prefix + "Level",
                              "TotalReward": "#" + prefix + "Total", "LevelFailed": failed}}], rows)


def hud():
    timer = node("Timer", [rect((0.5, 1), (0.5, 1), (0, -20), (220, 76), (0.5, 1)), image(BAND, raycast=False)],
                 [node("Timer_txt", [rect((0, 0), (1, 1)), text("<b>00:00</b>", 46)], id="timerText")],
                 id="timer", active=False)
    reason = label("ReasonText", "", 30, (0, 130), (900, 50), GOLD, id="reasonText")
    reason["components"][0] = rect((0.5, 1), (0.5, 1), (0, -110), (900, 50), (0.5, 1))
    pause = node("PauseButton", [rect((1, 1), (1, 1), (-24, -24), (104, 104), (1, 1)), image(GREY),
                                 {"type": "Button", "fields": {"onClick": [call("PauseGame"), show("pauseMenu", True)]}}],
                 [node("Label", [rect((0, 0), (1, 1)), text("<b>II</b>", 44)])], id="pauseButton")
    help_ = node("HelpButton", [rect((1, 1), (1, 1), (-148, -24), (104, 104), (1, 1)), image(GREY),
                                {"type": "Button", "fields": {"onClick": [call("PauseGame"), show("helpScreen", True)]}}],
                 [node("Label", [rect((0, 0), (1, 1)), text("<b>?</b>", 48)])], id="helpButton")
    # Desktop keys press the controls' buttons; they sit outside the group the handler hides, so a
    # held breath key is still let go while a bullet-camera shot flies.
    keys = {"type": "HudShortcuts", "fields": {
        "Fire": "#fireButton/Button", "Reload": "#reloadButton/Button", "Scope": "#scopeButton/Button",
        "Instruction": "#instructionButton/Button", "HoldBreath": "#holdBreathButton", "Zoom": "#zoomSlider/Slider"}}
    return node("HUD", [rect((0, 0), (1, 1)), keys], [timer, reason, help_, pause])


def scope_pictures():
    """What the rifle switches between: the whole scoped view (the reticle exactly on the screen
    centre over a round lens, drawn at the screen's height and wider than any screen) and the
    small crosshair of the open view. Neither takes a touch: a drag across them turns the view."""
    picture = image([1, 1, 1, 1], raycast=False, sprite="builtin:scope_reticle")
    picture["enabled"] = False  # the rifle shows it while scoped
    reticle = node("ScopeReticle", [centered((0, 0), (2400, 720)), picture], id="scopeReticle")
    small = node("SmallCrosshair", [centered((0, 0), (48, 48)),
                                    image([1, 1, 1, 0.9], raycast=False, sprite="builtin:crosshair")], id="smallCrosshair")
    return [reticle, small]


def rig_calls(method):
    """The same handler on every rig: only the rig in use acts on it."""
    return [call(method, "#player%d/FPSInputController" % i) for i in range(len(RIFLES))]


def round_button(name, id, pos, size, colour, caption, font, calls=None, icon=None, extra=None, active=True):
    """A thumb-sized round control anchored to the lower right (pos from that corner) or, with a
    positive x, to the lower left."""
    corner = (1, 0) if pos[0] < 0 else (0, 0)
    comps = [rect(corner, corner, pos, (size, size)), image(colour, sprite="builtin:circle")]
    if calls is not None:
        comps.append({"type": "Button", "fields": {"onClick": calls}})
    comps += extra or []
    kids = [node("Rim", [rect((0, 0), (1, 1)), image([1, 1, 1, 0.35], raycast=False, sprite="builtin:ring")])]
    if icon:
        kids += icon
    # Under an icon the label fills the button's lower part, inside its circle's box.
    kids.append(node("Label", [rect((0, 0), (1, 1), (0, -size * 0.2 if icon else 0), (0, -size * 0.4 if icon else 0)),
                               text(caption, font)]))
    return node(name, comps, kids, id=id, active=active)


def cross_icon(size, lift):
    """A small scope cross drawn with two bars and a ring, above a button's label."""
    y = lift
    return [node("Ring", [centered((0, y), (size, size)), image([1, 1, 1, 0.95], raycast=False, sprite="builtin:ring")]),
            node("BarH", [centered((0, y), (size * 1.3, 3)), image([1, 1, 1, 0.95], raycast=False)]),
            node("BarV", [centered((0, y), (3, size * 1.3)), image([1, 1, 1, 0.95], raycast=False)])]


def glyph_icon(glyph, font, lift):
    return [node("Icon", [rect((0, 0), (1, 1), (0, lift), (0, 0)), text(glyph, font)])]


def zoom_slider():
    """The scoped field of view in degrees: up (smaller) zooms in. Shown by the rifle while scoped."""
    handle = node("Handle", [rect((0, 0), (1, 0), (0, 0), (-12, 84)), image(GOLD_RGBA, sprite="builtin:circle")],
                  [node("Grip", [centered((0, 0), (40, 4)), image([0.1, 0.1, 0.12, 0.9], raycast=False)])], id="zoomHandle")
    area = node("Handle Slide Area", [rect((0, 0), (1, 1), (0, 0), (0, -88))], [handle])
    ticks = [node("Tick_%d" % i, [rect((0.5, 0), (0.5, 0), (0, 60 + i * 40), (30, 3)), image([1, 1, 1, 0.35], raycast=False)])
             for i in range(5)]
    return node("ZoomSlider", [
        rect((1, 0), (1, 0), (-64, 405), (96, 280)),
        image([0.04, 0.05, 0.07, 0.55]),
        {"type": "Slider", "fields": {"minValue": 10, "maxValue": ZOOM_WIDEST, "value": ZOOM_START,
                                      "direction": "TopToBottom", "handleRect": "#zoomHandle/RectTransform",
                                      "onValueChanged": rig_calls("OnSliderChangeForZoom")}}],
        [node("Track", [rect((0.5, 0), (0.5, 1), (0, 0), (4, -60)), image([1, 1, 1, 0.4], raycast=False)])] + ticks +
        [area,
         node("ZoomIn", [rect((0.5, 1), (0.5, 1), (0, 20), (96, 40)), text("<b>+</b>", 40)]),
         node("ZoomOut", [rect((0.5, 0), (0.5, 0), (0, -20), (96, 40)), text("<b>\u2212</b>", 40)])],
        id="zoomSlider", active=False)


def orders_band():
    """The orders sit in the left margin above the hold-breath button: clear of the round scope
    view, where the target is, and of the controls. They belong to the controls' group, so the
    bullet camera's flight shows the town alone."""
    return node("Instruction", [rect((0, 0), (0, 0), (24, 272), (246, 250), (0, 0)), image(BAND, raycast=False)],
                [node("InstructionText", [rect((0, 0), (1, 1), (0, 0), (-28, -20)), text("", 26)],
                      id="instructionText")], id="instructionBox")


def breath_look():
    """The hold-breath button says how it works and lights while the breath is held."""
    return {"type": "BreathButtonLook", "fields": {
        "Face": "#holdBreathButton/Image", "HeldColor": [0.95, 0.7, 0.25, 0.9], "Caption": "#holdBreathButton>Label/Text",
        "HoldCaption": "<b>HOLD\nBREATH</b>", "ToggleCaption": "<b>TAP TO\nHOLD</b>",
        "LatchedCaption": "<b>TAP TO\nBREATHE</b>"}}


# The controls that change sides in the left-handed layout: every corner and edge control.
MIRRORED = ["zoomSlider", "holdBreathButton", "reloadButton", "scopeButton", "fireButton", "ammoPanel",
            "settingsButton", "instructionButton", "instructionBox", "helpButton", "pauseButton"]


def canvas_options():
    """The canvas's share of the player's options: the left-handed layout and the text size."""
    return [{"type": "MirrorLayout", "fields": {"Targets": ["#%s/RectTransform" % i for i in MIRRORED]}},
            {"type": "TextScaler"}]


def controls():
    """The touch controls, for a right thumb on the rifle and a left thumb on the breath: fire big
    in the lower right with scope and reload above it, the zoom slider up the right edge, hold
    breath in the lower left, and the ammunition counter beside fire, clear of the banner ad. The handler hides the
    whole group while a bullet-camera shot flies."""
    fire = round_button("FireButton", "fireButton", (-150, 145), 210, FIRE_RED, "<b>FIRE</b>", 34,
                        rig_calls("OnShoot"), cross_icon(64, 22))
    scope = round_button("ScopeButton", "scopeButton", (-200, 335), 120, DARK_ROUND, "<b>SCOPE</b>", 20,
                         rig_calls("OnZoom"), cross_icon(36, 14))
    reload = round_button("ReloadButton", "reloadButton", (-345, 305), 112, DARK_ROUND, "<b>RELOAD</b>", 18,
                          rig_calls("OnReload"), glyph_icon("<b>\u21bb</b>", 40, 14))
    breath = round_button("HoldBreathButton", "holdBreathButton", (150, 150), 180, BREATH_BLUE,
                          "<b>HOLD\nBREATH</b>", 26, None, None, [
                              {"type": "PointerDownHandler", "fields": {"onPointerDown": rig_calls("OnHoldBreath")}},
                              {"type": "PointerUpHandler", "fields": {"onPointerUp": rig_calls("OnHoldBreathRelease")}},
                              breath_look()],
                          active=False)
    ammo = node("Ammo", [rect((1, 0), (1, 0), (-350, 185), (170, 60)), image(BAND, raycast=False)],
                [node("Count", [rect((0, 0), (1, 1), (6, 0), (-12, 0)), text("", 32, WHITE, "MiddleCenter")],
                      id="ammo")], id="ammoPanel")
    settings = node("SettingsButton", [rect((0, 1), (0, 1), (24, -24), (104, 104), (0, 1)), image(GREY),
                                       {"type": "Button", "fields": {"onClick": [call("OnSettingButton", HANDLER)]}}],
                    [node("Label", [rect((0, 0), (1, 1)), text("<b>\u2699</b>", 56)])], id="settingsButton")
    brief = node("InstructionButton", [rect((0, 1), (0, 1), (148, -24), (104, 104), (0, 1)), image(GREY),
                                       {"type": "Button", "fields": {"onClick": [call("OnInstructionClick", HANDLER)]}}],
                 [node("Label", [rect((0, 0), (1, 1)), text("<b>i</b>", 54)])], id="instructionButton")
    return node("Controls", [rect((0, 0), (1, 1))], [orders_band(), zoom_slider(), breath, reload, scope, fire, ammo, settings, brief],
                id="controls")


def pair_row(caption, y, on_id, off_id, on_method, off_method, x=0):
    pair = {"type": "Button", "fields": {"colors": PAIR_TINTS}}

    def choice(name, id, word, cx, method, interactable):
        f = dict(pair["fields"], onClick=[call(method, HANDLER)], interactable=interactable)
        return node(name, [centered((x + cx, y), (150, 88)), image([1, 1, 1, 1]), {"type": "Button", "fields": f}],
                    [node("Label", [rect((0, 0), (1, 1)), text("<b>" + word + "</b>", 30, [0.08, 0.09, 0.12, 1])])],
                    id=id)
    # In force when the scene starts: music and sound on.
    return [label(caption.replace(" ", "") + "Caption", caption, 34, (x - 170, y), (220, 60), SOFT, "MiddleLeft"),
            choice(caption.replace(" ", "") + "On", on_id, "ON", 30, on_method, False),
            choice(caption.replace(" ", "") + "Off", off_id, "OFF", 195, off_method, True)]


OPTIONS = "#options/OptionsPanel"


def option_id(row, choice):
    return "option%d_%d" % (row, choice)


def options_rows(x, top, step):
    """The player's options (tools/option_rows.py), a row each in the panel's paired look: the
    caption on the left, the choices beside it; the first choice is in force when the scene
    starts (the OptionsPanel lights the ones in force when the panel opens)."""
    rows = []
    for r, (caption, method, _, words) in enumerate(ROWS):
        width = 310 // len(words)
        kids = [label("Caption", caption, 26, (-155, 0), (230, 56), SOFT, "MiddleLeft")]
        for c, word in enumerate(words):
            f = {"colors": PAIR_TINTS, "onClick": [call(method, OPTIONS, c)], "interactable": c != 0}
            kids.append(node("Choice%d" % c, [centered((-40 + width * c + width // 2, 0), (width - 10, 64)),
                                              image([1, 1, 1, 1]), {"type": "Button", "fields": f}],
                             [node("Label", [rect((0, 0), (1, 1)), text("<b>" + word + "</b>", 24, [0.08, 0.09, 0.12, 1])])],
                             id=option_id(r, c)))
        rows.append(node(caption.title().replace(" ", ""), [centered((x, top - r * step), (540, 64))], kids))
    return node("Options", [rect((0, 0), (1, 1)), {"type": "OptionsPanel", "fields": panel_fields(option_id)}],
                rows, id="options")


def settings_panel():
    fill = node("Fill", [rect((0, 0), (1, 1)), image(GOLD_RGBA, raycast=False)], id="sensitivityFill")
    handle = node("Handle", [rect((0, 0), (0, 1), (0, 0), (64, 20)), image([1, 1, 1, 1], sprite="builtin:circle")],
                  id="sensitivityHandle")
    left = -300
    slider = node("Sensitivity_Val", [
        centered((left + 110, -105), (300, 44)), image([0.2, 0.22, 0.26, 1]),
        {"type": "Slider", "fields": {"minValue": 0.5, "maxValue": 10, "value": 2.5,
                                      "fillRect": "#sensitivityFill/RectTransform",
                                      "handleRect": "#sensitivityHandle/RectTransform",
                                      "onValueChanged": [call("OnSliderChangeVal", HANDLER)]}}],
        [node("Fill Area", [rect((0, 0), (1, 1), (0, 0), (-8, -12))], [fill]),
         node("Handle Slide Area", [rect((0, 0), (1, 1), (0, 0), (-48, 0))], [handle])], id="sensitivity")
    return dim_panel("SettingsPanel", "settingsPanel", (1220, 600), [
        label("Title", "<b>SETTINGS</b>", 52, (0, 245), (700, 80), GOLD)] +
        pair_row("Music", 115, "musicOn", "musicOff", "OnMusicOn", "OnMusicOff", left) +
        pair_row("Sound", 5, "soundOn", "soundOff", "OnsoundOn", "OnSoundOff", left) + [
        label("SensitivityCaption", "Look speed", 34, (left - 170, -105), (220, 60), SOFT, "MiddleLeft"),
        slider,
        options_rows(300, 140, 80),
        button("Close", "CLOSE", (left, -215), [call("OnColse", HANDLER)], GREEN, (360, 96)),
    ])


def instruction_panel():
    return dim_panel("InstructionPanel", "instructionPanel", (860, 520), [
        label("Title", "<b>MISSION BRIEF</b>", 50, (0, 195), (800, 80), GOLD),
        node("InstructionText", [centered((0, 20), (760, 250)), text("", 32, SOFT)], id="instructionPanelText"),
        button("Close", "CLOSE", (0, -180), [call("OnInstructionClose", HANDLER)], GREEN, (360, 96)),
    ])


# The ad-free offer sits beside the mission-complete and mission-failed cards, where a
# player has just met an interstitial.
AD_FREE_OFFER_ID = 7


def with_ad_free_offer(panel, prefix):
    """The offer by the right edge; on screens narrower than 16:9 (SideCardLayout) the outcome
    card moves over and both shrink while the offer shows, so the two never overlap."""
    card = panel["children"][0]
    card["id"] = panel["id"] + "Card"
    panel["children"].append(offer_panels.ad_free_offer(
        prefix, rect((1, 0.5), (1, 0.5), (-24, 45), (220, 320), (1, 0.5)), AD_FREE_OFFER_ID))
    panel["components"].append({"type": "SideCardLayout", "fields": {
        "Card": "#%s/RectTransform" % card["id"], "Side": "#%s/RectTransform" % prefix,
        "SideFace": "#%sCard" % prefix, "Gap": 16}})
    return panel


def handed(text_node):
    """A text that names sides of the screen: with the left-handed layout (HandedText) it reads
    with every left and right swapped, as the controls it speaks of are."""
    wording = next(c for c in text_node["components"] if c["type"] == "Text")["fields"]["text"]
    left = re.sub(r"\b(left|right)\b", lambda m: {"left": "right", "right": "left"}[m.group(1)], wording)
    assert left != wording, wording
    text_node["components"].append({"type": "HandedText", "fields": {"LeftHanded": left}})
    return text_node


def panels():
    out = []
    # The tutorial lies under every other panel: a mission may end while it is still open.
    out.append(dim_panel("Tutorial", "ftuePanel", (860, 560), [
        label("Title", "<b>YOUR FIRST MISSION</b>", 50, (0, 210), (800, 80), GOLD),
        handed(label("Body", "Drag to turn towards the red arrow.\nTap SCOPE and slide the zoom on the right,\n"
                             "hold your breath to steady the aim, then FIRE.\nYour orders are on the left; II pauses.",
                     32, (0, 30), (800, 240), SOFT)),
        button("Ok", "GOT IT", (0, -200), [show("ftuePanel", False)], GREEN, (360, 96)),
    ]))
    out.append(dim_panel("PauseMenu", "pauseMenu", (560, 600), [
        label("Title", "<b>PAUSED</b>", 56, (0, 230), (500, 80), GOLD),
        button("Resume", "RESUME", (0, 120), [call("ResumeGame"), show("pauseMenu", False)], GREEN, (420, 96)),
        button("Retry", "RETRY", (0, 10), [call("RetryLevel")], BLUE, (420, 96)),
        button("Help", "HOW TO PLAY", (0, -100), [show("helpScreen", True)], GREY, (420, 96)),
        button("Menu", "MAIN MENU", (0, -210), [show("gameExit", True)], GREY, (420, 96)),
    ]))
    out.append(dim_panel("HelpScreen", "helpScreen", (820, 560), [
        label("Title", "<b>HOW TO PLAY</b>", 52, (0, 210), (700, 80), GOLD),
        handed(label("Body", "Drag anywhere to look around. SCOPE brings the\nscope up; the slider on the right zooms.\n"
                             "Hold BREATH (left thumb) to steady the aim, then FIRE.\nShoot only the marked targets.",
                     32, (0, 30), (740, 240), SOFT)),
        button("Close", "CLOSE", (0, -200), [show("helpScreen", False)], GREEN, (360, 96)),
    ]))
    out.append(dim_panel("GameExit", "gameExit", (720, 400), [
        label("Title", "<b>LEAVE THE MISSION?</b>", 44, (0, 120), (660, 70), GOLD),
        label("Body", "Progress in this mission is lost.", 30, (0, 40), (660, 50), SOFT),
        button("Yes", "LEAVE", (-160, -110), [call("MainMenu")], RED, (280, 96)),
        button("No", "STAY", (160, -110), [show("gameExit", False)], GREEN, (280, 96)),
    ]))
    out.append(with_ad_free_offer(dim_panel("LevelComplete", "levelComplete", (760, 600), [
        label("Title", "<b>MISSION COMPLETE</b>", 54, (0, 230), (700, 80), GOLD),
        coins_block("lc", False),
        button("Next", "NEXT", (0, -120), [call("NextLevel")], GREEN, (440, 96)),
        button("Retry", "RETRY", (-115, -235), [call("RetryLevel")], BLUE, (210, 88), 30),
        button("Menu", "MENU", (115, -235), [call("MainMenu")], GREY, (210, 88), 30),
    ]), "lcAdFree"))
    out.append(dim_panel("FinalComplete", "finalComplete", (760, 600), [
        label("Title", "<b>ALL MISSIONS DONE</b>", 54, (0, 230), (700, 80), GOLD),
        label("Body", "The town is quiet again. Well shot.", 30, (0, 165), (700, 50), SOFT),
        coins_block("fc", False),
        button("Retry", "PLAY AGAIN", (-150, -220), [call("RetryLevel")], BLUE, (280, 96)),
        button("Menu", "MAIN MENU", (150, -220), [call("MainMenu")], GREEN, (280, 96)),
    ]))
    reason = node("Reason", [centered((0, 140), (660, 110))], [
        node("GameOverLogo", [centered((-270, 0), (96, 96)), image([0.93, 0.38, 0.33, 1], raycast=False, preserveAspect=True)], id="gameOverLogo"),
        node("GameOverText", [centered((50, 0), (520, 100)), text("", 34, SOFT, "MiddleLeft")], id="gameOverText"),
    ], id="reasonObject", active=False)
    out.append(with_ad_free_offer(dim_panel("LevelFailed", "levelFailed", (760, 600), [
        label("Title", "<b>MISSION FAILED</b>", 54, (0, 235), (700, 80), [0.93, 0.38, 0.33, 1]),
        reason,
        node("CoinsArea", [centered((0, -60), (760, 180))], [coins_block("lf", True)]),
        button("Retry", "RETRY", (-150, -230), [call("RetryLevel")], GREEN, (280, 96)),
        button("Menu", "MAIN MENU", (150, -230), [call("MainMenu")], GREY, (280, 96)),
    ]), "lfAdFree"))
    loading = node("LoadingScreen", [rect((0, 0), (1, 1)), image([0.05, 0.07, 0.1, 1])], [
        label("Title", "<b>LOADING…</b>", 52, (0, 60), (700, 80), GOLD),
        node("Bar", [centered((0, -40), (640, 28)), image([0.2, 0.22, 0.26, 1], raycast=False)], [
            node("Fill", [rect((0, 0), (1, 1)), image([0.95, 0.76, 0.31, 1], raycast=False, type="Filled",
                                                     fillMethod="Horizontal", fillAmount=0)], id="loadingFill")]),
    ], id="loadingScreen", active=False)
    loading["components"].append({"type": "LoadingBar", "fields": {"fill": "#loadingFill/Image"}})
    out.append(loading)
    return out


def wander_point(i, position):
    """A wander point: a trigger the walkers' sensors meet, tagged "Point", on Ignore Raycast so
    the aim ray passes through it, numbered by its index in the level's list."""
    return {"name": "Point_%d" % i, "tag": "Point", "layer": 2, "position": position, "components": [
        {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 1, 0], "size": [2, 2, 2]}},
        {"type": "PointNo", "fields": {"No": i}}]}


def handler_level(n, lv):
    """The handler's per-level entries: turning limits, wander points, instant kills, brief."""
    lid = "level%d" % n
    pts = lv["Points"]
    return {
        "Movement": lv["Movement"],
        "Points": {"RandomPointsTomove": ["#%s>WanderPoints/Point_%d/Transform" % (lid, i)
                                          for i in range(len(pts["RandomPointsTomove"]))],
                   "SpwanNumber": pts["SpwanNumber"]},
        "levelKills": lv["levelKills"],
        "TextString": lv["TextString"],
    }


def handler(levels):
    rigs = range(len(RIFLES))
    rifle = "#player%d>Head/FPSCamera/Rifle"
    return {"type": "Handler", "fields": {
        "levelKills": [lv["levelKills"] for lv in levels],
        "Crosshair": "#scopeReticle/Image",
        "SmallCrosshair": "#smallCrosshair/Image",
        "Controls": "#controls",
        "Ammo": "#ammo/Text",
        # The rig in use is decided at level start; the first rig is the designer's fallback.
        "GunView": "#player0>Head/FPSCamera/GunView/Camera",
        "Weapons": ["#player%d" % i for i in rigs],
        "Slide": "#zoomSlider/Slider",
        "HoldBreath": "#holdBreathButton",
        "Presid": ["prefab:" + p for p in WANDERER_PREFABS],
        "Points": [lv["Points"] for lv in levels],
        "Materials": [{"GunMaterials": RIFLES[i]["skins"], "Rend": (rifle % i) + "/Model/Furniture/MeshRenderer"}
                      for i in rigs],
        "Movement": [lv["Movement"] for lv in levels],
        "Controller": "#player0/FPSController",
        "ReloadButton": "#reloadButton",
        "Sfx_sound": "#music/AudioSource",
        "MusicOn": "#musicOn/Button",
        "MusicOff": "#musicOff/Button",
        "Sensitivity_Val": "#sensitivity/Slider",
        "SoundOn": "#soundOn/Button",
        "SoundOff": "#soundOff/Button",
        "SettingPanel": "#settingsPanel",
        "Controller1": "#player0/FPSController",
        "Intsructionpanel": "#instructionPanel",
        "TrafficSpawner": "#traffic>TrafficSpawner",
        "TrafficManager": "#traffic>TrafficManager",
        "InstructionText": "#instructionPanelText/Text",
        "TextString": [lv["TextString"] for lv in levels]}}


def rig_instance(i):
    """Rifle i's complete rig on the tower roof, inactive until the handler picks it."""
    return {"prefab": "rig_%d" % i, "id": "player%d" % i, "name": "Player_%d" % i, "active": False,
            "position": list(VANTAGE),
            "overrides": {"": {"FPSInputController": {
                "Slide": "#zoomSlider/Slider", "aimButton": "#scopeButton/Button",
                "reloadButton": "#reloadButton/Button", "fireButton": "#fireButton/Button"}}}}


def checkpoint(entry):
    """A checkpoint a level script hears: a trigger box tagged "2" or "3" on Ignore Raycast (the
    aim ray passes through it), standing on the ground where the character arrives."""
    size = entry.get("size", 3)
    out = {"name": entry["name"], "tag": entry["zone"], "layer": 2, "position": entry["position"],
           "rotation": entry.get("rotation", [0, 0, 0]),
           "components": [{"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 1, 0],
                                                             "size": [size, 2, size]}}]}
    return out


def scene_object(entry):
    """A level's object as the scene holds it (checkpoints written out in full)."""
    if "zone" in entry:
        return checkpoint(entry)
    if "children" in entry:
        entry = dict(entry, children=[scene_object(c) for c in entry["children"]])
    return entry


def level_objects(n, lv):
    """The level's root: spawn point, markers, items and its own objects."""
    lid = "level%d" % n
    children = [{"name": "Spawn", "position": lv["spawn"]["position"], "rotation": lv["spawn"]["rotation"]}]
    for i, obj in enumerate(lv["objectives"]):
        if "marker" in obj:
            # Blue for the colour-blind-safe markers, as the targets' arrows turn.
            marker = "Marker_%d" % (i + 1)
            children.append({"name": marker, "position": obj["marker"], "scale": 0.7,
                             "components": [{"type": "MeshRenderer", "fields": {
                                 "mesh": "sphere", "materials": ["target_marker"], "castShadows": False}},
                                 {"type": "MarkerPalette", "fields": {
                                     "Renderers": ["#%s>%s/MeshRenderer" % (lid, marker)],
                                     "SafeMaterials": ["target_marker_safe"]}}]})
    for i, item in enumerate(lv["items"]):
        children.append(dict(item["object"]))
        children.append({"name": "ItemSpawn_%d" % (i + 1), "position": item["spawn"]["position"],
                         "rotation": item["spawn"]["rotation"]})
    children.extend(scene_object(o) for o in lv["objects"])
    # The level's crowd: its pedestrian networks, which come alive with the level.
    children.extend({"prefab": "pednet_" + name} for name in lv["crowd"])
    points = lv["Points"]["RandomPointsTomove"]
    if points:
        children.append({"name": "WanderPoints", "children": [wander_point(i, p) for i, p in enumerate(points)]})
    root = {"id": lid, "name": "Level%02d" % n, "active": False, "children": children}
    record = {
        "LevelObject": "#" + lid,
        "playerSpawnPoint": "#%s>Spawn/Transform" % lid,
        "Items": [{"Item": "#%s>%s" % (lid, item["object"]["name"]),
                   "SpawnPoint": "#%s>ItemSpawn_%d/Transform" % (lid, i + 1)} for i, item in enumerate(lv["items"])],
        "Objectives": [{"FinishPoint": ("#%s>Marker_%d" % (lid, i + 1)) if "marker" in o else None,
                        "Instruction": o["Instruction"]} for i, o in enumerate(lv["objectives"])],
        "isTimeBased": lv["isTimeBased"],
        "Minutes": lv["Minutes"],
        "Seconds": lv["Seconds"],
        "GiveReward": lv["GiveReward"],
        "RewardLevels": lv["RewardLevels"],
    }
    return root, record


def traffic():
    """The town's road traffic, which the handler switches on in the levels that have it (and
    Level4 off): the traffic prefab when the town has one, else two empty stand-ins of the same
    names, so the references to them hold either way."""
    if os.path.exists(TRAFFIC_PREFAB):
        return {"prefab": "traffic", "id": "traffic", "name": "Traffic"}
    return {"id": "traffic", "name": "Traffic", "children": [
        {"name": "TrafficManager", "active": False}, {"name": "TrafficSpawner", "active": False}]}


def build(levels):
    files = levels
    roots, records, per_level = [], [], []
    for n, lv in enumerate(levels, 1):
        root, record = level_objects(n, lv)
        roots.append(root)
        records.append(record)
        per_level.append(handler_level(n, lv))
    states = [
        {"Icon": "builtin:circle", "Reason": "Time is up. The target got away."},
        {"Icon": "builtin:circle", "Reason": "You shot a civilian."},
        {"Icon": "builtin:circle", "Reason": "The person you protected was killed."},
        {"Icon": "builtin:circle", "Reason": "The bomb went off."},
        {"Icon": "builtin:circle", "Reason": "A target reached the escape zone."},
        {"Icon": "builtin:circle", "Reason": "The thief got away."},
    ]
    controller = {"type": "Zarn_GameController", "fields": {
        "PreviousScene": "MainMenu",
        "NextScene": "GamePlay",
        "Game_Elements": {
            "LevelComplete": "#levelComplete", "FinalComplete": "#finalComplete", "LevelFailed": "#levelFailed",
            "ReasonObject": "#reasonObject", "GameOverLogo": "#gameOverLogo/Image", "GameOverText": "#gameOverText/Text",
            "GameExit": "#gameExit", "PauseMenu": "#pauseMenu", "HelpScreen": "#helpScreen",
            "LoadingScreen": "#loadingScreen", "Timer": "#timer", "Timer_txt": "#timerText/Text",
            "InstructionText": "#instructionText/Text"},
        "SFX_Elements": {"BGMusicLoops": ["#music"], "LevelCompleteSFX": "synth:win",
                         "LevelFailedSFX": "synth:lose", "CountDown": "#countDown"},
        "allPlayers": ["#player%d" % i for i in range(len(RIFLES))],
        "PlayableLevels": len(files),
        "Levels": records,
        "ReasonBased": True,
        "States": states,
        "GameWinDelay": 1.0,
        "GameLooseDelay": 1.0,
        "SequenceID": 4,
        "ReasonText": "#reasonText/Text",
        "Sfx_sound": "#music/AudioSource",
        "ftuePanel": "#ftuePanel"}}
    objects = [
        {"id": "ctrl", "name": "GameController", "tag": "GameController", "components": [controller, {"type": "MissionReports"}]},
        {"id": "handler", "name": "GameplayHandler", "components": [handler(per_level)]},
        traffic(),
    ] + [rig_instance(i) for i in range(len(RIFLES))] + [
        {"id": "sfx", "name": "SFXController", "children": [
            {"id": "music", "name": "Music", "components": [
                {"type": "AudioSource", "fields": {"clip": "synth:music", "loop": True, "playOnAwake": True, "volume": 0.35}}]},
            {"id": "countDown", "name": "CountDown", "active": False, "components": [
                {"type": "AudioSource", "fields": {"clip": "synth:click", "loop": True, "playOnAwake": True, "volume": 0.8}}]}]},
        {"name": "Levels", "children": roots},
        {"name": "Canvas", "components": [
            {"type": "Canvas", "fields": {"referenceResolution": [1280, 720], "matchWidthOrHeight": 1}},
            {"type": "RectTransform"}] + canvas_options(),
         "children": scope_pictures() + [hud(), controls(), settings_panel(), instruction_panel()] + panels()},
    ]
    return {"name": "GamePlay", "include": "town_daylight", "objects": objects}


def main():
    levels, faults = load_levels()
    if faults:
        for f in faults:
            print(f)
        print("content/scenes/GamePlay.json is not written: mend the level files first")
        return 1
    text = json.dumps(build([lv.data for lv in levels]), indent=1, ensure_ascii=False) + "\n"
    return 1 if write_or_check({OUT: text}, "gen_gameplay.py", "--check" in sys.argv) else 0


if __name__ == "__main__":
    sys.exit(main())
