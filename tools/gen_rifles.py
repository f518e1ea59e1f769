#!/usr/bin/env python3
"""Writes the six mission rifles and the player rigs that carry them as content JSON.

    python3 tools/gen_rifles.py           # (re)write every generated file
    python3 tools/gen_rifles.py --check   # exit 1 when a generated file is out of date

One entry of RIFLES per rifle index (the gun shop's order). From it come:

- content/meshes/rifle_<key>_<part>.json: the model's pieces, each a single mesh so that one
  renderer (and one skin) covers the whole furniture of the rifle;
- content/prefabs/rifle_<key>.json: the model (Animator, Model with RiflePoser, the bolt and
  magazine that the poser moves, and the Muzzle, BulletSpawn and ShellSpawn points);
- content/prefabs/rig_<n>.json: the complete player rig for rifle n (camera rig, touch input,
  rifle holder, aim ray, rifle view camera and the rifle with its GunMecanim);
- content/prefabs/player_rig.json: the bare camera rig the others grow from.

tools/gen_gameplay.py reads RIFLES to wire the rigs into the mission scene. Units are metres;
a model points along +z with the grip near the origin and the scope's axis above it.
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_town import comp, dump_prefab, num, obj, write_files  # noqa: E402  (one writer for every generated file)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTENT = os.path.join(ROOT, "content")

# The rifle is drawn only by the rig's rifle-view camera; the world camera leaves this layer out.
RIFLE_LAYER = 8
IGNORE_RAYCAST_LAYER = 2
WORLD_MASK = -1 & ~(1 << RIFLE_LAYER)
# The rig stands on the tower roof at the town's Vantage.
VANTAGE = (0, 27.55, -29.6)

# Templates the rifle fires (built with the bullet): the bullet-time bullet, one per bullet skin
# in GameManager.BulletTextureNo order, the plain bullet, the case and the flash.
BULLET_SKINS = ["brass", "silver", "copper", "black", "camo", "tracer"]

# The pieces of a model, one renderer and one material each; "furniture" wears the skin.
PIECE_ORDER = ("furniture", "metal", "blued", "lens", "rubber")


# ---------------------------------------------------------------------------------------------
# Meshes: boxes and tubes merged into one triangle list, faces turned outward the way the
# engine's primitives are (the face normal of a, b, c is cross(b - a, c - a)).

def rot_matrix(euler):
    """Euler degrees applied z, then x, then y, as object rotations are."""
    x, y, z = (math.radians(a) for a in euler)
    cx, sx, cy, sy, cz, sz = math.cos(x), math.sin(x), math.cos(y), math.sin(y), math.cos(z), math.sin(z)
    rz = [[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]]
    rx = [[1, 0, 0], [0, cx, -sx], [0, sx, cx]]
    ry = [[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]]
    return mul(ry, mul(rx, rz))


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def apply(m, v):
    return [sum(m[i][k] * v[k] for k in range(3)) for i in range(3)]


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def add(a, b):
    return [a[i] + b[i] for i in range(3)]


def scale(a, s):
    return [x * s for x in a]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def normalized(a):
    n = math.sqrt(dot(a, a))
    return [x / n for x in a] if n > 0 else [0, 0, 0]


class MeshBuilder:
    SEGMENTS = 14

    def __init__(self, name):
        self.name = name
        self.v, self.n, self.idx = [], [], []

    def vertex(self, p, n):
        self.v.append(p)
        self.n.append(normalized(n))
        return len(self.v) - 1

    def tri(self, a, b, c):
        face = cross(sub(self.v[b], self.v[a]), sub(self.v[c], self.v[a]))
        if dot(face, add(add(self.n[a], self.n[b]), self.n[c])) < 0:
            b, c = c, b
        self.idx += [a, b, c]

    def quad(self, a, b, c, d):
        self.tri(a, b, c)
        self.tri(a, c, d)

    def box(self, center, size, rot=(0, 0, 0)):
        m = rot_matrix(rot)
        h = [s / 2 for s in size]
        for axis in range(3):
            for sign in (-1, 1):
                u, w = [(axis + 1) % 3, (axis + 2) % 3]
                normal = [0, 0, 0]
                normal[axis] = sign
                corners = []
                for cu, cw in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                    p = [0, 0, 0]
                    p[axis] = sign * h[axis]
                    p[u] = cu * h[u]
                    p[w] = cw * h[w]
                    corners.append(self.vertex(add(center, apply(m, p)), apply(m, normal)))
                self.quad(*corners)

    def tube(self, p0, p1, r0, r1=None, caps=True, segments=None):
        """A round bar from p0 to p1, radius r0 at p0 and r1 at p1 (a cone frustum when they differ)."""
        r1 = r0 if r1 is None else r1
        seg = segments or self.SEGMENTS
        axis = sub(p1, p0)
        length = math.sqrt(dot(axis, axis))
        a = normalized(axis)
        helper = [0, 1, 0] if abs(a[1]) < 0.9 else [1, 0, 0]
        e1 = normalized(cross(helper, a))
        e2 = cross(a, e1)
        slope = (r0 - r1) / length
        ring0, ring1 = [], []
        for s in range(seg):
            t = 2 * math.pi * s / seg
            radial = add(scale(e1, math.cos(t)), scale(e2, math.sin(t)))
            normal = add(radial, scale(a, slope))
            ring0.append(self.vertex(add(p0, scale(radial, r0)), normal))
            ring1.append(self.vertex(add(p1, scale(radial, r1)), normal))
        for s in range(seg):
            t = (s + 1) % seg
            self.quad(ring0[s], ring0[t], ring1[t], ring1[s])
        if caps:
            for centre, r, sign in ((p0, r0, -1), (p1, r1, 1)):
                if r <= 0:
                    continue
                n = scale(a, sign)
                c = self.vertex(centre, n)
                rim = []
                for s in range(seg):
                    t = 2 * math.pi * s / seg
                    radial = add(scale(e1, math.cos(t)), scale(e2, math.sin(t)))
                    rim.append(self.vertex(add(centre, scale(radial, r)), n))
                for s in range(seg):
                    self.tri(c, rim[s], rim[(s + 1) % seg])

    def ball(self, center, radius, rings=6, segments=10):
        verts = []
        for i in range(rings + 1):
            phi = math.pi * i / rings
            row = []
            for s in range(segments):
                t = 2 * math.pi * s / segments
                n = [math.sin(phi) * math.cos(t), math.cos(phi), math.sin(phi) * math.sin(t)]
                row.append(self.vertex(add(center, scale(n, radius)), n))
            verts.append(row)
        for i in range(rings):
            for s in range(segments):
                t = (s + 1) % segments
                a, b, c, d = verts[i][s], verts[i][t], verts[i + 1][t], verts[i + 1][s]
                if i > 0:
                    self.tri(a, b, c)
                if i < rings - 1:
                    self.tri(a, c, d)

    def data(self):
        return {"name": self.name,
                "vertices": [num4(x) for p in self.v for x in p],
                "normals": [num3(x) for p in self.n for x in p],
                "indices": self.idx}


def num4(x):
    v = round(float(x), 4)
    return 0 if v == 0 else (int(v) if v == int(v) else v)


def num3(x):
    v = round(float(x), 3)
    return 0 if v == 0 else (int(v) if v == int(v) else v)


def dump_mesh(m):
    d = m.data()
    return ('{"name": %s,\n "vertices": %s,\n "normals": %s,\n "indices": %s}\n'
            % (json.dumps(d["name"]), json.dumps(d["vertices"], separators=(",", ":")),
               json.dumps(d["normals"], separators=(",", ":")), json.dumps(d["indices"], separators=(",", ":"))))


# ---------------------------------------------------------------------------------------------
# The six models. Each part is (kind, ...) drawn into a named piece; pieces become one renderer
# each with one material. "furniture" is the piece that wears the skin.

def Z(z0, z1, y=0.0, x=0.0):
    """Two points along the barrel axis."""
    return [x, y, z0], [x, y, z1]


class Model:
    """The pieces of one rifle model being built, each a mesh named rifle_<key>_<piece>."""

    def __init__(self, key):
        for piece in PIECE_ORDER + ("bolt", "magazine"):
            setattr(self, piece, MeshBuilder("rifle_%s_%s" % (key, piece)))

    def builders(self):
        return tuple(getattr(self, p) for p in PIECE_ORDER)

    def done(self, bolt_at, magazine_at, muzzle, axis):
        """bolt_at and magazine_at: where the poser's two moving parts sit; muzzle: the barrel's
        end along z; axis: the barrel's height."""
        return {"pieces": {p: getattr(self, p) for p in PIECE_ORDER}, "bolt": (self.bolt, bolt_at),
                "magazine": (self.magazine, magazine_at), "muzzle": muzzle, "axis": axis}


