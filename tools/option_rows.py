"""The options rows both settings panels offer (the main menu's, tools/gen_menus.py, and the
mission's, tools/gen_gameplay.py): caption, the OptionsPanel method a choice calls with its
index, the OptionsPanel list the row's buttons go into, and the words of the choices in the
order of their values. Each generator draws the rows in its own look."""

ROWS = [
    ("HOLD BREATH", "SetBreathMode", "BreathChoices", ["HOLD", "TOGGLE"]),
    ("CONTROLS", "SetHand", "HandChoices", ["RIGHT", "LEFT"]),
    ("CAMERA MOTION", "SetMotion", "MotionChoices", ["FULL", "REDUCED"]),
    ("TEXT SIZE", "SetTextSize", "TextSizeChoices", ["100%", "115%", "130%"]),
    ("MARKERS", "SetMarkers", "MarkerChoices", ["RED", "BLUE"]),
]


def panel_fields(id_of):
    """The OptionsPanel's fields: for each row its buttons, id_of(row, choice) naming each."""
    return {field: ["#%s/Button" % id_of(r, c) for c in range(len(words))]
            for r, (_, _, field, words) in enumerate(ROWS)}
