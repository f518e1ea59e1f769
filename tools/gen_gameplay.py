#!/usr/bin/env python3
"""Writes content/scenes/GamePlay.json from the level files content/levels/levelNN.json and
the mission HUD laid out below. Edit the level files or this script, not the scene:

    python3 tools/gen_gameplay.py           # rewrite the scene
    python3 tools/gen_gameplay.py --check   # exit 1 when the scene is out of date
"""
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEVELS = os.path.join(ROOT, "content", "levels")
OUT = os.path.join(ROOT, "content", "scenes", "GamePlay.json")
CTRL = "#ctrl/Zarn_GameController"

# Colours of the HUD.
DIM = [0.02, 0.03, 0.05, 0.72]
CARD = [0.09, 0.11, 0.15, 1.0]
BAND = [0.05, 0.07, 0.1, 0.7]
GOLD = "#f2c14e"
WHITE = "#ffffff"
SOFT = "#d8dee9"
GREEN = [0.18, 0.55, 0.3, 1]
BLUE = [0.2, 0.38, 0.62, 1]
GREY = [0.3, 0.33, 0.38, 1]
RED = [0.68, 0.2, 0.18, 1]


def rect(amin, amax, pos=(0, 0), size=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(amin), "anchorMax": list(amax),
                                                "pivot": list(pivot), "anchoredPosition": list(pos),
                                                "sizeDelta": list(size)}}


def centered(pos, size):
    return rect((0.5, 0.5), (0.5, 0.5), pos, size)


def image(color, raycast=True, **extra):
    f = {"color": color, "raycastTarget": raycast}
    f.update(extra)
    return {"type": "Image", "fields": f}


def text(value, size, color=WHITE, align="MiddleCenter"):
    return {"type": "Text", "fields": {"text": value, "fontSize": size, "alignment": align, "color": color,
                                       "raycastTarget": False}}


def node(name, components, children=None, id=None, active=True):
    n = {"name": name}
    if id:
        n["id"] = id
    if not active:
        n["active"] = False
    n["components"] = components
    if children:
        n["children"] = children
    return n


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
    timer = node("Timer", [rect((0.5, 1), (0.5, 1), (0, -20), (220, 76), (0.5, 1)), image(BAND, False)],
                 [node("Timer_txt", [rect((0, 0), (1, 1)), text("<b>00:00</b>", 46)], id="timerText")],
                 id="timer", active=False)
    instruction = node("Instruction", [rect((0, 0), (1, 0), (0, 112), (-560, 80), (0.5, 0)), image(BAND, False)],
                       [node("InstructionText", [rect((0, 0), (1, 1), (0, 0), (-40, 0)), text("", 32)],
                             id="instructionText")])
    reason = label("ReasonText", "", 30, (0, 130), (900, 50), GOLD, id="reasonText")
    reason["components"][0] = rect((0.5, 1), (0.5, 1), (0, -110), (900, 50), (0.5, 1))
    pause = node("PauseButton", [rect((1, 1), (1, 1), (-24, -24), (104, 104), (1, 1)), image(GREY),
                                 {"type": "Button", "fields": {"onClick": [call("PauseGame"), show("pauseMenu", True)]}}],
                 [node("Label", [rect((0, 0), (1, 1)), text("<b>II</b>", 44)])])
    help_ = node("HelpButton", [rect((1, 1), (1, 1), (-148, -24), (104, 104), (1, 1)), image(GREY),
                                {"type": "Button", "fields": {"onClick": [call("PauseGame"), show("helpScreen", True)]}}],
                 [node("Label", [rect((0, 0), (1, 1)), text("<b>?</b>", 48)])])
    crosshair = node("Crosshair", [centered((0, 0), (40, 40)), image([1, 1, 1, 0.85], False, sprite="builtin:ring")])
    return node("HUD", [rect((0, 0), (1, 1))], [timer, instruction, reason, crosshair, help_, pause])