def scope(r, y, z0, z1, tube, bell_r, bell_len, eye_r, eye_len, turret_r, turret_h, shade=0.0, body=None):
    """A rifle scope on the axis at height y, main tube from z0 to z1, drawn into `body` (the
    blued piece unless given), with its two lenses; a shade lengthens the objective bell."""
    b = body or r.blued
    b.tube(*Z(z0, z1, y), tube)
    cone_end = z1 + bell_len * 0.45
    b.tube(*Z(z1, cone_end, y), tube, bell_r, caps=False)
    b.tube(*Z(cone_end, z1 + bell_len + shade, y), bell_r)
    b.tube(*Z(z0 - eye_len * 0.35, z0, y), eye_r * 0.85, tube, caps=False)
    b.tube(*Z(z0 - eye_len, z0 - eye_len * 0.35, y), eye_r)
    mid = (z0 + z1) / 2 - 0.01
    b.tube([0, y, mid], [0, y + tube + turret_h, mid], turret_r)
    b.tube([0, y, mid], [tube + turret_h, y, mid], turret_r * 0.9)
    front, rear = z1 + bell_len, z0 - eye_len
    r.lens.tube(*Z(front - 0.001, front + 0.002, y), bell_r * 0.9)
    r.lens.tube(*Z(rear - 0.002, rear + 0.001, y), eye_r * 0.84)


