#!/usr/bin/env python3
"""Writes the town stage, the character family and the rifle model as content JSON.

    python3 tools/gen_town.py           # (re)write every generated file
    python3 tools/gen_town.py --check   # exit 1 when a generated file is out of date

Everything is derived from fixed numbers and a small seeded generator, so running it again
gives byte-identical files. Units are metres; +x is east, +z is north, +y is up. The player's
tower stands south of the square and looks north over it.
"""
import json
import math
import os
import sys

from write_or_check import write_or_check  # noqa: E402  (tools/ is on the path of any tool that imports this one)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTENT = os.path.join(ROOT, "content")

# Layers and tags the game reads.
CHARACTER_LAYER = 11
IGNORE_RAYCAST_LAYER = 2
OBSTACLE_TAG = "Obstical"


# ---------------------------------------------------------------------------------------------
# Determinism helpers

class Rng:
    """xorshift64*: tiny, fast and identical on every Python version."""

    def __init__(self, seed):
        self.s = (seed * 0x9E3779B97F4A7C15 + 1) & 0xFFFFFFFFFFFFFFFF or 1

    def next(self):
        x = self.s
        x ^= (x >> 12)
        x ^= (x << 25) & 0xFFFFFFFFFFFFFFFF
        x ^= (x >> 27)
        self.s = x
        return (x * 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF

    def uniform(self, a, b):
        return a + (b - a) * ((self.next() >> 11) / float(1 << 53))

    def int(self, a, b):
        """Integer in a..b inclusive."""
        return a + self.next() % (b - a + 1)

    def choice(self, seq):
        return seq[self.next() % len(seq)]

    def chance(self, p):
        return self.uniform(0, 1) < p


def num(x):
    """Rounds to millimetres and drops a useless fraction, so the files stay small and stable."""
    v = round(float(x), 3)
    if v == 0:
        return 0
    if v == int(v):
        return int(v)
    return v


def vec(*xs):
    return [num(x) for x in xs]


# ---------------------------------------------------------------------------------------------
# Object builders

def obj(name, pos=None, rot=None, scale=None, tag=None, layer=None, components=None, children=None,
        oid=None, active=None):
    o = {}
    if oid:
        o["id"] = oid
    o["name"] = name
    if tag:
        o["tag"] = tag
    if layer is not None:
        o["layer"] = layer
    if active is not None:
        o["active"] = active
    if pos is not None and any(num(v) != 0 for v in pos):
        o["position"] = vec(*pos)
    if rot is not None and any(num(v) != 0 for v in rot):
        o["rotation"] = vec(*rot)
    if scale is not None:
        o["scale"] = vec(*scale)
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def comp(type_name, **fields):
    c = {"type": type_name}
    if fields:
        c["fields"] = fields
    return c


def renderer(mesh, material, shadows=True):
    f = {"mesh": mesh, "materials": [material]}
    if not shadows:
        f["castShadows"] = False
    return comp("MeshRenderer", **f)


def box_collider(center=None, size=None, trigger=False, exclude=0):
    f = {}
    if center is not None:
        f["center"] = vec(*center)
    if size is not None:
        f["size"] = vec(*size)
    if trigger:
        f["isTrigger"] = True
    if exclude:
        f["excludeLayers"] = exclude
    return comp("BoxCollider", **f)


# What zones and sensors listen for are other zones and sensors (waypoints, points, spawner
# volumes, a walker's sensor); the limbs on the character layer walking through them are
# nobody's business there, and leaving them out spares a test per limb and step.
LIMBS = 1 << CHARACTER_LAYER


# Navigation marking: the navmesh is built from the colliders of objects that carry a
# NavMeshSource, so the marked shape is exactly what a bullet would hit.
def nav_walkable():
    return [comp("NavMeshSource", includeChildren=False)]


def nav_obstacle():
    return [comp("NavMeshSource", area="NotWalkable", includeChildren=False)]


def solid_box(name, pos, size, material, rot=None, tag=None, nav=None, shadows=True, collider=True):
    """A box of `size` centred at `pos`: drawn, hit by bullets and optionally marked for the navmesh."""
    comps = [renderer("box", material, shadows)]
    if collider:
        comps.append(box_collider())
    if nav == "walk":
        comps += nav_walkable()
    elif nav == "block":
        comps += nav_obstacle()
    return obj(name, pos=pos, rot=rot, scale=size, tag=tag, components=comps)


def deco_box(name, pos, size, material, rot=None, shadows=True):
    """A box only drawn: trims and panels thinner than a bullet would notice."""
    return obj(name, pos=pos, rot=rot, scale=size, components=[renderer("box", material, shadows)])


def shape(name, mesh, pos, size, material, rot=None, collider=None, tag=None, nav=None, shadows=True):
    comps = [renderer(mesh, material, shadows)]
    if collider:
        comps.append(collider)
    if nav == "block":
        comps += nav_obstacle()
    return obj(name, pos=pos, rot=rot, scale=size, tag=tag, components=comps)


def empty(name, pos=None, rot=None, children=None, oid=None, tag=None, components=None):
    return obj(name, pos=pos, rot=rot, children=children, oid=oid, tag=tag, components=components)


# ---------------------------------------------------------------------------------------------
# Materials (content/materials/town_*.json). Colours are picked to stay apart on a small, bright
# screen: warm walls against cool glass, dark roads against pale pavements, saturated cars.

MATERIALS = {
    # ground
    "asphalt": {"pattern": "Asphalt", "color": "#44474c", "secondColor": "#34363a", "scale": 0.6, "roughness": 0.95},
    "pavement": {"pattern": "Checker", "color": "#bdb5a8", "secondColor": "#b0a898", "scale": 1, "roughness": 0.9},
    "curb": {"color": "#9c978f", "roughness": 0.9},
    "plaza": {"pattern": "Checker", "color": "#dccfb4", "secondColor": "#cdbd9c", "scale": 0.5, "roughness": 0.85},
    "grass": {"pattern": "Grass", "color": "#6aa84f", "secondColor": "#4d8a3a", "scale": 0.5, "roughness": 1},
    "hill": {"pattern": "Noise", "color": "#7f9c6b", "secondColor": "#6c8a5b", "scale": 0.05, "roughness": 1},
    "earth": {"pattern": "Noise", "color": "#8a7456", "secondColor": "#6f5c43", "scale": 0.8, "roughness": 1},
    "line_white": {"color": "#ecebe6", "roughness": 0.8},
    "line_yellow": {"color": "#e8b829", "roughness": 0.8},
    # walls
    "wall_terracotta": {"pattern": "Noise", "color": "#c9694c", "secondColor": "#b85e43", "scale": 0.4, "roughness": 0.9},
    "wall_ochre": {"pattern": "Noise", "color": "#dba546", "secondColor": "#c9963d", "scale": 0.4, "roughness": 0.9},
    "wall_cream": {"pattern": "Noise", "color": "#eadfc4", "secondColor": "#dcd0b3", "scale": 0.4, "roughness": 0.9},
    "wall_blue": {"pattern": "Noise", "color": "#86a9cb", "secondColor": "#7799bb", "scale": 0.4, "roughness": 0.9},
    "wall_sage": {"pattern": "Noise", "color": "#95b58e", "secondColor": "#86a67f", "scale": 0.4, "roughness": 0.9},
    "wall_salmon": {"pattern": "Noise", "color": "#e3957f", "secondColor": "#d48872", "scale": 0.4, "roughness": 0.9},
    "wall_teal": {"pattern": "Noise", "color": "#4e8f8b", "secondColor": "#458480", "scale": 0.4, "roughness": 0.9},
    "wall_white": {"pattern": "Noise", "color": "#f1efe8", "secondColor": "#e4e1d8", "scale": 0.4, "roughness": 0.9},
    "wall_brick": {"pattern": "Brick", "color": "#a9483a", "secondColor": "#d8cfc0", "scale": 1.6, "roughness": 0.95},
    "wall_concrete": {"pattern": "Noise", "color": "#a3a19b", "secondColor": "#8f8d87", "scale": 0.7, "roughness": 0.95},
    "trim": {"color": "#f4f0e6", "roughness": 0.8},
    "trim_dark": {"color": "#5a5550", "roughness": 0.8},
    "roof_slate": {"pattern": "Noise", "color": "#575c66", "secondColor": "#4a4f58", "scale": 0.6, "roughness": 0.9},
    "roof_tiles": {"pattern": "Stripes", "color": "#a8442e", "secondColor": "#8f3825", "scale": 1.2, "roughness": 0.85},
    "glass": {"color": "#2f4860", "secondColor": "#1d2c3b", "roughness": 0.12},
    "shop_glass": {"color": "#5d7e96", "roughness": 0.1},
    "door": {"pattern": "Wood", "color": "#6b4426", "secondColor": "#553519", "scale": 2, "roughness": 0.7},
    "awning_red": {"color": "#c0392b", "roughness": 0.8, "doubleSided": True},
    "awning_green": {"color": "#2f8a57", "roughness": 0.8, "doubleSided": True},
    "awning_blue": {"color": "#2f68a8", "roughness": 0.8, "doubleSided": True},
    "awning_yellow": {"color": "#e3ad28", "roughness": 0.8, "doubleSided": True},
    "rooftop_box": {"color": "#b9bcc0", "roughness": 0.6},
    "tank": {"pattern": "Metal", "color": "#8d939a", "secondColor": "#6d7278", "roughness": 0.5},
    # street furniture and nature
    "trunk": {"pattern": "Wood", "color": "#6e4c30", "secondColor": "#5a3d25", "scale": 3, "roughness": 0.9},
    "leaves": {"pattern": "Noise", "color": "#4f9a3f", "secondColor": "#3c7f30", "scale": 1.5, "roughness": 0.9},
    "leaves_dark": {"pattern": "Noise", "color": "#3a7a3a", "secondColor": "#2d642e", "scale": 1.5, "roughness": 0.9},
    "leaves_autumn": {"pattern": "Noise", "color": "#d08a2e", "secondColor": "#b66f22", "scale": 1.5, "roughness": 0.9},
    "metal_dark": {"pattern": "Metal", "color": "#33383d", "secondColor": "#23272b", "roughness": 0.5},
    "lamp_glow": {"color": "#fff2c4", "emission": 0.6, "roughness": 0.3},
    "bench_wood": {"pattern": "Wood", "color": "#9a6436", "secondColor": "#7c4f29", "scale": 3, "roughness": 0.8},
    "bin_green": {"color": "#3d6e4c", "roughness": 0.6},
    "stone": {"pattern": "Noise", "color": "#cfc8bb", "secondColor": "#b5ad9f", "scale": 1.2, "roughness": 0.9},
    "water": {"color": "#4f9cc9", "secondColor": "#3a82ad", "roughness": 0.05},
    "planter": {"color": "#8e8a82", "roughness": 0.9},
    # cars
    "car_red": {"color": "#c8322a", "roughness": 0.3},
    "car_blue": {"color": "#2d68b3", "roughness": 0.3},
    "car_yellow": {"color": "#e8b21f", "roughness": 0.3},
    "car_white": {"color": "#ececea", "roughness": 0.3},
    "car_black": {"color": "#26282b", "roughness": 0.3},
    "car_green": {"color": "#3f8f5a", "roughness": 0.3},
    "car_orange": {"color": "#e0702a", "roughness": 0.3},
    "car_glass": {"color": "#243444", "roughness": 0.1},
    "tyre": {"color": "#1c1c1e", "roughness": 0.9},
    "car_light": {"color": "#fff6d8", "emission": 0.3, "roughness": 0.3},
    # characters
    "skin_light": {"color": "#f1c8a5", "roughness": 0.8},
    "skin_tan": {"color": "#c99468", "roughness": 0.8},
    "skin_dark": {"color": "#8a5a3c", "roughness": 0.8},
    "hair_dark": {"color": "#2b211b", "roughness": 0.9},
    "hair_blond": {"color": "#d9b45f", "roughness": 0.9},
    "hair_grey": {"color": "#9a958f", "roughness": 0.9},
    "cloth_blue": {"color": "#3467b0", "roughness": 0.9},
    "cloth_red": {"color": "#c0392b", "roughness": 0.9},
    "cloth_green": {"color": "#3d8a4f", "roughness": 0.9},
    "cloth_yellow": {"color": "#e5b53a", "roughness": 0.9},
    "cloth_white": {"color": "#eeeeea", "roughness": 0.9},
    "cloth_purple": {"color": "#7a4d9c", "roughness": 0.9},
    "cloth_jeans": {"color": "#3b4f73", "roughness": 0.9},
    "cloth_khaki": {"color": "#a89a6e", "roughness": 0.9},
    "cloth_grey": {"color": "#6c6f75", "roughness": 0.9},
    "cloth_black": {"color": "#25262a", "roughness": 0.85},
    "cloth_leather": {"color": "#5a3521", "roughness": 0.6},
    "shoes": {"color": "#2a2522", "roughness": 0.7},
    "sunglasses": {"color": "#111214", "roughness": 0.1},
    # the townsfolk of the pedestrian networks: more skin tones, hair and clothes, their hats and bags
    "skin_pale": {"color": "#f6dcc8", "roughness": 0.8},
    "skin_olive": {"color": "#b98a5e", "roughness": 0.8},
    "skin_brown": {"color": "#6b4530", "roughness": 0.8},
    "skin_deep": {"color": "#4a2f1f", "roughness": 0.8},
    "hair_brown": {"color": "#5a3a22", "roughness": 0.9},
    "hair_red": {"color": "#a8482a", "roughness": 0.9},
    "hair_white": {"color": "#e6e2da", "roughness": 0.9},
    "cloth_navy": {"color": "#223a66", "roughness": 0.85},
    "cloth_orange": {"color": "#f07c1c", "roughness": 0.8},
    "cloth_teal": {"color": "#2f9c95", "roughness": 0.9},
    "cloth_pink": {"color": "#e47aa7", "roughness": 0.9},
    "cloth_brown": {"color": "#7a5134", "roughness": 0.9},
    "cloth_beige": {"color": "#d8c7a3", "roughness": 0.9},
    "cloth_maroon": {"color": "#7d2a36", "roughness": 0.9},
    "cloth_sky": {"color": "#8fbbe0", "roughness": 0.9},
    "cloth_stripes": {"pattern": "Stripes", "color": "#f2f2f2", "secondColor": "#2a4a8a", "scale": 12, "roughness": 0.9},
    "bag_brown": {"color": "#7b4a26", "roughness": 0.6},
    "bag_red": {"color": "#b8332b", "roughness": 0.7},
    # The target's arrow: unlit, so its red holds in shade and haze; no emission on top, which
    # would wash it out to pink through the tone curve.
    "marker": {"color": "#f01e0a", "unlit": True},
    "marker_shaft": {"color": "#ff7300", "unlit": True},
    # The same arrow for players who tell red from green poorly: blue over yellow, a pair that
    # stays apart for every common colour-vision type and stands out from brick and foliage.
    "marker_safe": {"color": "#1446f0", "unlit": True},
    "marker_shaft_safe": {"color": "#ffd21a", "unlit": True},
}


def mat(name):
    if name not in MATERIALS:
        raise KeyError("unknown material " + name)
    return "town_" + name


def material_files():
    files = {}
    for name in sorted(MATERIALS):
        m = {"name": "town_" + name}
        m.update(MATERIALS[name])
        files[os.path.join(CONTENT, "materials", "town_" + name + ".json")] = json.dumps(m, indent=2) + "\n"
    return files


# ---------------------------------------------------------------------------------------------
# Props (content/prefabs/props_*.json): furniture repeated all over town. Instances in the town
# override the colour slots they vary in.

def prop_car():
    body = mat("car_red")
    parts = [
        deco_box("Body", (0, 0.62, 0), (4.2, 0.72, 1.8), body),
        deco_box("Hood", (1.45, 0.99, 0), (1.3, 0.06, 1.72), body),
        deco_box("Cabin", (-0.25, 1.27, 0), (2.3, 0.6, 1.64), mat("car_glass")),
        deco_box("Roof", (-0.25, 1.6, 0), (2.1, 0.08, 1.6), body),
        deco_box("Bumper_F", (2.12, 0.42, 0), (0.1, 0.22, 1.82), mat("trim_dark")),
        deco_box("Bumper_R", (-2.12, 0.42, 0), (0.1, 0.22, 1.82), mat("trim_dark")),
        deco_box("Light_L", (2.11, 0.72, 0.62), (0.06, 0.16, 0.34), mat("car_light"), shadows=False),
        deco_box("Light_R", (2.11, 0.72, -0.62), (0.06, 0.16, 0.34), mat("car_light"), shadows=False),
        deco_box("Tail_L", (-2.11, 0.74, 0.66), (0.06, 0.14, 0.3), mat("cloth_red"), shadows=False),
        deco_box("Tail_R", (-2.11, 0.74, -0.66), (0.06, 0.14, 0.3), mat("cloth_red"), shadows=False),
    ]
    for wx, wz, n in ((1.35, 0.82, "FL"), (1.35, -0.82, "FR"), (-1.35, 0.82, "RL"), (-1.35, -0.82, "RR")):
        parts.append(shape("Wheel_" + n, "cylinder", (wx, 0.32, wz), (0.64, 0.13, 0.64), mat("tyre"), rot=(90, 0, 0)))
    return obj("Car", tag=OBSTACLE_TAG,
               components=[box_collider(center=(0, 0.82, 0), size=(4.3, 1.62, 1.86))] + nav_obstacle(),
               children=parts)


def prop_tree():
    return obj("Tree", children=[
        shape("Trunk", "cylinder", (0, 1.6, 0), (0.34, 1.6, 0.34), mat("trunk"),
              collider=box_collider(size=(1, 2, 1)), tag=OBSTACLE_TAG, nav="block"),
        shape("Crown", "sphere", (0, 4.3, 0), (3.3, 3.0, 3.3), mat("leaves"), collider=comp("SphereCollider")),
        shape("Crown_Top", "sphere", (0.35, 5.6, -0.2), (2.2, 2.0, 2.2), mat("leaves"),
              collider=comp("SphereCollider")),
    ])


def prop_pine():
    return obj("Pine", children=[
        shape("Trunk", "cylinder", (0, 1.0, 0), (0.3, 1.0, 0.3), mat("trunk"),
              collider=box_collider(size=(1, 2, 1)), tag=OBSTACLE_TAG, nav="block"),
        shape("Cone_Low", "cone", (0, 2.9, 0), (3.0, 3.2, 3.0), mat("leaves_dark"), collider=comp("SphereCollider")),
        shape("Cone_High", "cone", (0, 4.9, 0), (2.1, 2.6, 2.1), mat("leaves_dark"), collider=comp("SphereCollider")),
    ])


def prop_lamp():
    return obj("Lamp", children=[
        shape("Base", "cylinder", (0, 0.2, 0), (0.3, 0.2, 0.3), mat("metal_dark")),
        shape("Pole", "cylinder", (0, 2.3, 0), (0.13, 2.3, 0.13), mat("metal_dark"),
              collider=box_collider(size=(1.6, 2, 1.6)), tag=OBSTACLE_TAG, nav="block"),
        deco_box("Arm", (0.45, 4.52, 0), (0.95, 0.07, 0.07), mat("metal_dark")),
        deco_box("Head", (0.85, 4.44, 0), (0.55, 0.16, 0.32), mat("lamp_glow"), shadows=False),
    ])


def prop_bench():
    wood = mat("bench_wood")
    return obj("Bench", tag=OBSTACLE_TAG,
               components=[box_collider(center=(0, 0.46, -0.03), size=(1.9, 0.92, 0.62))] + nav_obstacle(),
               children=[
                   deco_box("Seat", (0, 0.45, 0), (1.8, 0.07, 0.46), wood),
                   deco_box("Back", (0, 0.74, -0.21), (1.8, 0.34, 0.06), wood, rot=(-10, 0, 0)),
                   deco_box("Leg_L", (-0.78, 0.22, -0.02), (0.07, 0.44, 0.5), mat("metal_dark")),
                   deco_box("Leg_R", (0.78, 0.22, -0.02), (0.07, 0.44, 0.5), mat("metal_dark")),
               ])


def prop_bin():
    return obj("Bin", tag=OBSTACLE_TAG,
               components=[box_collider(center=(0, 0.48, 0), size=(0.55, 0.96, 0.55))] + nav_obstacle(),
               children=[
                   shape("Can", "cylinder", (0, 0.45, 0), (0.52, 0.45, 0.52), mat("bin_green")),
                   shape("Lid", "cylinder", (0, 0.93, 0), (0.56, 0.04, 0.56), mat("metal_dark")),
               ])


PROPS = {
    "props_car": prop_car,
    "props_tree": prop_tree,
    "props_pine": prop_pine,
    "props_lamp": prop_lamp,
    "props_bench": prop_bench,
    "props_bin": prop_bin,
}


def place(prefab, name, pos, yaw=0, scale=None, overrides=None):
    o = {"prefab": prefab, "name": name, "position": vec(*pos)}
    if num(yaw) != 0:
        o["rotation"] = vec(0, yaw, 0)
    if scale is not None:
        o["scale"] = vec(scale, scale, scale)
    if overrides:
        o["overrides"] = overrides
    return o


def recolour(paths, material):
    return {p: {"MeshRenderer": {"materials": [material]}} for p in paths}


CAR_COLOURS = ["car_red", "car_blue", "car_yellow", "car_white", "car_black", "car_green", "car_orange", "car_white"]
CROWNS = ["leaves", "leaves", "leaves_dark", "leaves_autumn"]


def car(name, pos, yaw, rng):
    colour = mat(rng.choice(CAR_COLOURS))
    return place("props_car", name, pos, yaw, overrides=recolour(["Body", "Hood", "Roof"], colour))


def tree(name, pos, rng, kind=None):
    if kind == "pine" or (kind is None and rng.chance(0.2)):
        return place("props_pine", name, pos, rng.uniform(0, 360), scale=rng.uniform(0.85, 1.2))
    crown = mat(rng.choice(CROWNS))
    return place("props_tree", name, pos, rng.uniform(0, 360), scale=rng.uniform(0.85, 1.15),
                 overrides=recolour(["Crown", "Crown_Top"], crown))


# ---------------------------------------------------------------------------------------------
# The town grid. Nine blocks of 36 m (3 m of pavement round each) between 8 m roads; the centre
# block is the square. Roads run along x = -66, -22, 22, 66 and z = -66, -22, 22, 66.

BLOCK = 36.0
ROAD = 8.0
PAVE = 3.0
CURB = 0.15
PITCH = BLOCK + ROAD
CENTRES = (-PITCH, 0.0, PITCH)
GRID_HALF = PITCH + BLOCK / 2 + ROAD  # outer edge of the outer roads: 70 m
FLOOR = 3.0

WALLS = ["wall_terracotta", "wall_ochre", "wall_cream", "wall_blue", "wall_sage", "wall_salmon", "wall_teal",
         "wall_white", "wall_brick", "wall_concrete"]
AWNINGS = ["awning_red", "awning_green", "awning_blue", "awning_yellow"]

# Vantage: the player's tower stands on the north edge of the block south of the square.
TOWER_FLOORS = 9
TOWER_LOT = (-6.0, 6.0, -PITCH + 3.0, -PITCH + BLOCK / 2 - PAVE)  # x0, x1, z0, z1
TOWER_PARAPET = 0.5   # low enough to look down over it from the vantage
VANTAGE_SETBACK = 0.6  # from the roof edge to where the player stands


class Building:
    """One building on a lot; `street` lists the lot sides that face a street (n, s, e, w)."""

    def __init__(self, name, x0, x1, z0, z1, floors, wall, street, rng, roof=None, shop=None, detail=True,
                 parapet=0.9):
        self.name, self.x0, self.x1, self.z0, self.z1 = name, x0, x1, z0, z1
        self.floors, self.wall, self.street, self.rng = floors, wall, street, rng
        self.roof = roof or ("pitched" if floors <= 3 and rng.chance(0.6) else "flat")
        self.shop = rng.chance(0.55) if shop is None else shop
        self.detail = detail
        self.parapet = parapet

    @property
    def height(self):
        return self.floors * FLOOR + 0.4

    def build(self, base_y):
        w, d, h = self.x1 - self.x0, self.z1 - self.z0, self.height
        cx, cz = (self.x0 + self.x1) / 2, (self.z0 + self.z1) / 2
        wall = mat(self.wall)
        kids = [solid_box("Body", (0, h / 2, 0), (w, h, d), wall, tag=OBSTACLE_TAG, nav="block")]
        kids += self.windows(w, d, h, wall)
        if self.detail:
            kids += self.ground_floor(w, d)
        kids += self.roof_parts(w, d, h, wall)
        return obj(self.name, pos=(cx, base_y, cz), children=kids)

    def windows(self, w, d, h, wall):
        out = []
        if self.floors >= 2:
            lo, hi = FLOOR + 0.9 + 0.4, FLOOR * (self.floors - 1) + 2.5 + 0.4
            span, mid = hi - lo, (hi + lo) / 2
            nx, nz = max(1, int(w / 3.2)), max(1, int(d / 3.2))
            glass = mat("glass")
            for i in range(nx):
                x = -w / 2 + w / nx * (i + 0.5)
                out.append(deco_box("Windows_X%d" % i, (x, mid, 0), (1.3, span, d + 0.08), glass, shadows=False))
            for i in range(nz):
                z = -d / 2 + d / nz * (i + 0.5)
                out.append(deco_box("Windows_Z%d" % i, (0, mid, z), (w + 0.08, span, 1.3), glass, shadows=False))
            # Belts of wall between the window rows turn the glass strips into single windows.
            for k in range(1, self.floors - 1):
                y = FLOOR * k + 3.2 + 0.4
                out.append(deco_box("Belt_%d" % k, (0, y, 0), (w + 0.16, 1.4, d + 0.16), wall))
        # A plinth and a first-floor cornice give the street level its own band.
        out.append(deco_box("Plinth", (0, 0.25, 0), (w + 0.12, 0.5, d + 0.12), mat("trim_dark")))
        if self.floors >= 2:
            out.append(deco_box("Cornice_1", (0, FLOOR + 0.4 + 0.1, 0), (w + 0.2, 0.25, d + 0.2), mat("trim")))
        return out

    def faces(self, w, d):
        """Street faces as (label, centre offset, outward normal, facade length)."""
        table = {"n": ((0, d / 2), (0, 1), w), "s": ((0, -d / 2), (0, -1), w),
                 "e": ((w / 2, 0), (1, 0), d), "w": ((-w / 2, 0), (-1, 0), d)}
        return [(k,) + table[k] for k in "nsew" if k in self.street]

    def ground_floor(self, w, d):
        out = []
        rng = self.rng
        awning = mat(rng.choice(AWNINGS))
        for label, (ox, oz), (nx, nz), length in self.faces(w, d):
            yaw = math.degrees(math.atan2(nx, nz))
            along = length - 2.4
            if along < 2:
                continue
            if self.shop:
                px, pz = ox + nx * 0.05, oz + nz * 0.05
                out.append(deco_box("Shop_" + label, (px, 1.55, pz), (along, 2.0, 0.1), mat("shop_glass"),
                                    rot=(0, yaw, 0), shadows=False))
                ax, az = ox + nx * 0.75, oz + nz * 0.75
                out.append(solid_box("Awning_" + label, (ax, 2.95, az), (along + 0.4, 0.08, 1.5), awning,
                                     rot=(14, yaw, 0)))
            else:
                px, pz = ox + nx * 0.05, oz + nz * 0.05
                out.append(deco_box("Door_" + label, (px, 1.3, pz), (1.3, 2.3, 0.1), mat("door"), rot=(0, yaw, 0)))
                for side in (-1, 1):
                    off = side * min(along / 2 - 0.8, 3.2)
                    if abs(off) < 1.6:
                        continue
                    wx = px + (off if nz != 0 else 0)
                    wz = pz + (off if nx != 0 else 0)
                    out.append(deco_box("Window_%s%d" % (label, side + 1), (wx, 1.75, wz), (1.6, 1.4, 0.1),
                                        mat("glass"), rot=(0, yaw, 0), shadows=False))
        return out

    def roof_parts(self, w, d, h, wall):
        rng = self.rng
        out = []
        if self.roof == "pitched":
            # A box turned 45 degrees about the ridge inside a parent squashed in y is a gable roof
            # with its end triangles closed; the collider covers its lower part.
            along_x = w >= d
            span = d if along_x else w
            length = (w if along_x else d) + 0.5
            pitch_h = min(span * 0.32, 4.0)
            side = (span + 0.8) / math.sqrt(2)
            squash = pitch_h / ((span + 0.8) / 2)
            size = (length, side, side) if along_x else (side, side, length)
            rot = (45, 0, 0) if along_x else (0, 0, 45)
            csize = (length, pitch_h * 0.6, span) if along_x else (span, pitch_h * 0.6, length)
            out.append(obj("Roof", pos=(0, h, 0), scale=(1, squash, 1), children=[
                obj("Tiles", rot=rot, scale=size, components=[renderer("box", mat("roof_tiles"))]),
            ]))
            out.append(obj("RoofCollider", pos=(0, h + pitch_h * 0.3, 0), components=[box_collider(size=csize)]))
            out.append(deco_box("Eaves", (0, h - 0.1, 0), (w + 0.5, 0.2, d + 0.5), mat("trim")))
            return out
        trim = mat("trim")
        p = self.parapet
        out.append(deco_box("Cornice", (0, h - 0.2, 0), (w + 0.36, 0.4, d + 0.36), trim))
        out.append(deco_box("RoofDeck", (0, h + 0.05, 0), (w - 0.5, 0.1, d - 0.5), mat("roof_slate")))
        t = 0.3
        for nm, pos, size in (("Parapet_N", (0, h + p / 2, d / 2 - t / 2), (w, p, t)),
                              ("Parapet_S", (0, h + p / 2, -d / 2 + t / 2), (w, p, t)),
                              ("Parapet_E", (w / 2 - t / 2, h + p / 2, 0), (t, p, d - 2 * t)),
                              ("Parapet_W", (-w / 2 + t / 2, h + p / 2, 0), (t, p, d - 2 * t))):
            out.append(solid_box(nm, pos, size, wall))
        # Rooftop clutter breaks up the skyline seen from the tower.
        if self.detail:
            n = rng.int(0, 2)
            for i in range(n):
                bx = rng.uniform(-w / 2 + 2, w / 2 - 2)
                bz = rng.uniform(-d / 2 + 2, d / 2 - 2)
                if rng.chance(0.5):
                    out.append(solid_box("Vent_%d" % i, (bx, h + 0.6, bz), (1.6, 1.1, 1.1), mat("rooftop_box")))
                else:
                    out.append(shape("Tank_%d" % i, "cylinder", (bx, h + 1.2, bz), (1.6, 1.0, 1.6), mat("tank"),
                                     collider=box_collider(size=(1, 2, 1))))
        return out


def street_sides(x0, x1, z0, z1, ix0, ix1, iz0, iz1):
    s = ""
    if abs(z1 - iz1) < 1e-6:
        s += "n"
    if abs(z0 - iz0) < 1e-6:
        s += "s"
    if abs(x1 - ix1) < 1e-6:
        s += "e"
    if abs(x0 - ix0) < 1e-6:
        s += "w"
    return s


def split(a, b, parts, rng, jitter):
    """Cuts a..b into `parts` pieces of roughly equal length."""
    cuts = [a]
    step = (b - a) / parts
    for i in range(1, parts):
        cuts.append(round(a + step * i + rng.uniform(-jitter, jitter)))
    cuts.append(b)
    return cuts


def lot_grid(ix0, ix1, iz0, iz1, rng):
    layout = rng.choice(["2x2", "3x2", "2x3", "2x2"])
    nx, nz = int(layout[0]), int(layout[2])
    xs = split(ix0, ix1, nx, rng, 2.5)
    zs = split(iz0, iz1, nz, rng, 2.5)
    lots = []
    for i in range(nx):
        for j in range(nz):
            lots.append((xs[i], xs[i + 1], zs[j], zs[j + 1]))
    return lots


def block_interior(cx, cz):
    h = BLOCK / 2 - PAVE
    return cx - h, cx + h, cz - h, cz + h


def pavement_slab(name, cx, cz, sx, sz, material="pavement", nav="walk"):
    return solid_box(name, (cx, CURB / 2, cz), (sx, CURB, sz), mat(material), nav=nav)


def floors_for_row(cz, rng):
    if cz < 0:
        return rng.int(2, 4)
    if cz == 0:
        return rng.int(3, 6)
    return rng.int(4, 7)


def buildings_block(label, cx, cz, rng):
    ix0, ix1, iz0, iz1 = block_interior(cx, cz)
    kids = [pavement_slab("Pavement", 0, 0, BLOCK, BLOCK)]
    for n, (x0, x1, z0, z1) in enumerate(lot_grid(ix0, ix1, iz0, iz1, rng)):
        b = Building("Building_%d" % n, x0 - cx, x1 - cx, z0 - cz, z1 - cz, floors_for_row(cz, rng),
                     rng.choice(WALLS), street_sides(x0, x1, z0, z1, ix0, ix1, iz0, iz1), rng)
        kids.append(b.build(CURB))
    return obj(label, pos=(cx, 0, cz), children=kids)


def vantage_block(cx, cz, rng):
    ix0, ix1, iz0, iz1 = block_interior(cx, cz)
    tx0, tx1, tz0, tz1 = TOWER_LOT
    lots = [
        ("Tower", (tx0, tx1, tz0, tz1), TOWER_FLOORS, "wall_brick"),
        ("Building_0", (ix0, tx0, iz0, iz0 + 15), 3, "wall_ochre"),
        ("Building_1", (ix0, tx0, iz0 + 15, iz1), 4, "wall_sage"),
        ("Building_2", (tx1, ix1, iz0, iz0 + 15), 4, "wall_salmon"),
        ("Building_3", (tx1, ix1, iz0 + 15, iz1), 3, "wall_cream"),
        ("Building_4", (tx0, tx1, iz0, tz0), 3, "wall_blue"),
    ]
    kids = [pavement_slab("Pavement", 0, 0, BLOCK, BLOCK)]
    for name, (x0, x1, z0, z1), floors, wall in lots:
        tower = name == "Tower"
        b = Building(name, x0 - cx, x1 - cx, z0 - cz, z1 - cz, floors, wall,
                     street_sides(x0, x1, z0, z1, ix0, ix1, iz0, iz1), rng, roof="flat" if tower else None,
                     shop=True if tower else None, parapet=TOWER_PARAPET if tower else 0.9)
        node = b.build(CURB)
        if tower:
            h = b.height + CURB
            w, d = x1 - x0, z1 - z0
            # The stair hut and tank sit behind the player so nothing blocks the view north.
            node["children"].append(solid_box("StairHut", (-w / 2 + 2.2, b.height + 1.3, -d / 2 + 2.2),
                                              (3.2, 2.6, 3.2), mat("wall_concrete")))
            node["children"].append(shape("WaterTank", "cylinder", (w / 2 - 2.2, b.height + 1.6, -d / 2 + 2.4),
                                          (2.2, 1.3, 2.2), mat("tank"), collider=box_collider(size=(1, 2, 1))))
            node["children"].append(deco_box("Door_Hut", (-w / 2 + 3.85, b.height + 1.1, -d / 2 + 2.2),
                                             (0.1, 2.0, 1.1), mat("door")))
            vantage_y = h
        kids.append(node)
    return obj("Block_S", pos=(cx, 0, cz), children=kids), vantage_y


def town_hall_block(cx, cz, rng):
    ix0, ix1, iz0, iz1 = block_interior(cx, cz)
    kids = [pavement_slab("Pavement", 0, 0, BLOCK, BLOCK)]
    lots = [
        ("TownHall", (-10, 10, iz0 - cz, iz0 - cz + 14), 4, "wall_cream", "flat", False),
        ("Building_0", (-10, 10, iz0 - cz + 14, iz1 - cz), 5, "wall_terracotta", "flat", None),
        ("Building_1", (ix0 - cx, -10, iz0 - cz, 0), 4, "wall_blue", None, None),
        ("Building_2", (ix0 - cx, -10, 0, iz1 - cz), 6, "wall_ochre", "flat", None),
        ("Building_3", (10, ix1 - cx, iz0 - cz, 0), 3, "wall_salmon", None, None),
        ("Building_4", (10, ix1 - cx, 0, iz1 - cz), 5, "wall_white", "flat", None),
    ]
    for name, (x0, x1, z0, z1), floors, wall, roof, shop in lots:
        b = Building(name, x0, x1, z0, z1, floors, wall,
                     street_sides(x0 + cx, x1 + cx, z0 + cz, z1 + cz, ix0, ix1, iz0, iz1), rng, roof=roof, shop=shop)
        kids.append(b.build(CURB))
    # The clock tower faces the square and the player: the landmark that gives the view its depth.
    tz = iz0 - cz + 3.5
    top = 25.0
    tower = [
        solid_box("Shaft", (0, top / 2, 0), (6, top, 6), mat("wall_cream"), tag=OBSTACLE_TAG, nav="block"),
        deco_box("Band_Low", (0, 13.0, 0), (6.4, 0.5, 6.4), mat("trim")),
        deco_box("Band_High", (0, top - 0.3, 0), (6.6, 0.6, 6.6), mat("trim")),
        shape("Spire", "cone", (0, top + 3.5, 0), (6.8, 7.0, 6.8), mat("roof_slate"),
              collider=comp("SphereCollider", radius=0.35)),
        shape("Clock", "cylinder", (0, 19.5, -3.05), (3.2, 0.06, 3.2), mat("trim"), rot=(90, 0, 0)),
        deco_box("Hand_Hour", (0.35, 19.7, -3.15), (0.9, 0.16, 0.05), mat("trim_dark"), rot=(0, 0, 30)),
        deco_box("Hand_Minute", (0, 20.1, -3.16), (0.12, 1.25, 0.05), mat("trim_dark")),
        deco_box("Belfry_S", (0, 16.5, -3.02), (2.4, 2.6, 0.1), mat("glass")),
        deco_box("Belfry_E", (3.02, 16.5, 0), (0.1, 2.6, 2.4), mat("glass")),
        deco_box("Belfry_W", (-3.02, 16.5, 0), (0.1, 2.6, 2.4), mat("glass")),
        deco_box("Portal", (0, 1.6, -3.05), (2.2, 3.2, 0.12), mat("door")),
    ]
    kids.append(obj("ClockTower", pos=(0, CURB, tz), children=tower))
    return obj("Block_N", pos=(cx, 0, cz), children=kids)


def square_block(rng):
    """The square in the centre: plaza, fountain, planted trees, benches, a market stall or two."""
    top = CURB + 0.05
    inner = BLOCK - 2 * PAVE
    kids = [pavement_slab("Pavement", 0, 0, BLOCK, BLOCK),
            solid_box("Plaza", (0, CURB + 0.025, 0), (inner, 0.05, inner), mat("plaza"), nav="walk")]
    # Water surfaces sit a little above the stone they fill, so the two never fight for a pixel.
    fountain = [
        shape("Basin", "cylinder", (0, 0.35, 0), (8.0, 0.35, 8.0), mat("stone"),
              collider=box_collider(size=(0.9, 2, 0.9)), tag=OBSTACLE_TAG, nav="block"),
        shape("Water", "cylinder", (0, 0.7, 0), (7.2, 0.02, 7.2), mat("water"), shadows=False),
        shape("Column", "cylinder", (0, 1.6, 0), (0.9, 1.3, 0.9), mat("stone"), collider=box_collider(size=(1, 2, 1))),
        shape("Bowl", "cylinder", (0, 2.9, 0), (2.6, 0.15, 2.6), mat("stone"), collider=box_collider(size=(1, 2, 1))),
        shape("Bowl_Water", "cylinder", (0, 3.05, 0), (2.3, 0.02, 2.3), mat("water"), shadows=False),
        shape("Jet", "cylinder", (0, 3.6, 0), (0.22, 0.55, 0.22), mat("water"), shadows=False),
        shape("Crown", "sphere", (0, 4.15, 0), (0.6, 0.35, 0.6), mat("water"), shadows=False),
    ]
    kids.append(obj("Fountain", pos=(0, top, 0), children=fountain))
    n = 0
    for sx in (-1, 1):
        for sz in (-1, 1):
            px, pz = sx * 9.5, sz * 9.5
            kids.append(obj("Planter_%d" % n, pos=(px, top, pz), children=[
                solid_box("Box", (0, 0.3, 0), (2.6, 0.6, 2.6), mat("planter"), tag=OBSTACLE_TAG, nav="block"),
                deco_box("Soil", (0, 0.58, 0), (2.3, 0.06, 2.3), mat("earth")),
            ]))
            kids.append(tree("Tree_%d" % n, (px, top + 0.6, pz), rng, kind="broad"))
            n += 1
    # Benches face the fountain from each side; a bin stands beside every other one.
    b = 0
    for ang in (0, 90, 180, 270):
        for off in (-3.2, 3.2):
            r = 7.2
            a = math.radians(ang)
            px = math.sin(a) * r + math.cos(a) * off
            pz = math.cos(a) * r - math.sin(a) * off
            kids.append(place("props_bench", "Bench_%d" % b, (px, top, pz), ang + 180))
            if b % 2 == 0:
                kids.append(place("props_bin", "Bin_%d" % b, (px + math.cos(a) * 1.4, top, pz - math.sin(a) * 1.4)))
            b += 1
    for i, (px, pz) in enumerate(((-13.8, -13.8), (13.8, -13.8), (-13.8, 13.8), (13.8, 13.8))):
        kids.append(place("props_lamp", "Lamp_%d" % i, (px, top, pz), yaw=math.degrees(math.atan2(-px, -pz)) - 90))
    # Market stalls on the east side give the square colour and cover to hide behind.
    for i, (pz, canopy) in enumerate(((-4.0, "awning_red"), (4.0, "awning_blue"))):
        kids.append(obj("Stall_%d" % i, pos=(11.5, top, pz), children=[
            solid_box("Counter", (0, 0.5, 0), (1.4, 1.0, 3.0), mat("bench_wood"), tag=OBSTACLE_TAG, nav="block"),
            deco_box("Goods", (0, 1.08, 0), (1.2, 0.16, 2.7), mat(rng.choice(["cloth_yellow", "cloth_green", "car_orange"]))),
            deco_box("Pole_0", (0.6, 1.2, -1.4), (0.08, 2.4, 0.08), mat("metal_dark")),
            deco_box("Pole_1", (0.6, 1.2, 1.4), (0.08, 2.4, 0.08), mat("metal_dark")),
            deco_box("Pole_2", (-0.6, 1.2, -1.4), (0.08, 2.4, 0.08), mat("metal_dark")),
            deco_box("Pole_3", (-0.6, 1.2, 1.4), (0.08, 2.4, 0.08), mat("metal_dark")),
            solid_box("Canopy", (0, 2.45, 0), (1.9, 0.1, 3.4), mat(canopy), rot=(0, 0, 8)),
        ]))
    return obj("Square", children=kids)


def park_block(cx, cz, rng):
    top = CURB
    kids = [pavement_slab("Pavement", 0, 0, BLOCK, BLOCK),
            solid_box("Lawn", (0, top + 0.02, 0), (BLOCK - 2 * PAVE, 0.04, BLOCK - 2 * PAVE), mat("grass"), nav="walk"),
            solid_box("Path_X", (0, top + 0.045, 0), (BLOCK - 2 * PAVE, 0.01, 2.6), mat("plaza"), nav="walk"),
            solid_box("Path_Z", (0, top + 0.045, 0), (2.6, 0.01, BLOCK - 2 * PAVE), mat("plaza"), nav="walk")]
    n = 0
    for gx in (-11, -5, 5, 11):
        for gz in (-11, -5, 5, 11):
            if rng.chance(0.75):
                kids.append(tree("Tree_%d" % n, (gx + rng.uniform(-1.2, 1.2), top + 0.04, gz + rng.uniform(-1.2, 1.2)), rng))
                n += 1
    for i, (px, pz, yaw) in enumerate(((-3.0, 2.3, 180), (3.0, -2.3, 0), (2.3, 7.0, 270), (-2.3, -7.0, 90))):
        kids.append(place("props_bench", "Bench_%d" % i, (px, top + 0.05, pz), yaw))
    kids.append(place("props_bin", "Bin_0", (1.8, top + 0.05, 1.8)))
    return obj("Park", pos=(cx, 0, cz), children=kids)


# ---------------------------------------------------------------------------------------------
# Roads, markings, parked cars, lamps and street trees. The avenues run on out of town into the
# haze but are not part of the navmesh: people stay in town, and the mesh stays small.

ROAD_LINES = (-PITCH - BLOCK / 2 - ROAD / 2, -ROAD / 2 - BLOCK / 2, ROAD / 2 + BLOCK / 2, PITCH + BLOCK / 2 + ROAD / 2)
# Road centre lines: -66, -22, 22, 66.


def road_segments():
    """Stretches of road between crossings, as (a, b) along the road."""
    edges = []
    for c in ROAD_LINES:
        edges.append((c - ROAD / 2, c + ROAD / 2))
    segs = []
    for (a0, a1), (b0, b1) in zip(edges, edges[1:]):
        segs.append((a1, b0))
    return segs


EXIT_LENGTH = 150.0


def roads(rng):
    kids = [solid_box("Asphalt", (0, -0.15, 0), (2 * GRID_HALF, 0.3, 2 * GRID_HALF), mat("asphalt"), nav="walk")]
    # The two inner avenues each way leave town.
    for c in ROAD_LINES[1:3]:
        for sign in (-1, 1):
            mid = sign * (GRID_HALF + EXIT_LENGTH / 2)
            tag = "%s%d" % ("P" if sign > 0 else "M", abs(int(c)))
            kids.append(solid_box("Exit_X_" + tag, (mid, -0.15, c), (EXIT_LENGTH, 0.3, ROAD), mat("asphalt")))
            kids.append(solid_box("Exit_Z_" + tag, (c, -0.15, mid), (ROAD, 0.3, EXIT_LENGTH), mat("asphalt")))
            for side in (-1, 1):
                off = c + side * (ROAD / 2 + PAVE / 2)
                kids.append(pavement_slab("ExitPave_X_%s_%d" % (tag, side + 1), mid, off, EXIT_LENGTH, PAVE, nav=None))
                kids.append(pavement_slab("ExitPave_Z_%s_%d" % (tag, side + 1), off, mid, PAVE, EXIT_LENGTH, nav=None))
    kids.append(obj("Markings", children=markings()))
    return obj("Roads", children=kids)


def markings():
    out = []
    line = mat("line_white")
    n = 0
    for c in ROAD_LINES:
        for a, b in road_segments():
            length = b - a
            dashes = int(length // 6)
            start = a + (length - dashes * 6 + 3) / 2
            for i in range(dashes):
                m = start + i * 6 + 1.5
                out.append(deco_box("Dash_%d" % n, (m, 0.005, c), (3.0, 0.01, 0.16), line, shadows=False))
                out.append(deco_box("Dash_%d" % (n + 1), (c, 0.005, m), (0.16, 0.01, 3.0), line, shadows=False))
                n += 2
    # Zebra crossings lead onto the square from all four sides.
    z = 0
    for c in ROAD_LINES[1:3]:
        for k in range(7):
            off = c - ROAD / 2 + 0.75 + k * 1.08
            out.append(deco_box("Zebra_%d" % z, (0, 0.006, off), (4.0, 0.012, 0.55), line, shadows=False))
            out.append(deco_box("Zebra_%d" % (z + 1), (off, 0.006, 0), (0.55, 0.012, 4.0), line, shadows=False))
            z += 2
    return out


def parked_cars(rng):
    out = []
    for axis in "xz":
        for c in ROAD_LINES:
            for a, b in road_segments():
                for side in (-1, 1):
                    lane = c + side * (ROAD / 2 - 1.15)
                    pos = a + 3.5
                    while pos < b - 3.5:
                        if abs(pos) > 5 and rng.chance(0.3):
                            along = pos + rng.uniform(-0.3, 0.3)
                            across = lane + rng.uniform(-0.08, 0.08)
                            yaw = (0 if side > 0 else 180) + rng.uniform(-2, 2)
                            name = "Car_%d" % len(out)
                            if axis == "x":
                                out.append(car(name, (along, 0, across), yaw, rng))
                            else:
                                out.append(car(name, (across, 0, along), yaw + 90, rng))
                        pos += rng.uniform(5.5, 8.5)
    return out


def street_furniture(rng):
    """Lamps at the curb of every block side; trees line the avenues round the square."""
    out = []
    n = t = 0
    for cx in CENTRES:
        for cz in CENTRES:
            edge = BLOCK / 2 - 0.5
            for (nx, nz) in ((0, 1), (0, -1), (1, 0), (-1, 0)):
                # Outward normal (nx, nz); lamps stand along the side at +-9 m.
                for off in (-9.0, 9.0):
                    px = cx + nx * edge + (off if nz != 0 else 0)
                    pz = cz + nz * edge + (off if nx != 0 else 0)
                    yaw = math.degrees(math.atan2(nx, nz)) - 90
                    out.append(place("props_lamp", "Lamp_%d" % n, (px, CURB, pz), yaw))
                    n += 1
                road = cx + nx * PITCH / 2 if nx else cz + nz * PITCH / 2
                inner_avenue = abs(road) < PITCH
                if (cx, cz) == (0, 0) or not inner_avenue:
                    continue
                for off in (-13.5, -4.5, 4.5, 13.5):
                    edge_t = BLOCK / 2 - 0.9
                    px = cx + nx * edge_t + (off if nz != 0 else 0)
                    pz = cz + nz * edge_t + (off if nx != 0 else 0)
                    if abs(off) == 13.5 and rng.chance(0.5):
                        continue
                    out.append(tree("StreetTree_%d" % t, (px, CURB, pz), rng, kind="broad"))
                    t += 1
    return out


# ---------------------------------------------------------------------------------------------
# The edge of town: a ring of plainer buildings beyond the outer roads, broken where the
# avenues leave, then fields and a few trees fading into the haze.

RING_IN = GRID_HALF + PAVE        # 73: ring pavement from 70 to 73
RING_OUT = RING_IN + 16.0         # 89
GAP = ROAD / 2 + PAVE             # avenue plus its pavements, each side of its centre line


def ring_ranges(lo, hi):
    """Parts of lo..hi not taken by the two inner avenues."""
    cuts = [lo]
    for c in ROAD_LINES[1:3]:
        cuts += [c - GAP, c + GAP]
    cuts.append(hi)
    return [(cuts[i], cuts[i + 1]) for i in range(0, len(cuts), 2)]


def backdrop(rng):
    out = []
    n = 0
    sides = (("N", "x", RING_IN, RING_OUT, -RING_OUT, RING_OUT),
             ("S", "x", -RING_OUT, -RING_IN, -RING_OUT, RING_OUT),
             ("E", "z", RING_IN, RING_OUT, -RING_IN, RING_IN),
             ("W", "z", -RING_OUT, -RING_IN, -RING_IN, RING_IN))
    for label, axis, d0, d1, lo, hi in sides:
        for a, b in ring_ranges(lo, hi):
            # Ring pavement along the town side of the buildings.
            near = GRID_HALF + PAVE / 2 if d0 > 0 else -GRID_HALF - PAVE / 2
            pa, pb = max(a, -RING_IN), min(b, RING_IN)
            if pb > pa:
                if axis == "x":
                    out.append(pavement_slab("RingPave_%s%d" % (label, n), (pa + pb) / 2, near, pb - pa, PAVE))
                else:
                    out.append(pavement_slab("RingPave_%s%d" % (label, n), near, (pa + pb) / 2, PAVE, pb - pa))
            pos = a
            while b - pos > 6:
                width = min(rng.uniform(10, 17), b - pos)
                if b - (pos + width) < 6:
                    width = b - pos
                floors = rng.int(3, 7)
                wall = rng.choice(WALLS)
                street = "s" if label == "N" else "n" if label == "S" else "w" if label == "E" else "e"
                if axis == "x":
                    x0, x1, z0, z1 = pos, pos + width, d0, d1
                else:
                    x0, x1, z0, z1 = d0, d1, pos, pos + width
                cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
                bld = Building("Edge_%d" % n, x0 - cx, x1 - cx, z0 - cz, z1 - cz, floors, wall, street, rng,
                               detail=False)
                node = bld.build(0)
                node["position"] = vec(cx, 0, cz)
                out.append(node)
                pos += width
                n += 1
    # Open fields under the town and beyond it.
    out.insert(0, solid_box("Fields", (0, -0.27, 0), (700, 0.5, 700), mat("grass")))
    t = 0
    for i in range(28):
        ang = rng.uniform(0, 2 * math.pi)
        r = rng.uniform(RING_OUT + 12, 190)
        px, pz = math.cos(ang) * r, math.sin(ang) * r
        if min(abs(px - c) for c in ROAD_LINES[1:3]) < 9 or min(abs(pz - c) for c in ROAD_LINES[1:3]) < 9:
            continue
        out.append(tree("FieldTree_%d" % t, (px, -0.02, pz), rng))
        t += 1
    # Low hills on the horizon: half lost in the haze, they tell the eye how far the fields go.
    for i in range(9):
        ang = 2 * math.pi * i / 9 + rng.uniform(-0.2, 0.2)
        r = rng.uniform(250, 320)
        size = (rng.uniform(110, 170), rng.uniform(28, 48), rng.uniform(60, 90))
        out.append(shape("Hill_%d" % i, "sphere", (math.cos(ang) * r, -4, math.sin(ang) * r), size, mat("hill"),
                         rot=(0, -math.degrees(ang) + 90, 0), shadows=False,
                         collider=comp("MeshCollider", mesh="sphere")))
    return obj("Outskirts", children=out)


# ---------------------------------------------------------------------------------------------
# Named spots on the walkable ground: pavement corners and places on the square. Levels and the
# sandbox send people to them; they carry no component so they cost nothing at run time.

def spots():
    out = []
    n = 0
    corner = BLOCK / 2 - PAVE / 2
    for cx in CENTRES:
        for cz in CENTRES:
            for sx in (-1, 1):
                for sz in (-1, 1):
                    out.append(empty("Spot_%d" % n, pos=(cx + sx * corner, CURB, cz + sz * corner)))
                    n += 1
    for (px, pz) in ((0, -11.5), (0, 11.5), (-11.5, 0), (-6, -6), (6, 6), (-6, 6), (6, -6), (8.0, 0)):
        out.append(empty("Spot_%d" % n, pos=(px, CURB + 0.05, pz)))
        n += 1
    return out


def town():
    rng = Rng(1)
    blocks = []
    vantage_y = None
    for cz in CENTRES:
        for cx in CENTRES:
            brng = Rng(int(1000 + cx * 7 + cz * 13))
            if (cx, cz) == (0, 0):
                blocks.append(square_block(brng))
            elif (cx, cz) == (0, -PITCH):
                node, vantage_y = vantage_block(cx, cz, brng)
                blocks.append(node)
            elif (cx, cz) == (0, PITCH):
                blocks.append(town_hall_block(cx, cz, brng))
            elif (cx, cz) == (PITCH, PITCH):
                blocks.append(park_block(cx, cz, brng))
            else:
                label = "Block_%s%s" % ({-PITCH: "S", 0: "", PITCH: "N"}[cz], {-PITCH: "W", 0: "", PITCH: "E"}[cx])
                blocks.append(buildings_block(label, cx, cz, brng))
    tz1 = TOWER_LOT[3]
    vantage = empty("Vantage", pos=(0, vantage_y, tz1 - VANTAGE_SETBACK))
    children = [
        vantage,
        roads(Rng(2)),
        obj("Blocks", children=blocks),
        obj("Cars", children=parked_cars(Rng(3))),
        obj("Streets", children=street_furniture(Rng(4))),
        backdrop(Rng(5)),
        obj("Spots", children=spots()),
    ]
    return obj("Town", children=children)


# ---------------------------------------------------------------------------------------------
# Characters: one humanoid pattern, dressed differently per prefab. Every limb is a pivot at its
# joint carrying the ragdoll body, the collider and the joint; the drawn part is a child offset
# along the bone, so the poser turns pivots and the drawn parts follow.

def rigidbody(mass):
    # Asleep with gravity on: whoever wakes the ragdoll (the rifle, the bullet) only has to wake it.
    return comp("Rigidbody", mass=mass, startAsleep=True)


def joint(parent_id, axis, low, high, swing1, swing2):
    return comp("CharacterJoint", connectedBody="#" + parent_id, axis=vec(*axis), lowTwistLimit=low,
                highTwistLimit=high, swing1Limit=swing1, swing2Limit=swing2)


def capsule(center, radius, height):
    return comp("CapsuleCollider", center=vec(*center), radius=radius, height=height)


def part(name, mesh, pos, size, material, rot=None):
    return obj(name, pos=pos, rot=rot, scale=size, layer=CHARACTER_LAYER, components=[renderer(mesh, material)])


class Outfit:
    """What a character wears and how it is built. `build` widens the body (1 is the pattern's
    girth), `height` scales the whole character; `shins` dresses the lower legs (shorts and
    skirts show skin there); `garment` adds a "skirt", "coat" or "vest" over the clothes in
    `garment_colour`; `bag` is a "backpack", "shoulder", "handbag", "briefcase" or "shopping"
    bag in `bag_colour`; `hat_colour` colours the hats that are not the pattern's own."""

    def __init__(self, skin, shirt, sleeves, pants, shoes, hair, hair_style="short", hat=None, extras=(),
                 forearms=None, shins=None, build=1.0, height=1.0, garment=None, garment_colour=None, bag=None,
                 bag_colour=None, hat_colour=None):
        self.skin, self.shirt, self.sleeves, self.pants, self.shoes = skin, shirt, sleeves, pants, shoes
        self.hair, self.hair_style, self.hat, self.extras = hair, hair_style, hat, extras
        self.forearms = forearms or skin
        self.shins = shins or pants
        self.build, self.height = build, height
        self.garment, self.garment_colour = garment, garment_colour
        self.bag, self.bag_colour, self.hat_colour = bag, bag_colour, hat_colour

    def girth(self, share=1.0):
        """A width scaled by the build; `share` of the extra girth goes to this part."""
        return 1 + (self.build - 1) * share


def head_parts(o):
    parts = [part("Head_Mesh", "sphere", (0, 0.14, 0.005), (0.23, 0.27, 0.25), mat(o.skin)),
             part("Nose", "box", (0, 0.13, 0.125), (0.04, 0.06, 0.04), mat(o.skin))]
    if o.hair_style in ("short", "bun", "ponytail"):
        parts.append(part("Hair", "sphere", (0, 0.2, -0.015), (0.25, 0.19, 0.26), mat(o.hair)))
    elif o.hair_style == "long":
        parts.append(part("Hair", "sphere", (0, 0.19, -0.03), (0.26, 0.22, 0.27), mat(o.hair)))
        parts.append(part("Hair_Back", "box", (0, 0.07, -0.09), (0.22, 0.24, 0.08), mat(o.hair)))
    if o.hair_style == "bun":
        parts.append(part("Hair_Bun", "sphere", (0, 0.25, -0.11), (0.12, 0.12, 0.12), mat(o.hair)))
    elif o.hair_style == "ponytail":
        parts.append(part("Hair_Tail", "box", (0, 0.1, -0.14), (0.06, 0.2, 0.06), mat(o.hair)))
    if o.hat == "cap":
        parts.append(part("Cap", "sphere", (0, 0.23, -0.005), (0.255, 0.15, 0.265), mat(o.extras[0])))
        parts.append(part("Cap_Brim", "box", (0, 0.235, 0.13), (0.2, 0.02, 0.12), mat(o.extras[0])))
    elif o.hat == "fedora":
        parts.append(part("Hat_Crown", "cylinder", (0, 0.29, 0), (0.22, 0.06, 0.22), mat("cloth_black")))
        parts.append(part("Hat_Brim", "cylinder", (0, 0.24, 0), (0.36, 0.012, 0.36), mat("cloth_black")))
    elif o.hat == "beanie":
        parts.append(part("Beanie", "sphere", (0, 0.225, -0.005), (0.265, 0.2, 0.275), mat(o.hat_colour)))
        parts.append(part("Beanie_Band", "cylinder", (0, 0.19, -0.005), (0.27, 0.025, 0.28), mat(o.hat_colour)))
    elif o.hat == "hardhat":
        parts.append(part("Hardhat", "sphere", (0, 0.245, 0), (0.285, 0.19, 0.3), mat(o.hat_colour)))
        parts.append(part("Hardhat_Brim", "cylinder", (0, 0.225, 0.01), (0.33, 0.012, 0.35), mat(o.hat_colour)))
    elif o.hat == "sunhat":
        parts.append(part("Sunhat_Crown", "cylinder", (0, 0.285, 0), (0.23, 0.055, 0.23), mat(o.hat_colour)))
        parts.append(part("Sunhat_Brim", "cylinder", (0, 0.245, 0), (0.52, 0.01, 0.52), mat(o.hat_colour)))
    elif o.hat == "flatcap":
        parts.append(part("Flatcap", "sphere", (0, 0.255, 0.01), (0.265, 0.11, 0.29), mat(o.hat_colour)))
        parts.append(part("Flatcap_Brim", "box", (0, 0.24, 0.135), (0.2, 0.02, 0.09), mat(o.hat_colour)))
    if "sunglasses" in o.extras:
        parts.append(part("Sunglasses", "box", (0, 0.165, 0.115), (0.2, 0.045, 0.03), mat("sunglasses")))
    return parts


def chest_extras(o, chest_depth):
    """What goes over the shirt: a hi-vis vest, a backpack, a bag's strap."""
    out = []
    g = o.girth()
    if o.garment == "vest":
        out.append(part("Vest", "box", (0, 0.27, 0), (0.385 * g, 0.4, chest_depth + 0.02), mat(o.garment_colour)))
        out.append(part("Vest_Stripe", "box", (0, 0.2, 0), (0.39 * g, 0.04, chest_depth + 0.03), mat("cloth_white")))
    if o.bag == "backpack":
        out.append(part("Backpack", "box", (0, 0.28, -chest_depth / 2 - 0.08), (0.3, 0.38, 0.16), mat(o.bag_colour)))
    elif o.bag == "shoulder":
        out.append(part("Bag_Strap", "box", (0, 0.27, 0), (0.04, 0.62, chest_depth + 0.02), mat(o.bag_colour),
                        rot=(0, 0, 35)))
    return out


def hip_extras(o):
    """Skirts and coat tails hang from the hips; a shoulder bag sits at the right hip."""
    out = []
    if o.garment == "skirt":
        out.append(part("Skirt", "cone", (0, -0.17, 0), (0.5 * o.girth(), 0.6, 0.42 * o.girth()),
                        mat(o.garment_colour)))
    elif o.garment == "coat":
        out.append(part("Coat_Tail", "box", (0, -0.2, 0), (0.37 * o.girth(), 0.55, 0.23 * o.girth()),
                        mat(o.garment_colour)))
    if o.bag == "shoulder":
        out.append(part("Bag", "box", (0.2 * o.girth() + 0.04, 0, 0.02), (0.08, 0.22, 0.26), mat(o.bag_colour)))
    return out


def hand_extras(o, side):
    """A bag carried in a hand hangs below it, so it swings with the arm."""
    carried = {"handbag": ("R", "Handbag", (0, -0.38, 0), (0.1, 0.17, 0.25)),
               "briefcase": ("R", "Briefcase", (0, -0.44, 0), (0.08, 0.28, 0.38)),
               "shopping": ("L", "Shopping_Bag", (0, -0.47, 0), (0.14, 0.34, 0.28))}
    if o.bag not in carried or carried[o.bag][0] != side:
        return []
    _, name, pos, size = carried[o.bag]
    return [part(name, "box", pos, size, mat(o.bag_colour))]


def humanoid(name, outfit, tag, head_tag, target=False, behaviours=(), root_components=None, poser_fields=None,
             box_limbs=False):
    """A 1.8 m character on layer 11 with a sleeping ragdoll of eleven bodies. `root_components`
    replaces the root's usual state machine, kinematic body and agent (the poser always follows
    them, with `poser_fields` on top of its wiring). `box_limbs` gives the limbs and a slimmer
    sensor box colliders instead of capsules: the engine tests boxes against trigger volumes far
    more cheaply, which matters for a crowd walking inside spawner volumes."""
    L = CHARACTER_LAYER
    o = outfit
    g = o.girth()

    def capsule(center, radius, height):
        if box_limbs:
            return box_collider(center=center, size=(2 * radius, height, 2 * radius))
        return comp("CapsuleCollider", center=vec(*center), radius=radius, height=height)

    def pivot(pid, pname, pos, mass, collider, children, joint_comp=None, ptag=None):
        comps = [rigidbody(mass), collider]
        if joint_comp:
            comps.append(joint_comp)
        return obj(pname, pos=pos, tag=ptag or tag, layer=L, components=comps, children=children, oid=pid)

    def arm(side, sx):
        s = side
        w = o.girth(0.5)
        lower = pivot("lowerArm" + s, "LowerArm_" + s, (0, -0.29, 0), 1.5, capsule((0, -0.14, 0), 0.05, 0.3), [
            part("LowerArm_" + s + "_Mesh", "capsule", (0, -0.13, 0), (0.085 * w, 0.13, 0.085 * w), mat(o.forearms)),
            part("Hand_" + s, "sphere", (0, -0.29, 0.01), (0.085, 0.1, 0.07), mat(o.skin)),
        ] + hand_extras(o, s), joint("upperArm" + s, (1, 0, 0), -130, 5, 10, 10))
        return pivot("upperArm" + s, "UpperArm_" + s, (sx * 0.235 * o.girth(0.9), 0.44, 0), 2.0,
                     capsule((0, -0.14, 0), 0.06 * w, 0.32), [
            part("UpperArm_" + s + "_Mesh", "capsule", (0, -0.14, 0), (0.105 * w, 0.155, 0.105 * w), mat(o.sleeves)),
            lower,
        ], joint("chest", (1, 0, 0), -80, 80, 70, 50))

    def leg(side, sx):
        s = side
        w = o.girth(0.6)
        lower = pivot("lowerLeg" + s, "LowerLeg_" + s, (0, -0.43, 0), 4.0, capsule((0, -0.2, 0), 0.065, 0.42), [
            part("LowerLeg_" + s + "_Mesh", "capsule", (0, -0.2, 0), (0.115 * o.girth(0.4), 0.205, 0.115 * o.girth(0.4)),
                 mat(o.shins)),
            part("Foot_" + s, "box", (0, -0.435, 0.045), (0.11, 0.08, 0.25), mat(o.shoes)),
        ], joint("upperLeg" + s, (1, 0, 0), -5, 120, 5, 5))
        return pivot("upperLeg" + s, "UpperLeg_" + s, (sx * 0.1 * o.girth(0.8), -0.05, 0), 6.0,
                     capsule((0, -0.21, 0), 0.08 * w, 0.44), [
            part("UpperLeg_" + s + "_Mesh", "capsule", (0, -0.21, 0), (0.15 * w, 0.22, 0.15 * w), mat(o.pants)),
            lower,
        ], joint("hips", (1, 0, 0), -90, 30, 30, 20))

    head = pivot("head", "Head", (0, 0.52, 0), 4.0, comp("SphereCollider", center=vec(0, 0.14, 0), radius=0.135),
                 head_parts(o), joint("chest", (1, 0, 0), -40, 40, 30, 30), ptag=head_tag)
    chest_depth = 0.21 * g
    chest = pivot("chest", "Chest", (0, 0.08, 0), 14.0 * g,
                  box_collider(center=(0, 0.25, 0), size=(0.38 * g, 0.5, 0.22 * g)), [
        part("Chest_Mesh", "box", (0, 0.25, 0), (0.37 * g, 0.5, chest_depth), mat(o.shirt)),
        part("Neck", "cylinder", (0, 0.52, 0), (0.1, 0.05, 0.1), mat(o.skin)),
        head, arm("L", -1), arm("R", 1),
    ] + chest_extras(o, chest_depth), joint("hips", (1, 0, 0), -30, 30, 20, 20))
    hips = pivot("hips", "Hips", (0, 0.95, 0), 12.0 * g, box_collider(size=(0.34 * g, 0.2, 0.21 * g)), [
        part("Hips_Mesh", "box", (0, 0, 0), (0.34 * g, 0.2, 0.2 * g), mat(o.pants)),
        chest, leg("L", -1), leg("R", 1),
    ] + hip_extras(o))
    # Points and waypoints are trigger volumes; this sensor lets the root's components hear
    # them (callbacks reach the object of the collider's body, the kinematic root). It is a
    # trigger on Ignore Raycast so that aim rays and bullets meet the limbs, never the sensor, and
    # it clears the ground so that standing on a pavement is no trigger entry. Other people's limbs
    # brushing past are no business of the sensor's.
    sensor_shape = (box_collider(center=(0, 1.0, 0), size=(0.4, 1.2, 0.4), trigger=True, exclude=LIMBS) if box_limbs
                    else comp("CapsuleCollider", isTrigger=True, center=vec(0, 1.0, 0), radius=0.3, height=1.2,
                              excludeLayers=LIMBS))
    sensor = obj("Sensor", layer=IGNORE_RAYCAST_LAYER, tag=tag, components=[sensor_shape])
    children = [hips, sensor]
    if target:
        children.append(arrow_marker())
    poser = comp("HumanoidPoser", hips="#hips", spine="#chest", head="#head", leftArm="#upperArmL",
                 rightArm="#upperArmR", leftForearm="#lowerArmL", rightForearm="#lowerArmR", leftLeg="#upperLegL",
                 rightLeg="#upperLegR", leftShin="#lowerLegL", rightShin="#lowerLegR")
    poser["fields"].update(poser_fields or {})
    if root_components is None:
        root_components = [comp("Animator", controller="animators/humanoid.json"),
                           comp("Rigidbody", isKinematic=True, useGravity=False),
                           comp("NavAgent", speed=1.4, acceleration=6, angularSpeed=360, stoppingDistance=0.2,
                                radius=0.3, height=1.8)]
    comps = list(root_components) + [poser]
    comps += list(behaviours)
    scale = (o.height,) * 3 if num(o.height) != 1 else None
    return obj(name, scale=scale, tag=tag, layer=L, components=comps, children=children,
               oid=ROOT_ID if behaviours else None)


# The root's id inside a character prefab, for the behaviours that watch its own Animator.
ROOT_ID = "self"
# How far a death is noticed: about a shop front either way, so the people on the same stretch of
# pavement bolt and the far side of the square keeps walking.
PANIC_RADIUS = 10


def arrow_marker():
    """The target's marker: a fat downward arrow hovering well over the head, unlit so it reads as
    a flat game icon at any light; big enough to pick out from the tower in the wide view and
    still clear of the head in the scope. It bobs gently; no collider, so shots pass through."""
    head = obj("Arrow_Head", rot=(180, 0, 0), scale=(1.0, 0.8, 1.0), layer=CHARACTER_LAYER, oid="arrowHead",
               components=[renderer("cone", mat("marker"), shadows=False)])
    shaft = obj("Arrow_Shaft", pos=(0, 0.75, 0), scale=(0.4, 0.4, 0.4), layer=CHARACTER_LAYER, oid="arrowShaft",
                components=[renderer("cylinder", mat("marker_shaft"), shadows=False)])
    palette = comp("MarkerPalette", Renderers=["#arrowHead/MeshRenderer", "#arrowShaft/MeshRenderer"],
                   SafeMaterials=[mat("marker_safe"), mat("marker_shaft_safe")])
    return obj("Arrow", pos=(0, 2.85, 0), layer=CHARACTER_LAYER, children=[head, shaft],
               components=[comp("Spinner", degreesPerSecond=vec(0, 0, 0), bobHeight=0.15, bobPeriod=1.6), palette])


def character_behaviours(target):
    """What every character of a mission carries on its root: the panic it spreads when it dies;
    a marked target also its ragdoll switch and the arrow that goes with its death."""
    anim = "#" + ROOT_ID
    b = []
    if target:
        b.append(comp("RagDollHandler"))
    b.append(comp("AnimCheck", Anim=anim, Mask=1 << CHARACTER_LAYER, radius=PANIC_RADIUS))
    if target:
        b.append(comp("ArrowOff", Arrow=anim + ">Arrow", Anim=anim))
    return b


OUTFITS = {
    "humanoid_base": (Outfit("skin_light", "cloth_grey", "cloth_grey", "cloth_jeans", "shoes", "hair_dark"),
                      "Untagged", "Untagged", False),
    "pedestrian_a": (Outfit("skin_light", "cloth_blue", "cloth_blue", "cloth_jeans", "shoes", "hair_dark"),
                     "Pedestrian", "Pedestrian", False),
    "pedestrian_b": (Outfit("skin_tan", "cloth_red", "cloth_red", "cloth_khaki", "shoes", "hair_blond",
                            hair_style="long"), "Pedestrian", "Pedestrian", False),
    "pedestrian_c": (Outfit("skin_dark", "cloth_green", "cloth_green", "cloth_black", "cloth_white", "hair_dark",
                            hat="cap", extras=("cloth_yellow",)), "Pedestrian", "Pedestrian", False),
    "target_a": (Outfit("skin_light", "cloth_leather", "cloth_leather", "cloth_black", "shoes", "hair_dark",
                        extras=("sunglasses",)), "Enemy", "Head", True),
    "target_b": (Outfit("skin_tan", "cloth_grey", "cloth_grey", "cloth_grey", "cloth_black", "hair_grey",
                        hat="fedora", extras=("sunglasses",), forearms="cloth_grey"), "Enemy", "Head", True),
}


def character(name):
    outfit, tag, head_tag, target = OUTFITS[name]
    title = "".join(w.capitalize() for w in name.split("_"))
    # The shared pattern stays bare: it is what tests and new characters start from.
    behaviours = character_behaviours(target) if name != "humanoid_base" else []
    return humanoid(title, outfit, tag, head_tag, target, behaviours)


# The mission's wandering passers-by: the pedestrians' looks, walking from the start, with the
# Wanderer that the gameplay handler sends from one wander point of the level to the next. They
# hear the points through the root's sensor, and keep the pedestrians' panic.
WANDERERS = {"wanderer_a": "pedestrian_a", "wanderer_b": "pedestrian_b", "wanderer_c": "pedestrian_c"}


def wanderer(name):
    outfit, tag, head_tag, target = OUTFITS[WANDERERS[name]]
    title = "".join(w.capitalize() for w in name.split("_"))
    behaviours = character_behaviours(target) + [comp("Wanderer", Agent="#" + ROOT_ID)]
    o = humanoid(title, outfit, tag, head_tag, target, behaviours)
    animator = o["components"][0]
    animator["fields"]["initialParameters"] = [{"name": "Walk", "value": 1}]
    return o


# ---------------------------------------------------------------------------------------------
# The townsfolk: the people of the pedestrian networks. Each look differs from the others in
# more than one way a player notices from the tower (build, height, skin, clothes, hat, bag,
# pace). Sunglasses, the fedora and the leather jacket stay the marked targets' own, so a
# target stands out by its look as well as by its arrow.

class Look:
    def __init__(self, name, outfit, speed, run=False, stride=None, arm_swing=None, bob=None, strolls=True):
        self.name, self.outfit, self.speed, self.run = name, outfit, speed, run
        self.stride, self.arm_swing, self.bob, self.strolls = stride, arm_swing, bob, strolls


LOOKS = [
    Look("office", Outfit("skin_light", "cloth_navy", "cloth_navy", "cloth_navy", "shoes", "hair_dark",
                          height=1.03, bag="briefcase", bag_colour="bag_brown"), 1.5, strolls=False),
    Look("student", Outfit("skin_tan", "cloth_purple", "cloth_purple", "cloth_jeans", "cloth_white", "hair_brown",
                           build=0.9, height=0.98, bag="backpack", bag_colour="bag_red"), 1.35),
    Look("tourist", Outfit("skin_pale", "cloth_white", "cloth_white", "cloth_khaki", "cloth_white", "hair_blond",
                           forearms="skin_pale", shins="skin_pale", build=1.12, hat="sunhat", hat_colour="cloth_beige",
                           bag="shoulder", bag_colour="bag_brown"), 1.0),
    Look("grandma", Outfit("skin_light", "cloth_beige", "cloth_beige", "cloth_grey", "shoes", "hair_white",
                           hair_style="bun", build=1.05, height=0.92, garment="coat", garment_colour="cloth_beige",
                           bag="handbag", bag_colour="cloth_maroon"), 0.8, stride=17, arm_swing=10, bob=0.02),
    Look("jogger", Outfit("skin_dark", "cloth_yellow", "cloth_yellow", "cloth_grey", "cloth_white", "hair_dark",
                          hair_style="ponytail", forearms="skin_dark", shins="skin_dark", build=0.88),
         2.9, run=True, strolls=False),
    Look("builder", Outfit("skin_brown", "cloth_grey", "cloth_grey", "cloth_jeans", "shoes", "hair_dark",
                           build=1.25, height=1.06, hat="hardhat", hat_colour="cloth_yellow", garment="vest",
                           garment_colour="cloth_orange"), 1.25, strolls=False),
    Look("shopper", Outfit("skin_olive", "cloth_green", "cloth_green", "skin_olive", "cloth_white", "hair_brown",
                           hair_style="long", height=0.96, garment="skirt", garment_colour="cloth_green",
                           bag="shopping", bag_colour="cloth_white"), 1.2),
    Look("nurse", Outfit("skin_deep", "cloth_teal", "cloth_teal", "cloth_teal", "cloth_white", "hair_dark",
                         hair_style="bun", build=0.95, forearms="skin_deep"), 1.4),
    Look("teen", Outfit("skin_tan", "cloth_red", "cloth_red", "cloth_jeans", "cloth_white", "hair_dark",
                        build=0.9, height=0.94, hat="beanie", hat_colour="cloth_blue", bag="backpack",
                        bag_colour="cloth_grey"), 1.5),
    Look("pensioner", Outfit("skin_light", "cloth_brown", "cloth_brown", "cloth_grey", "shoes", "hair_grey",
                             build=1.1, height=0.97, hat="flatcap", hat_colour="cloth_brown", garment="coat",
                             garment_colour="cloth_brown"), 0.9, stride=19, arm_swing=12, bob=0.025),
    Look("postman", Outfit("skin_dark", "cloth_sky", "cloth_sky", "cloth_navy", "shoes", "hair_dark",
                           hat="cap", extras=("cloth_navy",), bag="shoulder", bag_colour="bag_brown"), 1.55,
         strolls=False),
    Look("artist", Outfit("skin_pale", "cloth_stripes", "cloth_stripes", "cloth_maroon", "shoes", "hair_red",
                          hair_style="long", build=0.95, hat="beanie", hat_colour="cloth_maroon"), 1.1),
    Look("father", Outfit("skin_olive", "cloth_white", "cloth_white", "cloth_khaki", "shoes", "hair_grey",
                          forearms="skin_olive", build=1.22, height=1.04, bag="shopping", bag_colour="bag_red"), 1.15),
    Look("lady", Outfit("skin_brown", "cloth_pink", "cloth_pink", "cloth_jeans", "cloth_white", "hair_dark",
                        hair_style="long", height=0.99, garment="coat", garment_colour="cloth_pink", bag="handbag",
                        bag_colour="cloth_white"), 1.3),
]

# Distance covered by one walk cycle of the humanoid pose at full size: the animator's
# "WalkSpeed" is set so that the feet keep pace with the ground.
STRIDE_PER_CYCLE = 1.6
# Turning rates grow with the pace, so every walker of a network draws the same curve round a
# corner whatever its speed: a passer-by swings about half a metre wide, a stroller turning back
# on its line a little less.
PASSERBY_TURN = 3.0   # per second, for each metre per second of pace
STROLLER_TURN = 4.0


def townsfolk(look, strolls):
    """A network's pedestrian: the humanoid with a `Pedestrian` walker instead of an agent. A
    passer-by follows its ring (`WalkStright`), a stroller picks a random waypoint at each one."""
    o = look.outfit
    cycles = look.speed / (STRIDE_PER_CYCLE * o.height)
    animator = comp("Animator", controller="animators/humanoid.json",
                    initialParameters=[{"name": "WalkSpeed", "value": num(cycles)}])
    roots = [animator, comp("Rigidbody", isKinematic=True, useGravity=False)]
    poser = {}
    for key, value in (("stride", look.stride), ("armSwing", look.arm_swing), ("bob", look.bob)):
        if value is not None:
            poser[key] = value
    walker = comp("Pedestrian", movementType="RUN" if look.run else "WALK", walkSpeed=num(look.speed),
                  runSpeed=num(look.speed if look.run else look.speed * 2.2),
                  rotationSpeed=num((STROLLER_TURN if strolls else PASSERBY_TURN) * look.speed),
                  WalkStright=not strolls)
    behaviours = character_behaviours(False) + [walker]
    title = ("Stroller_" if strolls else "Passerby_") + look.name.capitalize()
    return humanoid(title, o, "Pedestrian", "Pedestrian", False, behaviours, root_components=roots,
                    poser_fields=poser, box_limbs=True)


def passerby_prefabs():
    out = {}
    for look in LOOKS:
        out["passerby_" + look.name] = townsfolk(look, False)
        if look.strolls:
            out["stroller_" + look.name] = townsfolk(look, True)
    return out


PASSERBY = ["passerby_" + l.name for l in LOOKS]
STROLLERS = ["stroller_" + l.name for l in LOOKS if l.strolls]


# ---------------------------------------------------------------------------------------------
# Pedestrian networks: waypoints laid along the pavements, the plaza and the park paths, and
# over the zebra crossings; rings the passers-by follow and lines the strollers wander up and
# down. Every network is a prefab (content/prefabs/pednet_*.json) a level or scene may place;
# content/blocks/town_pedestrians.json places them all.

WAYPOINT_TAG = "Waypoint"
# A waypoint is a trigger a walker's sensor (0.3 m round) enters some 0.7 m before its centre:
# small enough that a walker rounds a corner close to it, big enough that it cannot circle
# round it without getting in.
WAYPOINT_SIZE = (0.8, 2.0, 0.8)
SENSOR_RADIUS = 0.3
Y_PAVE = CURB               # top of a raised pavement
Y_PLAZA = CURB + 0.05       # top of the plaza and the park paths
# A pavement's walking line, 2.1 m in from the curb: clear of the street trees (0.9 m in) where
# walkers turn off a crossing, and of the house fronts (3 m in).
LINE = BLOCK / 2 - 2.1


def block_ring(cx, cz, clockwise=True):
    """Twelve points round a block's pavement: the corners and two on every side."""
    a, m = LINE, 5.5
    pts = [(-a, a), (-m, a), (m, a), (a, a), (a, m), (a, -m), (a, -a), (m, -a), (-m, -a), (-a, -a), (-a, -m), (-a, m)]
    if not clockwise:
        pts = [pts[0]] + pts[:0:-1]
    return [(cx + x, cz + z) for x, z in pts]


def hall_loop():
    """Round the town hall's block and the square, over the zebra between them: north on the
    crossing's west half, south again on its east half."""
    hall, sq = PITCH, 0.0
    lane = 1.2
    return [(-lane, sq + LINE), (-lane, hall - LINE), (-LINE, hall - LINE), (-LINE, hall + LINE),
            (LINE, hall + LINE), (LINE, hall - LINE), (lane, hall - LINE), (lane, sq + LINE),
            (LINE, sq + LINE), (LINE, sq - LINE), (-LINE, sq - LINE), (-LINE, sq + LINE)]


class Network:
    def __init__(self, name, points, y, walk, mode, limit, templates, delay=3.0, spawners=()):
        self.name, self.points, self.y, self.walk, self.mode = name, points, y, walk, mode
        self.limit, self.templates, self.delay, self.spawners = limit, templates, delay, spawners

    @property
    def legs(self):
        """The straight stretches walked: ring neighbours, or every pair for random walks."""
        n = len(self.points)
        if self.walk == "ring":
            return [(self.points[i], self.points[(i + 1) % n]) for i in range(n)]
        return [(self.points[i], self.points[j]) for i in range(n) for j in range(i + 1, n)]


def line(x0, x1, z0, z1, n):
    return [(x0 + (x1 - x0) * i / (n - 1), z0 + (z1 - z0) * i / (n - 1)) for i in range(n)]


# Spawner volumes: (centre x, centre z, size x, size z); 3 m tall from the ground.
SPAWNER_HEIGHT = 3.0

NETWORKS = [
    Network("square_ring", block_ring(0, 0), Y_PAVE, "ring", "AUTO", 12, PASSERBY, delay=1.5),
    Network("hall_loop", hall_loop(), Y_PAVE, "ring", "AUTO", 8, PASSERBY, delay=2.5),
    Network("plaza_south", line(-12, 12, -12.3, -12.3, 6), Y_PLAZA, "random", "SPAWNER", 6, STROLLERS,
            spawners=[(0, -12.3, 27.0, 3.4)]),
    Network("plaza_north", line(-12, 12, 12.3, 12.3, 5), Y_PLAZA, "random", "AUTO", 6, STROLLERS, delay=2.5),
    Network("west_block", block_ring(-PITCH, 0), Y_PAVE, "ring", "SPAWNER", 5, PASSERBY,
            spawners=[(-PITCH + 9.3, 0, 18.6, 36.6)]),
    Network("east_block", block_ring(PITCH, 0, clockwise=False), Y_PAVE, "ring", "SPAWNER", 5, PASSERBY,
            spawners=[(PITCH - 9.3, 0, 18.6, 36.6)]),
    Network("park", line(PITCH - 13, PITCH + 11, PITCH, PITCH, 5), Y_PLAZA, "random", "AUTO", 4, STROLLERS,
            delay=3.5),
]


def yaw_towards(a, b):
    return math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))


