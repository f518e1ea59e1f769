#!/usr/bin/env python3
"""Writes the ad-consent scene content/scenes/Consent.json, the first scene of a launch, from
the layout below and the addresses of content/consent.json (privacy policy and terms). Edit
those, not the scene:

    python3 tools/gen_consent.py           # rewrite the scene
    python3 tools/gen_consent.py --check   # exit 1 when the scene is out of date
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from write_or_check import write_or_check  # noqa: E402  (write the output, or check it with --check)
from offer_panels import GOLD, SOFT, centered, image, menu_ui, node, stretch, text  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SETTINGS = os.path.join(ROOT, "content", "consent.json")
OUT = os.path.join(ROOT, "content", "scenes", "Consent.json")
CONSENT = "#consent/ConsentScript"
GREEN = [0.2, 0.68, 0.38, 1]
GREY = [0.34, 0.38, 0.45, 1]
LINK = [0.55, 0.75, 1.0, 1]

BODY = ("Longshot is free because it shows ads. May our ad partners use data from this device "
        "to choose ads that suit you? You can change your mind at the next launch.")


def button(name, caption, pos, size, method, color, font=30):
    return node(name, [centered(pos, size), image(color, menu_ui("button"), True),
                       {"type": "Button", "fields": {"onClick": [{"target": CONSENT, "method": method}]}}],
                [node("Label", [stretch(), text("<b>%s</b>" % caption, font)])])


def link(name, caption, pos, method):
    return node(name, [centered(pos, (280, 44)), image([1, 1, 1, 0.001], None, True),
                       {"type": "Button", "fields": {"onClick": [{"target": CONSENT, "method": method}]}}], [
        node("Label", [stretch(), text(caption, 24, LINK)]),
        node("Underline", [centered((0, -16), (len(caption) * 12.5, 2)), image(LINK)]),
    ])


def dialog():
    card = node("Card", [centered((0, 0), (820, 520)), image([0.1, 0.13, 0.19, 0.98], menu_ui("card_large"), True)], [
        node("Shield", [centered((0, 190), (84, 84)), image([0.95, 0.76, 0.31, 1], "builtin:circle")], [
            node("Mark", [stretch(), text("<b>?</b>", 54, [0.1, 0.13, 0.19, 1])])]),
        node("Title", [centered((0, 112), (760, 64)), text("<b>YOUR PRIVACY</b>", 46, GOLD)]),
        node("Body", [centered((0, 22), (700, 120)), text(BODY, 26, SOFT)]),
        link("PrivacyPolicy", "Privacy Policy", (-160, -68), "openPrivacyPolicy"),
        link("Terms", "Terms of Use", (160, -68), "openTermPolicy"),
        button("No", "NO, THANKS", (-170, -170), (300, 92), "No", GREY),
        button("Yes", "YES, I AGREE", (170, -170), (300, 92), "Yes", GREEN),
    ])
    # The dialog is the consent object's first child: ConsentScript finds it there.
    return node("Dialog", [stretch(), image([0.02, 0.03, 0.05, 0.55], None, True)], [card], active=False)


def build():
    with open(SETTINGS) as fh:
        settings = json.load(fh)
    for key in ("privacyPolicy", "terms"):
        if not isinstance(settings.get(key), str) or not settings[key].startswith("https://"):
            raise SystemExit("content/consent.json: %r must be an https:// address" % key)
    consent = node("Consent", [stretch(), {"type": "ConsentScript", "fields": {
        "PrivacyPolicyLink": settings["privacyPolicy"], "TermConditionsLink": settings["terms"],
        "SplashScreen": "SplashScreen"}}], [dialog()], id="consent")
    backdrop = node("Backdrop", [stretch(), image([0.05, 0.07, 0.1, 1])], [
        node("Title", [centered((0, 300), (900, 90)), text("<b>LONGSHOT</b>", 64, [0.95, 0.76, 0.31, 0.35])]),
        node("Studio", [centered((0, -320), (900, 40)), text("Zarn Studio", 24, [0.6, 0.65, 0.72, 0.6])]),
    ])
    return {"name": "Consent", "objects": [
        {"id": "camera", "name": "Main Camera", "position": [0, 1, -10], "components": [
            {"type": "Camera", "fields": {"clearFlags": "SolidColor", "backgroundColor": "#0d1117"}},
            {"type": "AudioListener"}]},
        {"name": "Canvas", "components": [
            {"type": "Canvas", "fields": {"referenceResolution": [1280, 720], "matchWidthOrHeight": 0.5}},
            {"type": "RectTransform"}, {"type": "TextScaler"}], "children": [backdrop, consent]},
    ]}


def main():
    data = json.dumps(build(), indent=1, ensure_ascii=False) + "\n"
    return 1 if write_or_check({OUT: data}, "gen_consent.py", "--check" in sys.argv) else 0


if __name__ == "__main__":
    sys.exit(main())