def rings(b, y_axis, y_base, zs, r, width=0.018):
    for z in zs:
        b.box([0, (y_axis + y_base) / 2, z], [r * 2.3, y_axis - y_base + r * 0.6, width])


def rail(b, y, z0, z1, width=0.022):
    b.box([0, y, (z0 + z1) / 2], [width, 0.008, z1 - z0])
    z = z0 + 0.012
    while z < z1 - 0.008:
        b.box([0, y + 0.006, z], [width + 0.002, 0.005, 0.008])
        z += 0.024


def bolt_handle(b, length=0.05, knob=0.012, body=0.06, down=0.0):
    """The bolt at its own origin: body along z, handle out to the right, a knob at its end."""
    b.tube(*Z(-body / 2, body / 2), 0.009)
    b.tube([0.0, 0, -0.01], [length, -down, -0.01], 0.0045)
    b.ball([length + knob * 0.5, -down, -0.01], knob)


def classic():
    r = Model("classic")
    f, m, bl, ln, rb = r.builders()
    # Walnut stock with a raised comb, a slim wrist into the pistol grip and a long forend.
    f.box([0, -0.048, -0.3], [0.046, 0.118, 0.3], rot=(-3, 0, 0))
    f.box([0, 0.016, -0.29], [0.04, 0.036, 0.24])
    f.box([0, -0.03, -0.13], [0.042, 0.07, 0.12], rot=(-10, 0, 0))
    f.box([0, -0.07, -0.045], [0.036, 0.1, 0.048], rot=(22, 0, 0))
    f.box([0, -0.026, 0.22], [0.05, 0.056, 0.4])
    f.box([0, -0.026, 0.43], [0.042, 0.046, 0.03])
    rb.box([0, -0.052, -0.458], [0.05, 0.126, 0.018], rot=(-3, 0, 0))
    # Action, trigger and the tapering barrel.
    m.box([0, 0.002, 0.06], [0.044, 0.05, 0.24])
    m.tube(*Z(-0.07, -0.06, 0.006), 0.018)
    m.box([0, -0.045, 0.02], [0.012, 0.018, 0.075])
    m.box([0, -0.04, 0.026], [0.006, 0.03, 0.008], rot=(12, 0, 0))
    bl.tube(*Z(0.18, 0.9, 0.006), 0.0125, 0.0095)
    bl.tube(*Z(0.9, 0.93, 0.006), 0.0115)
    rings(m, 0.078, 0.03, (-0.02, 0.14), 0.016)
    scope(r, 0.078, -0.08, 0.2, 0.016, 0.026, 0.08, 0.02, 0.06, 0.011, 0.022)
    bolt, mag = r.bolt, r.magazine
    bolt_handle(bolt, length=0.052, knob=0.02, down=0.012)
    mag.box([0, -0.012, 0], [0.034, 0.026, 0.08])
    mag.box([0, -0.028, 0], [0.038, 0.006, 0.088])
    return r.done((0.0, 0.012, -0.02), (0, -0.05, 0.09), 0.935, 0.006)