def waypoint_object(name, pos, yaw, manager_ref=None, next_ref=None, oid=None):
    fields = {}
    if manager_ref:
        fields["manager"] = manager_ref
    if next_ref:
        fields["nextWaypoint"] = next_ref
    sx, sy, sz = WAYPOINT_SIZE
    return obj(name, pos=pos, rot=(0, yaw, 0), tag=WAYPOINT_TAG, layer=IGNORE_RAYCAST_LAYER, oid=oid, components=[
        box_collider(center=(0, sy / 2, 0), size=(sx, sy, sz), trigger=True),
        comp("Waypoint", **fields)])


def waypoint_prefab():
    """What AddWaypoint copies when a designer lengthens a network."""
    return waypoint_object("Waypoint", None, 0)


def network_prefab(net):
    n = len(net.points)
    waypoints = []
    for i, p in enumerate(net.points):
        nxt = net.points[(i + 1) % n]
        waypoints.append(waypoint_object(str(i), (p[0], net.y, p[1]), yaw_towards(p, nxt),
                                         manager_ref="#mgr/PedestrianSystemManager",
                                         next_ref="#wp%d/Waypoint" % ((i + 1) % n), oid="wp%d" % i))
    manager = comp("PedestrianSystemManager", spawnType=net.mode, timeDelay=net.delay, waypoint="prefab:pedestrian_waypoint",
                   pedestrians=["prefab:" + t for t in net.templates], maxSpawnLimit=net.limit,
                   waypointObjects=["#wp%d" % i for i in range(n)])
    children = [obj("Waypoints", oid="mgr", components=[manager], children=waypoints)]
    for k, (cx, cz, sx, sz) in enumerate(net.spawners):
        children.append(obj("Spawner_%d" % k, pos=(cx, 0, cz), layer=IGNORE_RAYCAST_LAYER, components=[
            box_collider(center=(0, SPAWNER_HEIGHT / 2, 0), size=(sx, SPAWNER_HEIGHT, sz), trigger=True, exclude=LIMBS),
            comp("PedestrianSpawner", pediSystemManager="#mgr/PedestrianSystemManager")]))
    title = "PedNet_" + "".join(w.capitalize() for w in net.name.split("_"))
    return obj(title, children=children)


