#!/usr/bin/env python3
"""Writes the rifle's rounds and shot effects: the bullet-time bullet and its skinned copies,
the plain bullet, the muzzle flash, the ejected case and the blood burst (content/prefabs), and
the lathed cartridge meshes they wear (content/meshes). Edit this script, not its output:

    python3 tools/gen_bullets.py           # rewrite the files
    python3 tools/gen_bullets.py --check   # exit 1 when a file is out of date
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from write_or_check import write_or_check  # noqa: E402  (write the output, or check it with --check)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PREFABS = os.path.join(ROOT, "content", "prefabs")
MESHES = os.path.join(ROOT, "content", "meshes")

# Bullet skins in the order of the rifle's BulletsWithNewTexture (the shop's bullet skin index).
SKINS = ["brass", "silver", "copper", "black", "camo", "tracer"]

CHARACTER_LAYER = 11
IGNORE_RAYCAST_LAYER = 2

# The close-up reads better a little larger than life: the cartridge is drawn twice its size.
CLOSE_UP = 2.0
MM = 0.001
SEGMENTS = 28

# 7.62 x 51 cartridge, millimetres: (radius, z) from the base forward. Each part is smooth
# inside; between parts the edge is hard.
CASE_PROFILE = [
    [(0.0, 0.0), (6.0, 0.0)],                       # head
    [(6.0, 0.0), (6.0, 1.3)],                       # rim
    [(6.0, 1.3), (5.0, 1.3)],
    [(5.0, 1.3), (5.0, 2.1)],                       # extractor groove
    [(5.0, 2.1), (5.95, 3.0)],
    [(5.95, 3.0), (5.75, 39.5)],                    # body
    [(5.75, 39.5), (4.35, 43.5)],                   # shoulder
    [(4.35, 43.5), (4.35, 51.2)],                   # neck
    [(4.35, 51.2), (3.6, 51.2), (0.0, 51.2)],       # mouth
]
CASE_LENGTH = 51.2
BULLET_SEATED = 8.0   # how deep the bullet sits in the neck
BULLET_LENGTH = 28.0


def ogive(radius, length, z0, tip, steps):
    """Tangent ogive from the bearing surface (radius at z0) to a flat tip of radius tip."""
    rho = (radius * radius + length * length) / (2 * radius)
    pts = []
    for i in range(steps + 1):
        x = length * i / steps
        r = math.sqrt(max(rho * rho - x * x, 0)) + radius - rho
        if r < tip:
            x = math.sqrt(rho * rho - (tip - radius + rho) ** 2)
            pts.append((tip, z0 + x))
            break
        pts.append((r, z0 + x))
    return pts


def bullet_profile():
    r = 3.91
    nose = ogive(r, 17.0, 11.0, 0.45, 14)
    tip_z = nose[-1][1]
    return [
        [(0.0, 0.0), (3.2, 0.0)],                   # base
        [(3.2, 0.0), (r, 3.2)],                     # boat tail
        [(r, 3.2), (r, 11.0)],                      # bearing surface
        nose,                                       # ogive
        [(0.45, tip_z), (0.0, tip_z)],              # meplat
    ]


def r5(v):
    v = round(v, 5)
    return 0.0 if v == 0 else v


def lathe(name, parts, scale):
    """A solid of revolution about +Z; clockwise fronts, smooth normals inside each part."""
    verts, norms, uvs, idx = [], [], [], []
    total = sum(math.dist(a, b) for p in parts for a, b in zip(p, p[1:]))
    run = 0.0
    for part in parts:
        # Normal of each segment in the (radius, z) plane, pointing out of the solid.
        seg = []
        for (ra, za), (rb, zb) in zip(part, part[1:]):
            dr, dz = rb - ra, zb - za
            n = math.hypot(dr, dz)
            seg.append((dz / n, -dr / n))
        rings = []
        for i, (r, z) in enumerate(part):
            if i == 0:
                nr, nz = seg[0]
            elif i == len(part) - 1:
                nr, nz = seg[-1]
            else:
                nr, nz = seg[i - 1][0] + seg[i][0], seg[i - 1][1] + seg[i][1]
                n = math.hypot(nr, nz)
                nr, nz = nr / n, nz / n
            if i > 0:
                run += math.dist(part[i - 1], part[i])
            ring = len(verts)
            for s in range(SEGMENTS + 1):
                a = 2 * math.pi * s / SEGMENTS
                sa, ca = math.sin(a), math.cos(a)
                verts.append((r * sa * scale, r * ca * scale, z * scale))
                norms.append((nr * sa, nr * ca, nz))
                uvs.append((s / SEGMENTS, run / total))
            rings.append((ring, r))
        for (i0, ra), (j0, rb) in zip(rings, rings[1:]):
            for s in range(SEGMENTS):
                a, b, c, d = i0 + s, i0 + s + 1, j0 + s + 1, j0 + s
                if ra > 0:
                    idx.append(oriented(verts, norms, a, b, c))
                if rb > 0:
                    idx.append(oriented(verts, norms, a, c, d))
    return {
        "name": name,
        "vertices": [r5(c) for v in verts for c in v],
        "normals": [r5(c) for v in norms for c in v],
        "uv": [r5(c) for v in uvs for c in v],
        "indices": [i for t in idx for i in t],
    }


def oriented(verts, norms, a, b, c):
    """The triangle turned so its face normal (b - a) x (c - a) agrees with its vertex normals."""
    pa, pb, pc = verts[a], verts[b], verts[c]
    u = [pb[k] - pa[k] for k in range(3)]
    v = [pc[k] - pa[k] for k in range(3)]
    face = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    expect = [norms[a][k] + norms[b][k] + norms[c][k] for k in range(3)]
    return (a, b, c) if sum(face[k] * expect[k] for k in range(3)) >= 0 else (a, c, b)


def renderer(mesh, material, shadows=True):
    return {"type": "MeshRenderer", "fields": {"mesh": mesh, "materials": [material], "castShadows": shadows}}


def node(name, components=None, children=None, id=None, active=True, position=None, rotation=None, scale=None,
         layer=None, tag=None):
    n = {"name": name}
    if id:
        n["id"] = id
    if tag:
        n["tag"] = tag
    if layer is not None:
        n["layer"] = layer
    if not active:
        n["active"] = False
    if position is not None:
        n["position"] = position
    if rotation is not None:
        n["rotation"] = rotation
    if scale is not None:
        n["scale"] = scale
    n["components"] = components or []
    if children:
        n["children"] = children
    return n


JACKET = {"name": "bullet_jacket", "pattern": "Metal", "color": "#d8965e", "secondColor": "#b06a3a", "roughness": 0.18}
CASE_BRASS = "bullet_brass"

# Where the parts sit on the bullet, in units along its forward axis: the flying bullet's tip is
# the object's origin (what flies to the goal and casts the look-ahead ray), the cartridge behind it.
BULLET_BASE_Z = -BULLET_LENGTH * MM * CLOSE_UP
CASE_BASE_Z = BULLET_BASE_Z + (BULLET_SEATED - CASE_LENGTH) * MM * CLOSE_UP
CAMERA_OFFSET = [-0.16, 0.05, -0.16]


def trail(skin):
    if skin == "tracer":
        return {"type": "Tracer", "fields": {"color": [1.0, 0.42, 0.18, 0.85], "width": 0.012, "length": 8}}
    return {"type": "Tracer", "fields": {"color": [1.0, 0.97, 0.9, 0.14], "width": 0.005, "length": 2.5}}


def bullet_time(name, skin):
    jacket = ("bullet_" + skin) if skin else JACKET
    camera = node("BulletCamera", id="cam", active=False, position=CAMERA_OFFSET, components=[
        {"type": "Camera", "fields": {"fieldOfView": 48, "nearClipPlane": 0.01, "farClipPlane": 900, "depth": 10}},
        {"type": "SmoothFollow", "fields": {"distance": 2.6, "height": 0.9, "rotationDamping": 2.5,
                                            "heightDamping": 2.0, "positionDamping": 3.0, "useRealTime": True}},
        {"type": "Animator", "enabled": False,
         "fields": {"controller": "animators/bullet_camera.json", "speed": 12}},
    ])
    cartridge = node("Cartridge", children=[
        node("Case", id="case", position=[0, 0, CASE_BASE_Z],
             components=[renderer("meshes/bullet_case.json", CASE_BRASS)]),
        node("Bullet", id="seated", position=[0, 0, BULLET_BASE_Z],
             components=[renderer("meshes/bullet_head.json", jacket)]),
    ])
    low = node("BulletLow", id="low", position=[0, 0, BULLET_BASE_Z * 0.5], rotation=[90, 0, 0],
               scale=[0.0145, BULLET_LENGTH * MM * CLOSE_UP * 0.46, 0.0145],
               components=[renderer("capsule", jacket, shadows=False)])
    flight = node("Flight", id="flight", active=False, position=[0, 0, BULLET_BASE_Z], components=[
        renderer("meshes/bullet_head.json", jacket),
        trail(skin),
        {"type": "Spinner", "fields": {"degreesPerSecond": [0, 0, 2400]}},
    ])
    return node(name, layer=IGNORE_RAYCAST_LAYER, components=[
        {"type": "Rigidbody", "fields": {"isKinematic": True, "useGravity": False}},
        {"type": "SphereCollider", "fields": {"radius": 0.03}},
        {"type": "Animator", "fields": {"controller": "animators/bullet.json"}},
        {"type": "AudioSource", "enabled": False,
         "fields": {"clip": "synth:whoosh", "loop": True, "playOnAwake": True, "volume": 0.55, "pitch": 0.6}},
        {"type": "Move_SlowMo", "fields": {
            "Anim": "#bullet/Animator",
            "Renderer": "#flight",
            "CameraAnim": "#cam/Animator",
            "_Camera": "#cam",
            "BackSheels": ["#case/MeshRenderer", "#seated/MeshRenderer"],
            "BulletLow": "#low",
            "BloodParticles": "prefab:blood_fx",
            "mask": 1 << CHARACTER_LAYER,
            "Source": "#bullet/AudioSource"}},
    ], children=[cartridge, low, flight, camera], id="bullet")


def plain_bullet():
    return node("PlainBullet", layer=IGNORE_RAYCAST_LAYER, components=[
        {"type": "PlainBullet", "fields": {"speed": 450, "range": 900}},
        {"type": "Tracer", "fields": {"color": [1.0, 0.93, 0.78, 0.5], "width": 0.02, "length": 9}},
    ], children=[
        node("Round", position=[0, 0, -BULLET_LENGTH * MM], components=[renderer("meshes/bullet_head.json", JACKET, False)],
             scale=0.5)])


def muzzle_flash():
    flash = {"type": "ParticleEmitter", "fields": {
        "burstCount": 6, "lifetimeMin": 0.04, "lifetimeMax": 0.08, "speedMin": 0, "speedMax": 0.5,
        "direction": [0, 0, 1], "spreadAngle": 25, "startSize": 0.25, "endSize": 0.05,
        "startColor": "#ffe3a0", "endColor": [1.0, 0.48, 0.0, 0.0], "simulationSpace": "Local",
        "blend": "Additive", "destroyWhenFinished": True}}
    sparks = {"type": "ParticleEmitter", "fields": {
        "burstCount": 10, "lifetimeMin": 0.05, "lifetimeMax": 0.14, "speedMin": 3, "speedMax": 8,
        "direction": [0, 0, 1], "spreadAngle": 14, "startSize": 0.035, "endSize": 0.006,
        "startColor": "#fff4c2", "endColor": [1.0, 0.55, 0.1, 0.0], "simulationSpace": "World",
        "blend": "Additive", "destroyWhenFinished": True}}
    smoke = {"type": "ParticleEmitter", "fields": {
        "burstCount": 5, "lifetimeMin": 0.4, "lifetimeMax": 0.8, "speedMin": 0.3, "speedMax": 1.0,
        "direction": [0, 0, 1], "spreadAngle": 30, "drag": 2.5, "gravity": -0.03, "startSize": 0.08,
        "endSize": 0.35, "startColor": [0.75, 0.73, 0.7, 0.35], "endColor": [0.6, 0.6, 0.6, 0.0],
        "simulationSpace": "World", "blend": "Alpha", "destroyWhenFinished": True}}
    return node("MuzzleFlash", layer=IGNORE_RAYCAST_LAYER, components=[smoke], children=[
        node("Flash", components=[flash]), node("Sparks", components=[sparks])])


def shell_case():
    # The collider is fatter than the drawn case: the physics lets a shape this small settle about
    # a centimetre into what it lies on, and at this radius the drawn case rests on the surface.
    # The gun spins a case with a torque meant for a heavier body: the turn limit keeps a 20 g
    # case tumbling at a rate the eye can follow instead of a blur for its whole life.
    length = CASE_LENGTH * MM
    return node("ShellCase", layer=IGNORE_RAYCAST_LAYER, components=[
        {"type": "Rigidbody", "fields": {"mass": 0.02, "drag": 0.3, "angularDrag": 1.0, "maxAngularVelocity": 7}},
        {"type": "CapsuleCollider", "fields": {"center": [0, 0, length / 2], "radius": 0.012, "height": length,
                                               "direction": 2, "bounciness": 0.35, "friction": 0.4}},
    ], children=[node("Model", components=[renderer("meshes/bullet_shell.json", CASE_BRASS)])])


def blood_fx():
    drops = {"type": "ParticleEmitter", "fields": {
        "burstCount": 25, "lifetimeMin": 0.45, "lifetimeMax": 1.0, "speedMin": 1, "speedMax": 3,
        "direction": [0, 1, 0], "spreadAngle": 70, "gravity": 1, "startSize": 0.06, "endSize": 0.02,
        "startColor": "#8a0000", "endColor": [0.29, 0.0, 0.0, 0.0], "simulationSpace": "World",
        "blend": "Alpha", "destroyWhenFinished": True}}
    mist = {"type": "ParticleEmitter", "fields": {
        "burstCount": 10, "lifetimeMin": 0.3, "lifetimeMax": 0.7, "speedMin": 0.3, "speedMax": 0.9,
        "direction": [0, 1, 0], "spreadAngle": 180, "drag": 2, "gravity": 0.1, "startSize": 0.1,
        "endSize": 0.28, "startColor": [0.45, 0.02, 0.02, 0.55], "endColor": [0.3, 0.0, 0.0, 0.0],
        "simulationSpace": "World", "blend": "Alpha", "destroyWhenFinished": True}}
    return node("BloodFX", components=[drops], children=[node("Mist", components=[mist])])


def outputs():
    case = CASE_PROFILE
    # The ejected case is empty: its mouth is open down to the bore.
    shell = CASE_PROFILE[:-1] + [[(4.35, 51.2), (3.6, 51.2)], [(3.6, 51.2), (3.6, 44.0), (0.0, 44.0)]]
    files = {
        os.path.join(MESHES, "bullet_case.json"): lathe("bullet_case", case, MM * CLOSE_UP),
        os.path.join(MESHES, "bullet_head.json"): lathe("bullet_head", bullet_profile(), MM * CLOSE_UP),
        os.path.join(MESHES, "bullet_shell.json"): lathe("bullet_shell", shell, MM),
        os.path.join(PREFABS, "bullet_slowmo.json"): bullet_time("BulletSlowMo", None),
        os.path.join(PREFABS, "bullet_plain.json"): plain_bullet(),
        os.path.join(PREFABS, "muzzle_flash.json"): muzzle_flash(),
        os.path.join(PREFABS, "shell_case.json"): shell_case(),
        os.path.join(PREFABS, "blood_fx.json"): blood_fx(),
    }
    for skin in SKINS:
        files[os.path.join(PREFABS, "bullet_slowmo_%s.json" % skin)] = bullet_time("BulletSlowMo_" + skin, skin)
    return files


def text_of(value, path):
    if path.startswith(MESHES):
        return json.dumps(value, separators=(",", ":")) + "\n"
    return json.dumps(value, indent=1) + "\n"


def main():
    files = {path: text_of(value, path) for path, value in outputs().items()}
    return 1 if write_or_check(files, "gen_bullets.py", "--check" in sys.argv) else 0


if __name__ == "__main__":
    sys.exit(main())