def tactical():
    r = Model("tactical")
    f, m, bl, ln, rb = r.builders()
    # Polymer furniture: skeleton stock on a buffer tube, cheek riser, pistol grip, long handguard.
    f.box([0, 0.012, -0.27], [0.03, 0.026, 0.24])
    f.box([0, -0.072, -0.3], [0.03, 0.022, 0.2], rot=(-9, 0, 0))
    f.box([0, -0.03, -0.4], [0.036, 0.12, 0.03])
    f.box([0, 0.036, -0.3], [0.034, 0.02, 0.14])
    f.box([0, -0.068, -0.03], [0.032, 0.1, 0.046], rot=(18, 0, 0))
    f.box([0, 0.002, 0.3], [0.056, 0.058, 0.36])
    f.box([0, -0.04, 0.36], [0.03, 0.024, 0.14])
    rb.box([0, -0.03, -0.42], [0.04, 0.13, 0.014])
    # Receiver with a rail along its top, buffer tube, short barrel under a long suppressor.
    m.box([0, 0.005, 0.05], [0.05, 0.06, 0.2])
    m.tube(*Z(-0.34, -0.05, 0.004), 0.015)
    rail(m, 0.04, -0.05, 0.47)
    m.box([0, -0.044, 0.0], [0.012, 0.016, 0.07])
    m.box([0, -0.036, 0.004], [0.006, 0.028, 0.008], rot=(12, 0, 0))
    bl.tube(*Z(0.48, 0.6, 0.004), 0.0105)
    bl.tube(*Z(0.58, 0.83, 0.004), 0.021)
    bl.tube(*Z(0.83, 0.84, 0.004), 0.017)
    rings(m, 0.088, 0.044, (-0.0, 0.14), 0.015)
    scope(r, 0.088, -0.06, 0.18, 0.015, 0.022, 0.06, 0.019, 0.05, 0.01, 0.018)
    bolt, mag = r.bolt, r.magazine
    # The charging handle behind the rail.
    bolt.box([0, 0, 0], [0.036, 0.01, 0.02])
    bolt.box([0.022, 0, 0.004], [0.01, 0.014, 0.016])
    mag.box([0, -0.045, 0.004], [0.03, 0.1, 0.07], rot=(-8, 0, 0))
    mag.box([0, -0.094, 0.011], [0.034, 0.01, 0.074], rot=(-8, 0, 0))
    return r.done((0.0, 0.03, -0.06), (0, -0.03, 0.09), 0.845, 0.004)


def heavy():
    r = Model("heavy")
    f, m, bl, ln, rb = r.builders()
    # A big chassis: thick stock with cheek rest, pistol grip, barrel shroud.
    f.box([0, -0.032, -0.3], [0.056, 0.132, 0.27])
    f.box([0, 0.045, -0.28], [0.046, 0.03, 0.17])
    f.box([0, -0.085, -0.035], [0.036, 0.11, 0.05], rot=(15, 0, 0))
    f.box([0, -0.008, 0.34], [0.066, 0.072, 0.32])
    rb.box([0, -0.032, -0.445], [0.06, 0.14, 0.022])
    # Long receiver, heavy barrel with a muzzle brake, deployed bipod.
    m.box([0, 0.004, 0.04], [0.062, 0.076, 0.36])
    rail(m, 0.046, -0.1, 0.48, width=0.026)
    m.box([0, -0.05, 0.0], [0.014, 0.02, 0.08])
    bl.tube(*Z(0.48, 1.05, 0.006), 0.018, 0.016)
    m.box([0, 0.006, 1.095], [0.056, 0.042, 0.09])
    for z in (1.07, 1.095, 1.12):
        for sx in (-1, 1):
            bl.box([sx * 0.0285, 0.006, z], [0.002, 0.03, 0.014])
    m.box([0, -0.05, 0.47], [0.03, 0.024, 0.04])
    for sx in (-1, 1):
        m.tube([sx * 0.012, -0.055, 0.47], [sx * 0.085, -0.29, 0.55], 0.0065)
        rb.box([sx * 0.087, -0.295, 0.552], [0.03, 0.014, 0.03])
    rings(m, 0.105, 0.05, (-0.04, 0.13), 0.02, width=0.024)
    scope(r, 0.105, -0.1, 0.2, 0.02, 0.032, 0.09, 0.024, 0.07, 0.013, 0.026)
    bolt, mag = r.bolt, r.magazine
    bolt_handle(bolt, length=0.07, knob=0.026, body=0.08, down=0.018)
    mag.box([0, -0.05, 0], [0.046, 0.11, 0.11])
    mag.box([0, -0.108, 0], [0.05, 0.01, 0.116])
    return r.done((0.0, 0.016, -0.08), (0, -0.04, 0.14), 1.14, 0.006)