def town_pedestrians_block():
    objects = [{"prefab": "pednet_" + net.name, "name": "PedNet_" + "".join(w.capitalize() for w in net.name.split("_"))}
               for net in NETWORKS]
    return dump_scene(None, None, [obj("Pedestrians", children=objects)])


# ---- checks: a network that would walk its people into something is not written ----

def quat_euler(x, y, z):
    """Rotation of Euler degrees as the engine composes them: y, then x, then z (a 3x3 matrix)."""
    def axis(ax, deg):
        c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
        if ax == 0:
            return ((1, 0, 0), (0, c, -s), (0, s, c))
        if ax == 1:
            return ((c, 0, s), (0, 1, 0), (-s, 0, c))
        return ((c, -s, 0), (s, c, 0), (0, 0, 1))
    return matmul(matmul(axis(1, y), axis(0, x)), axis(2, z))


def matmul(a, b):
    return tuple(tuple(sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)) for i in range(3))


def apply(m, v):
    return tuple(sum(m[i][k] * v[k] for k in range(3)) for i in range(3))


class Frame:
    """World placement of an object: a linear part (rotation times scale) and a position."""

    def __init__(self, lin=((1, 0, 0), (0, 1, 0), (0, 0, 1)), pos=(0, 0, 0)):
        self.lin, self.pos = lin, pos

    def child(self, o):
        p = o.get("position", [0, 0, 0])
        r = quat_euler(*o.get("rotation", [0, 0, 0]))
        sc = o.get("scale", [1, 1, 1])
        local = tuple(tuple(r[i][j] * sc[j] for j in range(3)) for i in range(3))
        off = apply(self.lin, p)
        return Frame(matmul(self.lin, local), tuple(self.pos[i] + off[i] for i in range(3)))

    def point(self, v):
        w = apply(self.lin, v)
        return tuple(self.pos[i] + w[i] for i in range(3))