def panels():
    out = []
    # The tutorial lies under every other panel: a mission may end while it is still open.
    out.append(dim_panel("Tutorial", "ftuePanel", (860, 560), [
        label("Title", "<b>YOUR FIRST MISSION</b>", 50, (0, 210), (800, 80), GOLD),
        label("Body", "Drag to turn the rifle towards the red marker.\nRead your orders at the bottom of the screen.\n"
                      "Timed missions show a clock at the top.\nPause any time with the II button.",
              32, (0, 30), (800, 240), SOFT),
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
        label("Body", "Drag anywhere to look around.\nZoom in with the scope slider.\n"
                      "Hold your breath to steady the aim, then fire.\nShoot only the marked targets.",
              32, (0, 30), (740, 240), SOFT),
        button("Close", "CLOSE", (0, -200), [show("helpScreen", False)], GREEN, (360, 96)),
    ]))
    out.append(dim_panel("GameExit", "gameExit", (720, 400), [
        label("Title", "<b>LEAVE THE MISSION?</b>", 44, (0, 120), (660, 70), GOLD),
        label("Body", "Progress in this mission is lost.", 30, (0, 40), (660, 50), SOFT),
        button("Yes", "LEAVE", (-160, -110), [call("MainMenu")], RED, (280, 96)),
        button("No", "STAY", (160, -110), [show("gameExit", False)], GREEN, (280, 96)),
    ]))
    out.append(dim_panel("LevelComplete", "levelComplete", (760, 600), [
        label("Title", "<b>MISSION COMPLETE</b>", 54, (0, 230), (700, 80), GOLD),
        coins_block("lc", False),
        button("Next", "NEXT", (0, -120), [call("NextLevel")], GREEN, (440, 96)),
        button("Retry", "RETRY", (-115, -235), [call("RetryLevel")], BLUE, (210, 88), 30),
        button("Menu", "MENU", (115, -235), [call("MainMenu")], GREY, (210, 88), 30),
    ]))
    out.append(dim_panel("FinalComplete", "finalComplete", (760, 600), [
        label("Title", "<b>ALL MISSIONS DONE</b>", 54, (0, 230), (700, 80), GOLD),
        label("Body", "The town is quiet again. Well shot.", 30, (0, 165), (700, 50), SOFT),
        coins_block("fc", False),
        button("Retry", "PLAY AGAIN", (-150, -220), [call("RetryLevel")], BLUE, (280, 96)),
        button("Menu", "MAIN MENU", (150, -220), [call("MainMenu")], GREEN, (280, 96)),
    ]))
    reason = node("Reason", [centered((0, 140), (660, 110))], [
        node("GameOverLogo", [centered((-270, 0), (96, 96)), image([0.93, 0.38, 0.33, 1], False, preserveAspect=True)], id="gameOverLogo"),
        node("GameOverText", [centered((50, 0), (520, 100)), text("", 34, SOFT, "MiddleLeft")], id="gameOverText"),
    ], id="reasonObject", active=False)
    out.append(dim_panel("LevelFailed", "levelFailed", (760, 600), [
        label("Title", "<b>MISSION FAILED</b>", 54, (0, 235), (700, 80), [0.93, 0.38, 0.33, 1]),
        reason,
        node("CoinsArea", [centered((0, -60), (760, 180))], [coins_block("lf", True)]),
        button("Retry", "RETRY", (-150, -230), [call("RetryLevel")], GREEN, (280, 96)),
        button("Menu", "MAIN MENU", (150, -230), [call("MainMenu")], GREY, (280, 96)),
    ]))
    loading = node("LoadingScreen", [rect((0, 0), (1, 1)), image([0.05, 0.07, 0.1, 1])], [
        label("Title", "<b>LOADING…</b>", 52, (0, 60), (700, 80), GOLD),
        node("Bar", [centered((0, -40), (640, 28)), image([0.2, 0.22, 0.26, 1], False)], [
            node("Fill", [rect((0, 0), (1, 1)), image([0.95, 0.76, 0.31, 1], False, type="Filled",
                                                     fillMethod="Horizontal", fillAmount=0)], id="loadingFill")]),
    ], id="loadingScreen", active=False)
    loading["components"].append({"type": "LoadingBar", "fields": {"fill": "#loadingFill/Image"}})
    out.append(loading)
    return out


def level_objects(n, lv):
    """The level's root: spawn point, markers, items and its own objects."""
    lid = "level%d" % n
    children = [{"name": "Spawn", "position": lv["spawn"]["position"], "rotation": lv["spawn"]["rotation"]}]
    for i, obj in enumerate(lv["objectives"]):
        if "marker" in obj:
            children.append({"name": "Marker_%d" % (i + 1), "position": obj["marker"], "scale": 0.7,
                             "components": [{"type": "MeshRenderer", "fields": {
                                 "mesh": "sphere", "materials": ["target_marker"], "castShadows": False}}]})
    for i, item in enumerate(lv["items"]):
        children.append(dict(item["object"]))
        children.append({"name": "ItemSpawn_%d" % (i + 1), "position": item["spawn"]["position"],
                         "rotation": item["spawn"]["rotation"]})
    children.extend(lv["objects"])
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


def build():
    files = sorted(f for f in os.listdir(LEVELS) if f.startswith("level") and f.endswith(".json"))
    roots, records = [], []
    for n, f in enumerate(files, 1):
        with open(os.path.join(LEVELS, f)) as fh:
            root, record = level_objects(n, json.load(fh))
        roots.append(root)
        records.append(record)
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
        "allPlayers": ["#player0"],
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
        {"prefab": "player_rig", "id": "player0", "name": "Player_0", "position": [0, 27.55, -29.6]},
        {"id": "sfx", "name": "SFXController", "children": [
            {"id": "music", "name": "Music", "components": [
                {"type": "AudioSource", "fields": {"clip": "synth:music", "loop": True, "playOnAwake": True, "volume": 0.35}}]},
            {"id": "countDown", "name": "CountDown", "active": False, "components": [
                {"type": "AudioSource", "fields": {"clip": "synth:click", "loop": True, "playOnAwake": True, "volume": 0.8}}]}]},
        {"name": "Levels", "children": roots},
        {"name": "Canvas", "components": [
            {"type": "Canvas", "fields": {"referenceResolution": [1280, 720], "matchWidthOrHeight": 1}},
            {"type": "RectTransform"}],
         "children": [hud()] + panels()},
    ]
    return {"name": "GamePlay", "include": "town_daylight", "objects": objects}


def main():
    text = json.dumps(build(), indent=1, ensure_ascii=False) + "\n"
    if "--check" in sys.argv:
        with open(OUT) as fh:
            if fh.read() != text:
                print("content/scenes/GamePlay.json is out of date: run python3 tools/gen_gameplay.py")
                return 1
        return 0
    with open(OUT, "w") as fh:
        fh.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