def carbine():
    r = Model("carbine")
    f, m, bl, ln, rb = r.builders()
    # Short: collapsible stock slab, pistol grip, short handguard with a vertical grip.
    f.box([0, -0.022, -0.25], [0.04, 0.09, 0.15])
    f.box([0, 0.024, -0.24], [0.03, 0.02, 0.12])
    f.box([0, -0.066, -0.03], [0.032, 0.096, 0.044], rot=(18, 0, 0))
    f.box([0, 0.004, 0.2], [0.052, 0.056, 0.22])
    f.box([0, -0.07, 0.23], [0.026, 0.085, 0.03], rot=(-8, 0, 0))
    rb.box([0, -0.022, -0.332], [0.042, 0.1, 0.014])
    m.box([0, 0.008, 0.03], [0.048, 0.058, 0.18])
    m.tube(*Z(-0.3, -0.05, 0.006), 0.014)
    rail(m, 0.042, -0.05, 0.3)
    m.box([0, -0.043, -0.005], [0.012, 0.016, 0.065])
    bl.tube(*Z(0.3, 0.48, 0.006), 0.009)
    bl.tube(*Z(0.48, 0.535, 0.006), 0.012)
    for z in (0.495, 0.515):
        for sx in (-1, 1):
            ln.box([sx * 0.0115, 0.006, z], [0.002, 0.006, 0.012])
    rings(m, 0.082, 0.046, (0.0, 0.1), 0.014)
    scope(r, 0.082, -0.02, 0.1, 0.014, 0.019, 0.045, 0.017, 0.04, 0.009, 0.014)
    bolt, mag = r.bolt, r.magazine
    bolt.box([0, 0, 0], [0.034, 0.01, 0.018])
    bolt.box([0.02, 0, 0.004], [0.01, 0.014, 0.014])
    mag.box([0, -0.04, 0.0], [0.028, 0.08, 0.062], rot=(-6, 0, 0))
    mag.box([0, -0.1, 0.018], [0.028, 0.07, 0.062], rot=(-18, 0, 0))
    return r.done((0.0, 0.032, -0.05), (0, -0.025, 0.07), 0.54, 0.006)


def desert():
    r = Model("desert")
    f, m, bl, ln, rb = r.builders()
    # Thumbhole stock: upper and lower bars joined at the butt, a post in front of the hole.
    f.box([0, 0.004, -0.26], [0.046, 0.05, 0.28])
    f.box([0, -0.088, -0.3], [0.046, 0.045, 0.22], rot=(-6, 0, 0))
    f.box([0, -0.04, -0.405], [0.048, 0.14, 0.07])
    f.box([0, -0.062, -0.07], [0.04, 0.11, 0.05], rot=(20, 0, 0))
    f.box([0, 0.042, -0.27], [0.036, 0.022, 0.18])
    f.box([0, -0.03, 0.25], [0.052, 0.06, 0.44])
    rb.box([0, -0.04, -0.448], [0.05, 0.146, 0.018])
    m.box([0, 0.002, 0.06], [0.044, 0.05, 0.24])
    m.box([0, -0.047, 0.0], [0.012, 0.018, 0.07])
    bl.tube(*Z(0.18, 0.9, 0.006), 0.0125, 0.0105)
    m.tube(*Z(0.9, 0.95, 0.006), 0.015)
    for z in (0.915, 0.935):
        bl.box([0, 0.0215, z], [0.01, 0.002, 0.01])
    rings(m, 0.08, 0.03, (-0.02, 0.14), 0.017)
    scope(r, 0.08, -0.08, 0.19, 0.017, 0.027, 0.08, 0.021, 0.06, 0.011, 0.022, shade=0.06, body=m)
    bolt, mag = r.bolt, r.magazine
    bolt_handle(bolt, length=0.05, knob=0.018, down=0.01)
    mag.box([0, -0.03, 0], [0.034, 0.07, 0.08])
    mag.box([0, -0.066, 0], [0.038, 0.008, 0.086])
    return r.done((0.0, 0.012, -0.02), (0, -0.04, 0.09), 0.955, 0.006)