def solid_footprints(root, prefabs):
    """Every solid box collider under root (prefab placements expanded) as the xz corners of
    its box and its height range, in world coordinates."""
    out = []

    def walk(o, frame):
        if "prefab" in o:
            walk_body(prefabs[o["prefab"]], frame.child(o))
            return
        walk_body(o, frame.child(o))

    def walk_body(o, f):
        for c in o.get("components", []):
            if c["type"] != "BoxCollider" or c.get("fields", {}).get("isTrigger"):
                continue
            fl = c.get("fields", {})
            cen, size = fl.get("center", [0, 0, 0]), fl.get("size", [1, 1, 1])
            corners = [f.point((cen[0] + sx * size[0] / 2, cen[1] + sy * size[1] / 2, cen[2] + sz * size[2] / 2))
                       for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)]
            out.append((o.get("name", "?"), corners))
        for ch in o.get("children", []):
            walk(ch, f)

    walk_body(root, Frame())
    return out


def seg_seg_dist(p, q, a, b):
    def dot(u, v):
        return u[0] * v[0] + u[1] * v[1]

    def sub(u, v):
        return (u[0] - v[0], u[1] - v[1])

    def cross(u, v):
        return u[0] * v[1] - u[1] * v[0]

    d1, d2, r = sub(q, p), sub(b, a), sub(p, a)
    den = cross(d1, d2)
    if den != 0:
        t = cross(sub(a, p), d2) / den
        u = cross(sub(a, p), d1) / den
        if 0 <= t <= 1 and 0 <= u <= 1:
            return 0.0

    def pt_seg(x, s0, s1):
        d = sub(s1, s0)
        ll = dot(d, d)
        t = 0 if ll == 0 else max(0, min(1, dot(sub(x, s0), d) / ll))
        c = (s0[0] + d[0] * t, s0[1] + d[1] * t)
        return math.hypot(x[0] - c[0], x[1] - c[1])

    return min(pt_seg(p, a, b), pt_seg(q, a, b), pt_seg(a, p, q), pt_seg(b, p, q))


