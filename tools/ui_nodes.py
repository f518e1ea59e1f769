"""The small pieces of UI that the scene generators build their screens from: a rect transform,
an image, a text, and a named node holding components and children. Every generator of a
screen (tools/gen_gameplay.py, tools/gen_menus.py, tools/offer_panels.py) uses these, so a
field added to one kind of node is added everywhere at once."""

WHITE = "#ffffff"


def rect(amin, amax, pos=(0, 0), size=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(amin), "anchorMax": list(amax),
                                                "pivot": list(pivot), "anchoredPosition": list(pos),
                                                "sizeDelta": list(size)}}


def at(anchor, pos, size):
    """Placed from a corner or edge of the parent: anchor and pivot at the same point."""
    return rect(anchor, anchor, pos, size, anchor)


def centered(pos, size):
    return rect((0.5, 0.5), (0.5, 0.5), pos, size)


def stretch(inset=0):
    return rect((0, 0), (1, 1), (0, 0), (-2 * inset, -2 * inset))


def image(color, sprite=None, raycast=True, **extra):
    f = {"color": color, "raycastTarget": raycast}
    if sprite:
        f["sprite"] = sprite
    f.update(extra)
    return {"type": "Image", "fields": f}


def text(value, size, color=WHITE, align="MiddleCenter", **extra):
    f = {"text": value, "fontSize": size, "alignment": align, "color": color, "raycastTarget": False}
    f.update(extra)
    return {"type": "Text", "fields": f}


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