def precision():
    r = Model("precision")
    f, m, bl, ln, rb = r.builders()
    # Adjustable chassis: stock with a raised cheek piece, grip, long flat forend.
    f.box([0, -0.04, -0.31], [0.046, 0.11, 0.24])
    f.box([0, 0.036, -0.3], [0.036, 0.028, 0.2])
    f.box([0, -0.075, -0.04], [0.034, 0.1, 0.046], rot=(12, 0, 0))
    f.box([0, -0.012, 0.34], [0.058, 0.064, 0.44])
    rb.box([0, -0.045, -0.44], [0.05, 0.13, 0.02])
    m.box([0, -0.118, -0.34], [0.012, 0.04, 0.012])
    m.box([0, 0.002, 0.06], [0.046, 0.054, 0.26])
    rail(m, 0.034, -0.06, 0.56)
    m.box([0, -0.048, 0.0], [0.012, 0.018, 0.07])
    bl.tube(*Z(0.2, 1.2, 0.006), 0.0135, 0.011)
    for sx, sy in ((1, 0), (-1, 0), (0, 1)):
        m.box([sx * 0.0125, 0.006 + sy * 0.0125, 0.82], [0.003 if sx else 0.006, 0.006 if sx else 0.003, 0.5])
    m.box([0, 0.006, 1.23], [0.036, 0.032, 0.06])
    for sx in (-1, 1):
        m.tube([sx * 0.018, -0.048, 0.42], [sx * 0.018, -0.048, 0.64], 0.006)
    rings(m, 0.105, 0.038, (-0.06, 0.16), 0.019, width=0.022)
    scope(r, 0.105, -0.12, 0.26, 0.019, 0.036, 0.13, 0.023, 0.07, 0.016, 0.03)
    bolt, mag = r.bolt, r.magazine
    bolt_handle(bolt, length=0.058, knob=0.022, down=0.014)
    mag.box([0, -0.032, 0], [0.036, 0.07, 0.08])
    mag.box([0, -0.07, 0], [0.04, 0.008, 0.086])
    return r.done((0.0, 0.012, -0.04), (0, -0.045, 0.1), 1.26, 0.006)