def convex_hull(pts):
    pts = sorted(set(pts))
    if len(pts) <= 2:
        return pts

    def half(seq):
        h = []
        for p in seq:
            while len(h) >= 2 and ((h[-1][0] - h[-2][0]) * (p[1] - h[-2][1]) -
                                   (h[-1][1] - h[-2][1]) * (p[0] - h[-2][0])) <= 0:
                h.pop()
            h.append(p)
        return h
    lo, hi = half(pts), half(reversed(pts))
    return lo[:-1] + hi[:-1]


def inside_convex(p, hull):
    n = len(hull)
    if n < 3:
        return False
    for i in range(n):
        a, b = hull[i], hull[(i + 1) % n]
        if (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]) < 0:
            return False
    return True


# How far a walker's sensor reaches from its middle: the townsfolk's sensor is a box 0.4 m square
# (0.2 m to a face, 0.28 m to a corner at full size) and they stand 0.88 to 1.06 of full size; a
# little more keeps their shoulders, clothes and bags clear.
SENSOR_RANGE = (0.17, 0.3)
WALK_CLEARANCE = SENSOR_RANGE[1] + 0.1
BODY_BAND = (0.4, 1.8)  # heights above its feet a walker's sensor and body fill


def walkable(p):
    """On a block's pavement (or the square, the park) or on a zebra crossing."""
    m = SENSOR_RANGE[1]
    for cx in CENTRES:
        for cz in CENTRES:
            if abs(p[0] - cx) <= BLOCK / 2 - m and abs(p[1] - cz) <= BLOCK / 2 - m:
                return True
    # On a crossing it is enough to walk on its stripes.
    for c in ROAD_LINES[1:3]:
        if abs(p[0]) <= 2 and abs(p[1] - c) <= ROAD / 2 + m:
            return True
        if abs(p[1]) <= 2 and abs(p[0] - c) <= ROAD / 2 + m:
            return True
    return False


class Solids:
    """The solid colliders at a walker's body height, binned on a grid for quick lookups."""
    CELL = 4.0

    def __init__(self, town_obj, prefabs, band):
        self.cells = {}
        for name, corners in solid_footprints(town_obj, prefabs):
            ys = [c[1] for c in corners]
            if max(ys) <= band[0] or min(ys) >= band[1]:
                continue
            hull = convex_hull([(c[0], c[2]) for c in corners])
            xs, zs = [h[0] for h in hull], [h[1] for h in hull]
            if max(xs) - min(xs) > 200 or max(zs) - min(zs) > 200:
                continue  # the ground under everything
            for i in range(int(math.floor((min(xs) - WALK_CLEARANCE) / self.CELL)),
                           int(math.floor((max(xs) + WALK_CLEARANCE) / self.CELL)) + 1):
                for j in range(int(math.floor((min(zs) - WALK_CLEARANCE) / self.CELL)),
                               int(math.floor((max(zs) + WALK_CLEARANCE) / self.CELL)) + 1):
                    self.cells.setdefault((i, j), []).append((name, hull))

    def touching(self, p, radius):
        """The name of a solid within radius of p, or None."""
        for name, hull in self.cells.get((int(math.floor(p[0] / self.CELL)), int(math.floor(p[1] / self.CELL))), ()):
            if inside_convex(p, hull):
                return name
            n = len(hull)
            for k in range(n):
                if point_segment_distance(p, hull[k], hull[(k + 1) % n]) < radius:
                    return name
        return None