# Per rifle index. `skins` are the rifle's GunMaterials, indexed by the equipped rifle skin
# (GameManager.GunTextureNo); the first is the look it leaves the factory with.
RIFLES = [
    {"key": "classic", "title": "Hunter", "build": classic, "shot": "synth:shot",
     "skins": ["rifle_wood", "rifle_black", "rifle_camo_woodland", "rifle_gold"],
     "metal": "rifle_steel", "blued": "rifle_blued",
     "gun": {"FireRate": 1.0, "KickPower": 10, "CooldownTime": 0.8, "ClipSize": 5, "Clip": 5, "AmmoPack": 30,
             "ZoomFOVLists": [30, 20, 12]},
     "animatorSpeed": 1.0, "poser": {}},
    {"key": "tactical", "title": "Striker", "build": tactical, "shot": "synth:shot_suppressed",
     "skins": ["rifle_black", "rifle_digital_urban", "rifle_digital_arctic", "rifle_tiger"],
     "metal": "rifle_gunmetal", "blued": "rifle_gunmetal",
     "gun": {"SemiAuto": True, "FireRate": 0.4, "KickPower": 6, "CooldownTime": 0.5, "ClipSize": 10, "Clip": 10,
             "AmmoPack": 60, "ZoomFOVLists": [32, 22, 15], "MouseSensitive": 1.05},
     "animatorSpeed": 1.2, "poser": {"kickDistance": 0.04, "kickAngle": 4, "magazineDrop": 0.2}},
    {"key": "heavy", "title": "Titan", "build": heavy, "shot": "synth:shot_heavy",
     "skins": ["rifle_olive", "rifle_black", "rifle_camo_woodland", "rifle_digital_urban"],
     "metal": "rifle_gunmetal", "blued": "rifle_blued",
     "gun": {"FireRate": 1.6, "KickPower": 18, "CooldownTime": 1.1, "ClipSize": 5, "Clip": 5, "AmmoPack": 20,
             "ZoomFOVLists": [28, 16, 8], "MouseSensitive": 0.85},
     "animatorSpeed": 0.8, "poser": {"kickDistance": 0.1, "kickAngle": 11, "boltTravel": 0.1, "reloadTilt": 22}},
    {"key": "carbine", "title": "Viper", "build": carbine, "shot": "synth:shot_light",
     "skins": ["rifle_tan", "rifle_black", "rifle_digital_urban", "rifle_tiger"],
     "metal": "rifle_gunmetal", "blued": "rifle_gunmetal",
     "gun": {"SemiAuto": True, "FireRate": 0.25, "KickPower": 5, "CooldownTime": 0.4, "ClipSize": 20, "Clip": 20,
             "AmmoPack": 120, "ZoomFOVLists": [36, 28, 20], "MouseSensitive": 1.15},
     "animatorSpeed": 1.3, "poser": {"kickDistance": 0.035, "kickAngle": 4, "magazineDrop": 0.22}},
    {"key": "desert", "title": "Mirage", "build": desert, "shot": "synth:shot_sharp",
     "skins": ["rifle_camo_desert", "rifle_tan", "rifle_digital_arctic", "rifle_gold"],
     "metal": "rifle_fde", "blued": "rifle_blued",
     "gun": {"FireRate": 0.9, "KickPower": 11, "CooldownTime": 0.7, "ClipSize": 6, "Clip": 6, "AmmoPack": 36,
             "ZoomFOVLists": [30, 18, 10]},
     "animatorSpeed": 1.05, "poser": {}},
    {"key": "precision", "title": "Longbow", "build": precision, "shot": "synth:shot_magnum",
     "skins": ["rifle_grey", "rifle_black", "rifle_camo_woodland", "rifle_digital_arctic"],
     "metal": "rifle_gunmetal", "blued": "rifle_blued",
     "gun": {"FireRate": 1.3, "KickPower": 12, "CooldownTime": 0.9, "ClipSize": 5, "Clip": 5, "AmmoPack": 25,
             "ZoomFOVLists": [25, 12, 6], "MouseSensitive": 0.9},
     "animatorSpeed": 0.9, "poser": {"kickDistance": 0.07, "kickAngle": 8}},
]

def mesh_path(name):
    return "meshes/%s.json" % name


def part(name, mesh, material, oid=None, pos=None, children=None):
    r = comp("MeshRenderer", mesh=mesh_path(mesh.name), materials=[material], castShadows=False,
             receiveShadows=False)
    return obj(name, pos=pos, layer=RIFLE_LAYER, components=[r], children=children, oid=oid)


def materials_of(rifle):
    return {"furniture": rifle["skins"][0], "metal": rifle["metal"], "blued": rifle["blued"],
            "lens": "rifle_lens", "rubber": "rifle_rubber"}


def rifle_model(rifle, built):
    mats = materials_of(rifle)
    names = {"furniture": "Furniture", "metal": "Action", "blued": "Barrel_Scope", "lens": "Lenses", "rubber": "Pads"}
    parts = [part(names[p], built["pieces"][p], mats[p]) for p in PIECE_ORDER]
    bolt_mesh, bolt_pos = built["bolt"]
    mag_mesh, mag_pos = built["magazine"]
    parts.append(part("Bolt", bolt_mesh, mats["metal"], oid="bolt", pos=bolt_pos))
    parts.append(part("Magazine", mag_mesh, mats["blued"], oid="magazine", pos=mag_pos))
    model = obj("Model", layer=RIFLE_LAYER, children=parts,
                components=[comp("RiflePoser", bolt="#bolt", magazine="#magazine", **rifle["poser"])])
    axis, muzzle = built["axis"], built["muzzle"]
    points = [
        obj("Muzzle", pos=(0, axis, muzzle), layer=RIFLE_LAYER),
        obj("BulletSpawn", pos=(0, axis, muzzle + 0.02), layer=RIFLE_LAYER),
        # Cases leave the ejection port up and to the right: the point's right axis.
        obj("ShellSpawn", pos=(0.03, 0.02, 0.05), rot=(0, 0, 30), layer=RIFLE_LAYER),
    ]
    return obj("Rifle_" + rifle["title"], layer=RIFLE_LAYER, oid="self",
               components=[comp("Animator", controller="animators/rifle.json", speed=rifle["animatorSpeed"])],
               children=[model] + points)


# ---------------------------------------------------------------------------------------------
# The rigs.