def point_segment_distance(x, a, b):
    dx, dz = b[0] - a[0], b[1] - a[1]
    ll = dx * dx + dz * dz
    t = 0 if ll == 0 else max(0.0, min(1.0, ((x[0] - a[0]) * dx + (x[1] - a[1]) * dz) / ll))
    return math.hypot(x[0] - a[0] - dx * t, x[1] - a[1] - dz * t)


def yaw_quat(deg):
    return (math.sin(math.radians(deg) / 2), math.cos(math.radians(deg) / 2))


def walk_path(net, order, sensor, turn_per_speed):
    """Where a walker of the network goes, frame by frame at 60 frames a second, visiting the
    waypoints of `order` (indices) in turn: straight ahead at its pace, turning towards its
    target by interpolation, the next target taken when its sensor touches the current one.
    Pace and turning rate are in proportion, so one pace stands for all. Yields
    (position, index of the waypoint headed for)."""
    dt, speed = 1.0 / 60, 1.0
    k = turn_per_speed * speed * dt
    pts = net.points
    first = order[0]
    pos = pts[first]
    q = yaw_quat(yaw_towards(pts[first], pts[order[1]]))
    half = WAYPOINT_SIZE[0] / 2
    for step, target in enumerate(order[1:]):
        tx, tz = pts[target]
        nxt = order[step + 2] if step + 2 < len(order) else None
        w_yaw = math.radians(yaw_towards(pts[target], pts[nxt]) if nxt is not None else 0)
        for _ in range(60 * 120):
            fy = 2 * math.atan2(q[0], q[1])
            pos = (pos[0] + math.sin(fy) * speed * dt, pos[1] + math.cos(fy) * speed * dt)
            g = yaw_quat(math.degrees(math.atan2(tx - pos[0], tz - pos[1])))
            if q[0] * g[0] + q[1] * g[1] < 0:
                g = (-g[0], -g[1])
            y, w = q[0] + (g[0] - q[0]) * k, q[1] + (g[1] - q[1]) * k
            m = math.hypot(y, w)
            q = (y / m, w / m)
            yield pos, target
            # The waypoint's box turns with its yaw (it faces its ring successor).
            dx, dz = pos[0] - tx, pos[1] - tz
            lx = dx * math.cos(w_yaw) - dz * math.sin(w_yaw)
            lz = dx * math.sin(w_yaw) + dz * math.cos(w_yaw)
            cx, cz = max(-half, min(half, lx)), max(-half, min(half, lz))
            if math.hypot(lx - cx, lz - cz) < sensor:
                break
        else:
            raise SystemExit("pedestrian networks:\n  %s: a walker never reaches waypoint %d" % (net.name, target))


def walk_orders(net):
    """The visits to check: two laps of a ring; on a random walk the first leg round the ring and
    then every waypoint from every other."""
    n = len(net.points)
    if net.walk == "ring":
        return [[i % n for i in range(2 * n + 1)]]
    order = [0, 1 % n]
    for i in range(n):
        for j in range(n):
            if j != i:
                order += [i, j]
    # Drop repeats that would make a walker head for the waypoint it stands in.
    out = [order[0]]
    for x in order[1:]:
        if x != out[-1]:
            out.append(x)
    return [out]


def check_networks(town_obj, prefabs):
    """Raises when a walker of a network would run into a solid or leave the pavements and
    crossings on its way, two waypoints crowd each other, or a spawner volume reaches another
    network's walkers or waypoints."""
    faults = []
    paths = {}
    for net in NETWORKS:
        solids = Solids(town_obj, prefabs, (net.y + BODY_BAND[0], net.y + BODY_BAND[1]))
        for i, a in enumerate(net.points):
            for b in net.points[i + 1:]:
                if math.hypot(a[0] - b[0], a[1] - b[1]) < WAYPOINT_SIZE[0] + 2 * SENSOR_RANGE[1]:
                    faults.append("%s: waypoints at %s and %s crowd each other" % (net.name, a, b))
        turn = STROLLER_TURN if net.walk == "random" else PASSERBY_TURN
        trail = []
        for sensor in SENSOR_RANGE:
            for order in walk_orders(net):
                for frame, (pos, target) in enumerate(walk_path(net, order, sensor, turn)):
                    if frame % 3:
                        continue
                    trail.append(pos)
                    hit = solids.touching(pos, WALK_CLEARANCE)
                    if hit:
                        faults.append("%s: a walker heading for waypoint %d runs into %s at (%.1f, %.1f)" %
                                      (net.name, target, hit, pos[0], pos[1]))
                    elif not walkable(pos):
                        faults.append("%s: a walker heading for waypoint %d leaves the pavements at (%.1f, %.1f)" %
                                      (net.name, target, pos[0], pos[1]))
        paths[net.name] = trail
    for net in NETWORKS:
        for (cx, cz, sx, sz) in net.spawners:
            if not any(abs(x[0] - cx) < sx / 2 and abs(x[1] - cz) < sz / 2 for x in net.points):
                faults.append("%s: a spawner volume holds none of its waypoints" % net.name)
            reach_x, reach_z = sx / 2 + WALK_CLEARANCE, sz / 2 + WALK_CLEARANCE
            for other in NETWORKS:
                if other is net:
                    continue
                if any(abs(x[0] - cx) < reach_x and abs(x[1] - cz) < reach_z for x in other.points):
                    faults.append("%s: its spawner volume holds a waypoint of %s" % (net.name, other.name))
                if any(abs(x[0] - cx) < reach_x and abs(x[1] - cz) < reach_z for x in paths[other.name]):
                    faults.append("%s: its spawner volume reaches the walkers of %s" % (net.name, other.name))
    if faults:
        shown = sorted(set(faults))
        raise SystemExit("pedestrian networks:\n  " + "\n  ".join(shown[:40]))


# ---------------------------------------------------------------------------------------------
# The sniper rifle: parts along +z (muzzle forward), the grip at the origin so a rifle holder
# can put it in front of the view camera.

def rifle():
    steel = {"name": "rifle_steel", "pattern": "Metal", "color": "#3a3e44", "secondColor": "#2a2d31", "roughness": 0.35}
    blued = {"name": "rifle_blued", "pattern": "Metal", "color": "#1f2227", "secondColor": "#15171a", "roughness": 0.3}
    stock = {"name": "rifle_stock", "pattern": "Wood", "color": "#6e4226", "secondColor": "#543018", "scale": 12,
             "roughness": 0.55}
    lens = {"name": "rifle_lens", "color": "#1d3a55", "emission": [0.02, 0.06, 0.1], "roughness": 0.05}
    rubber = {"name": "rifle_rubber", "color": "#18191b", "roughness": 0.9}

    def p(name, mesh, pos, size, material, rot=None, children=None, oid=None):
        o = obj(name, pos=pos, rot=rot, scale=size, components=[renderer(mesh, material)], oid=oid)
        if children:
            o["children"] = children
        return o

    cyl_z = (90, 0, 0)  # cylinders stand along y; turned to lie along the barrel
    parts = [
        p("Stock", "box", (0, -0.035, -0.27), (0.045, 0.11, 0.36), stock, oid="stock"),
        p("Stock_Comb", "box", (0, 0.03, -0.3), (0.04, 0.04, 0.26), stock),
        p("Butt_Pad", "box", (0, -0.04, -0.455), (0.048, 0.13, 0.025), rubber),
        p("Grip", "box", (0, -0.075, -0.05), (0.035, 0.11, 0.05), stock, rot=(-20, 0, 0)),
        p("Forend", "box", (0, -0.025, 0.25), (0.05, 0.06, 0.34), stock),
        p("Receiver", "box", (0, 0.0, 0.06), (0.045, 0.05, 0.24), steel, oid="receiver"),
        p("Barrel", "cylinder", (0, 0.005, 0.55), (0.022, 0.34, 0.022), blued, rot=cyl_z),
        p("Muzzle", "cylinder", (0, 0.005, 0.9), (0.032, 0.04, 0.032), blued, rot=cyl_z),
        p("Trigger_Guard", "box", (0, -0.045, 0.02), (0.012, 0.02, 0.07), steel),
        p("Trigger", "box", (0, -0.04, 0.025), (0.006, 0.03, 0.008), steel),
        p("Mount_Front", "box", (0, 0.035, 0.13), (0.03, 0.025, 0.025), steel),
        p("Mount_Rear", "box", (0, 0.035, -0.01), (0.03, 0.025, 0.025), steel),
        p("Scope", "cylinder", (0, 0.065, 0.06), (0.036, 0.15, 0.036), blued, rot=cyl_z, oid="scope"),
        p("Scope_Bell", "cylinder", (0, 0.065, 0.235), (0.052, 0.035, 0.052), blued, rot=cyl_z),
        p("Scope_Eyepiece", "cylinder", (0, 0.065, -0.11), (0.044, 0.03, 0.044), blued, rot=cyl_z),
        p("Lens_Front", "cylinder", (0, 0.065, 0.271), (0.046, 0.002, 0.046), lens, rot=cyl_z),
        p("Lens_Rear", "cylinder", (0, 0.065, -0.141), (0.038, 0.002, 0.038), lens, rot=cyl_z),
        p("Turret", "cylinder", (0, 0.095, 0.06), (0.022, 0.012, 0.022), blued),
        obj("Bolt", pos=(0.0, 0.01, -0.02), oid="bolt", children=[
            p("Bolt_Body", "cylinder", (0, 0, 0.02), (0.018, 0.05, 0.018), steel, rot=cyl_z),
            p("Bolt_Handle", "cylinder", (0.035, 0, 0), (0.01, 0.03, 0.01), steel, rot=(0, 0, 90)),
            p("Bolt_Knob", "sphere", (0.068, 0, 0), (0.022, 0.022, 0.022), blued),
        ]),
        obj("Magazine", pos=(0, -0.05, 0.09), oid="magazine", children=[
            p("Magazine_Body", "box", (0, -0.02, 0), (0.034, 0.06, 0.085), blued),
            p("Magazine_Floor", "box", (0, -0.053, 0), (0.038, 0.008, 0.09), steel),
        ]),
        obj("SpawnPoint", pos=(0, 0.005, 0.95)),
    ]
    # The poser kicks the model child, so whatever sways the rifle's root does not fight it.
    model = obj("Model", components=[comp("RiflePoser", bolt="#bolt", magazine="#magazine")], children=parts)
    return obj("RifleSniper", components=[comp("Animator", controller="animators/rifle.json")], children=[model])


# ---------------------------------------------------------------------------------------------
# Output: one object per line, children indented below their parent, so a diff shows which
# object changed.

def compact(x):
    return json.dumps(x, separators=(", ", ": "), ensure_ascii=False)


def dump_object(o, indent):
    pad = " " * indent
    if "children" not in o:
        return pad + compact(o)
    head = {k: v for k, v in o.items() if k != "children"}
    text = compact(head)
    text = text[:-1] + (", " if head else "") + '"children": [\n'
    kids = ",\n".join(dump_object(c, indent + 2) for c in o["children"])
    return pad + text + kids + "\n" + pad + "]}"


def dump_prefab(o):
    return dump_object(o, 0) + "\n"


def dump_scene(name, settings, objects, include=None):
    lines = ["{"]
    if name is not None:
        lines.append('"name": %s,' % compact(name))
    if include is not None:
        lines.append('"include": %s,' % compact(include))
    if settings:
        members = ",\n".join("  %s: %s" % (compact(k), compact(v)) for k, v in settings.items())
        lines.append('"settings": {\n' + members + "\n},")
    lines.append('"objects": [')
    lines.append(",\n".join(dump_object(o, 2) for o in objects))
    lines.append("]")
    lines.append("}")
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------------------------
# The sandbox scene: the town, a sun, a few people walking about and a camera on the tower.

SANDBOX_PEOPLE = [
    ("pedestrian_a", (-4.0, -14.5)), ("pedestrian_b", (5.0, -15.5)), ("pedestrian_c", (-15.5, -5.0)),
    ("pedestrian_a", (15.5, 3.0)), ("pedestrian_b", (-3.0, 15.5)), ("pedestrian_c", (12.0, -12.0)),
    ("target_a", (-9.0, -3.5)), ("target_b", (6.5, 9.5)), ("pedestrian_a", (-12.0, 12.0)),
    ("pedestrian_b", (2.0, -6.0)),
]

RENDER_SETTINGS = {
    "skyTop": "#3f7fc8", "skyHorizon": "#c8dae9", "skyGround": "#8a8c84",
    "ambientSky": "#8ea4c0", "ambientGround": "#6a5f50", "ambientIntensity": 0.6,
    "fog": True, "fogColor": "#c8dae9", "fogStart": 70, "fogDensity": 0.006,
    "shadows": True, "shadowDistance": 140, "shadowMapSize": 2048,
}

NAV_SETTINGS = {"agentRadius": 0.3, "agentHeight": 1.8, "agentMaxClimb": 0.4, "agentMaxSlope": 45,
                "cellSize": 0.2, "cellHeight": 0.05, "tileSize": 64}

SUN_EULER = (46, 38, 0)  # from the south-west: fronts facing the tower lit, shadows across the streets
EYE_HEIGHT = 1.6


# The town by day: its sun, sky, fog and navmesh settings, shared by every scene set in it
# through "include": "town_daylight".
def town_daylight_block():
    objects = [
        obj("Sun", rot=SUN_EULER, components=[comp("Light", intensity=1.4, shadows=True, shadowStrength=0.95)]),
        {"prefab": "town", "id": "town", "name": "Town"},
    ]
    settings = {"navigation": NAV_SETTINGS, "physics": {"gravity": [0, -9.81, 0]}, "render": RENDER_SETTINGS}
    return dump_scene(None, settings, objects)


def sandbox_scene():
    vantage = (0, TOWER_FLOORS * FLOOR + 0.4 + CURB, TOWER_LOT[3] - VANTAGE_SETBACK)
    objects = [
        obj("SandboxCamera", pos=(vantage[0], vantage[1] + EYE_HEIGHT, vantage[2]), rot=(18, 0, 0), tag="MainCamera",
            components=[comp("Camera", fieldOfView=50, nearClipPlane=0.2, farClipPlane=700),
                        comp("SandboxCamera", autoOrbit=True, orbitSpeed=5)]),
    ]
    people = []
    for i, (prefab, (x, z)) in enumerate(SANDBOX_PEOPLE):
        o = {"prefab": prefab, "name": "Walker_%d" % i, "position": vec(x, CURB + 0.05, z),
             "rotation": vec(0, (i * 137) % 360, 0),
             "components": [comp("SandboxWalker", pointsRoot="#town>Spots")]}
        people.append(o)
    objects.append(obj("People", children=people))
    return dump_scene("Sandbox", None, objects, include=["town_daylight", "town_pedestrians"])


def outputs():
    files = material_files()
    prefabs = os.path.join(CONTENT, "prefabs")
    props = {name: fn() for name, fn in PROPS.items()}
    for name, o in props.items():
        files[os.path.join(prefabs, name + ".json")] = dump_prefab(o)
    stage = town()
    check_networks(stage, props)
    files[os.path.join(prefabs, "town.json")] = dump_prefab(stage)
    for name, o in passerby_prefabs().items():
        files[os.path.join(prefabs, name + ".json")] = dump_prefab(o)
    files[os.path.join(prefabs, "pedestrian_waypoint.json")] = dump_prefab(waypoint_prefab())
    for net in NETWORKS:
        files[os.path.join(prefabs, "pednet_" + net.name + ".json")] = dump_prefab(network_prefab(net))
    files[os.path.join(CONTENT, "blocks", "town_pedestrians.json")] = town_pedestrians_block()
    for name in OUTFITS:
        files[os.path.join(prefabs, name + ".json")] = dump_prefab(character(name))
    for name in WANDERERS:
        files[os.path.join(prefabs, name + ".json")] = dump_prefab(wanderer(name))
    files[os.path.join(prefabs, "rifle_sniper.json")] = dump_prefab(rifle())
    files[os.path.join(CONTENT, "blocks", "town_daylight.json")] = town_daylight_block()
    files[os.path.join(CONTENT, "scenes", "Sandbox.json")] = sandbox_scene()
    return files


def write_files(files, argv, script):
    """Writes the files whose text changed; with --check only lists them and returns 1 if any."""
    return 1 if write_or_check(files, script, "--check" in argv, announce=True) else 0


def main(argv):
    return write_files(outputs(), argv, "gen_town.py")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