# Where the rifle sits in front of the rifle-view camera: low on the right, pointing a little
# inward so its muzzle aims at the middle of the view far away.
RIFLE_HOLD = (0.15, -0.23, 0.34)
RIFLE_YAW = -4


def camera_rig(extra_components=(), view_children=()):
    """The camera rig every mission rig is: the capsule, the turned head and the view camera."""
    view_components = [comp("Camera", fieldOfView=60, nearClipPlane=0.2, farClipPlane=700)]
    if view_children:
        view_components[0]["fields"]["cullingMask"] = WORLD_MASK
    view_components.append(comp("AudioListener"))
    view = obj("FPSCamera", pos=None, tag="MainCamera", layer=IGNORE_RAYCAST_LAYER, oid="view",
               components=view_components, children=list(view_children) or None)
    head = obj("Head", pos=(0, 1.3, 0), layer=IGNORE_RAYCAST_LAYER, oid="head", children=[view])
    fps = {"FPSmain": "#head", "FPSCamera": "#view"}
    if view_children:
        fps["GunView"] = "#gunView"
    components = [comp("CharacterController", center=[0, 0.9, 0], radius=0.35, height=1.8, stepOffset=0.3),
                  comp("FPSController", **fps)] + list(extra_components)
    return obj("PlayerRig", tag="Player", layer=IGNORE_RAYCAST_LAYER, oid="self" if view_children else None,
               components=components, children=[head])


def gun_fields(rifle):
    f = {
        "Bullets": "prefab:bullet_slowmo",
        "BulletsWithNewTexture": ["prefab:bullet_slowmo_" + s for s in BULLET_SKINS],
        "AsBulletWithoutScript": "prefab:bullet_plain",
        "Shell": "prefab:shell_case",
        "ShellSpawn": "#rifle>ShellSpawn",
        "MuzzlePoint": "#rifle>Muzzle",
        "MuzzleFX": "prefab:muzzle_flash",
        "NormalCamera": "#view",
        "SoundGunFire": rifle["shot"],
        "SoundBoltStart": "synth:bolt",
        "SoundBoltEnd": "synth:click",
        "SoundReloadStart": "synth:reload",
        "SoundReloadEnd": "synth:click",
        "fPSInputController": "#self",
        "BulletSpwanPoint": "#rifle>BulletSpawn",
    }
    f.update(rifle["gun"])
    return f


def rig(index):
    rifle = RIFLES[index]
    laser = obj("Laser", layer=IGNORE_RAYCAST_LAYER, oid="laser",
                components=[comp("LaserPointer", Length=1000, FpsPlayer="#self")])
    gun_view = obj("GunView", layer=IGNORE_RAYCAST_LAYER, oid="gunView", components=[
        comp("Camera", fieldOfView=50, nearClipPlane=0.01, farClipPlane=5, depth=1, clearFlags="DepthOnly",
             cullingMask=1 << RIFLE_LAYER)])
    weapon = {"prefab": "rifle_" + rifle["key"], "id": "rifle", "name": "Rifle",
              "position": [num(v) for v in RIFLE_HOLD], "rotation": [0, RIFLE_YAW, 0],
              "components": [comp("GunMecanim", **gun_fields(rifle)),
                             comp("AudioSource", playOnAwake=False, priority=64)]}
    extra = [
        comp("FPSInputController", Laserpoint="#laser", Source="#self", zoomclip="synth:scope"),
        comp("GunHanddle", FPScamera="#view"),
        comp("AudioSource", playOnAwake=False, volume=0.8),
    ]
    return camera_rig(extra, [laser, gun_view, weapon])


def outputs():
    files = {}
    for i, rifle in enumerate(RIFLES):
        built = rifle["build"]()
        for mesh in list(built["pieces"].values()) + [built["bolt"][0], built["magazine"][0]]:
            files[os.path.join(CONTENT, mesh_path(mesh.name))] = dump_mesh(mesh)
        files[os.path.join(CONTENT, "prefabs", "rifle_%s.json" % rifle["key"])] = dump_prefab(rifle_model(rifle, built))
        files[os.path.join(CONTENT, "prefabs", "rig_%d.json" % i)] = dump_prefab(rig(i))
    files[os.path.join(CONTENT, "prefabs", "player_rig.json")] = dump_prefab(camera_rig())
    return files


def main(argv):
    return write_files(outputs(), argv, "gen_rifles.py")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
