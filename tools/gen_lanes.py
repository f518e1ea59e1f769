#!/usr/bin/env python3
"""Writes the town's road-lane network and the traffic objects that drive it.

    python3 tools/gen_lanes.py           # (re)write every generated file
    python3 tools/gen_lanes.py --check   # exit 1 when a generated file is out of date

The lanes follow the town's own layout: the road lines, widths, zebra crossings and parked cars
are read from tools/gen_town.py (imported, never copied), so the network and the stage cannot
drift apart. Everything a car can sweep is worked out here and written into the lane file:
which junction movements cross or merge (and so may not hold the junction box together), how
far back each approach must stop so that a waiting car is clear of every other movement, and how
long two movements leaving the same approach keep to one corridor. The same sweep checks that no
lane brushes a parked car and that cars on opposite lanes pass clear of each other; a layout that
breaks either stops the script with the reason.

Units are metres; +x is east, +z north, traffic keeps to the right. The script writes:

    content/traffic/lanes.json           the lane network (docs/traffic.md describes it)
    content/prefabs/traffic_car.json     the moving car: the parked car's look, without its navmesh mark
    content/meshes/traffic_car_*.json    its parts merged into one mesh per material
    content/prefabs/traffic_car_*.json   the same car in each body colour
    content/prefabs/traffic.json         the TrafficManager / TrafficSpawner object pair, switched off
    content/scenes/TrafficSandbox.json   the town with traffic on and people using a crossing
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_town as town  # noqa: E402

ROOT = town.ROOT
CONTENT = town.CONTENT

# ---------------------------------------------------------------------------------------------
# The moving car. The parked car's look at nine tenths of its size: two of them pass each other
# between the rows of parked cars that line every street.

CAR_SCALE = 0.85
PARKED_COLLIDER = (4.3, 1.62, 1.86)  # props_car's box collider (length along x, height, width)
CAR_LENGTH = PARKED_COLLIDER[0] * CAR_SCALE
CAR_WIDTH = PARKED_COLLIDER[2] * CAR_SCALE
LANE_OFFSET = 0.92  # lane centre line from the road's centre line
CAR_COLOURS = ["car_red", "car_blue", "car_yellow", "car_white", "car_black", "car_green", "car_orange"]

# Clearances the layout must keep (metres between car bodies).
PASSING_CLEARANCE = 0.05  # two cars on opposite lanes
PARKED_CLEARANCE = 0.0    # a moving car and a parked one
SWEEP_MARGIN = 0.04       # junction movements closer than this hold the box one at a time
HARD_GAP = 0.5            # what the runtime keeps between a car and the one ahead, at the least
SIBLING_MARGIN = 0.03     # a car behind a turning car on a sibling movement keeps this much clear

# ---------------------------------------------------------------------------------------------
# Speeds and the turn draw.

TOWN_SPEED = 12.5      # m/s on the town's streets (45 km/h)
OPEN_ROAD_SPEED = 16.0  # m/s on the avenues out of town
LATERAL_ACCEL = 2.5    # m/s^2 a driver accepts in a turn: sets the speed through each curve
TURN_WEIGHTS = {"straight": 0.5, "left": 0.25, "right": 0.25}
TURN_HANDLE = 0.65
TURN_SAMPLES = 16

# Where the avenues run out: a few metres short of the end of the exit asphalt.
EDGE = town.GRID_HALF + town.EXIT_LENGTH - 5.0
HALF_ROAD = town.ROAD / 2
# A junction's movements start and end this far from its centre: a metre out of the box of
# asphalt the two roads share, so that a right turn is a curve a car can drive and the two left
# turns of opposite approaches pass each other.
ZONE = HALF_ROAD + 1.0
ROAD_LINES = town.ROAD_LINES
AVENUES = ROAD_LINES[1:3]

# Zebra crossings lie where the town draws them: across the inner roads, on the square's axes.
ZEBRA_HALF_LENGTH = 2.0   # half the stripes' extent along the road
CROSSING_MARGIN = 0.4     # people just beside the stripes count as on the crossing
CURB_MARGIN = 0.6         # and so do people on the curb at either end
STOP_BEFORE_ZEBRA = 1.0   # a car waits this far short of the stripes
CROSSING_HEIGHT = 2.2

DIRS = {"N": (0.0, 1.0), "S": (0.0, -1.0), "E": (1.0, 0.0), "W": (-1.0, 0.0)}


def r6(x):
    v = round(float(x), 4)
    return 0 if v == 0 else (int(v) if v == int(v) else v)


def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def mul(a, k):
    return (a[0] * k, a[1] * k)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1]


def right_of(h):
    """The right-hand side of a heading (x east, z north, seen from above)."""
    return (h[1], -h[0])


def norm(a):
    m = math.hypot(a[0], a[1])
    return (a[0] / m, a[1] / m) if m > 1e-12 else (1.0, 0.0)


# ---------------------------------------------------------------------------------------------
# Paths: polylines with the pose rule the runtime uses. A car's front is at arc position s and its
# rear at s - L, both on the path (the way a car's wheels track a lane), so its body is the box
# on the chord between them; beyond either end the path runs on straight along its end direction.

class Path:
    def __init__(self, points):
        self.points = points
        self.cum = [0.0]
        for a, b in zip(points, points[1:]):
            self.cum.append(self.cum[-1] + math.hypot(b[0] - a[0], b[1] - a[1]))
        self.length = self.cum[-1]

    def at(self, s):
        p = self.points
        if s <= 0:
            d = norm(sub(p[1], p[0]))
            return add(p[0], mul(d, s))
        if s >= self.length:
            d = norm(sub(p[-1], p[-2]))
            return add(p[-1], mul(d, s - self.length))
        lo, hi = 0, len(self.cum) - 1
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if self.cum[mid] <= s:
                lo = mid
            else:
                hi = mid
        seg = self.cum[hi] - self.cum[lo]
        t = (s - self.cum[lo]) / seg if seg > 0 else 0
        return add(p[lo], mul(sub(p[hi], p[lo]), t))

    def car(self, s, length=CAR_LENGTH, width=CAR_WIDTH):
        front, rear = self.at(s), self.at(s - length)
        return Box(mul(add(front, rear), 0.5), norm(sub(front, rear)), length / 2, width / 2)


class Box:
    """An oriented rectangle seen from above."""

    __slots__ = ("c", "u", "hl", "hw", "v", "r")

    def __init__(self, centre, axis, half_length, half_width):
        self.c, self.u, self.hl, self.hw = centre, axis, half_length, half_width
        self.v = (-axis[1], axis[0])
        self.r = math.hypot(half_length, half_width)

    def corners(self):
        (cx, cz), (ux, uz), (vx, vz) = self.c, self.u, self.v
        hl, hw = self.hl, self.hw
        return [(cx + ux * a * hl + vx * b * hw, cz + uz * a * hl + vz * b * hw)
                for a, b in ((1, 1), (1, -1), (-1, -1), (-1, 1))]

    def radius(self):
        return self.r


def separation(a, b):
    """Gap between two boxes along the best separating axis; negative when they overlap."""
    dx, dz = b.c[0] - a.c[0], b.c[1] - a.c[1]
    aux, auz = a.u
    avx, avz = a.v
    bux, buz = b.u
    bvx, bvz = b.v
    best = -1e9
    for x, z in (a.u, a.v, b.u, b.v):
        ra = a.hl * abs(aux * x + auz * z) + a.hw * abs(avx * x + avz * z)
        rb = b.hl * abs(bux * x + buz * z) + b.hw * abs(bvx * x + bvz * z)
        g = abs(dx * x + dz * z) - ra - rb
        if g > best:
            best = g
    return best


def distance(a, b):
    """Distance between two boxes; negative (their overlap along the best axis) when they meet.
    Unlike the axis gap it moves no faster than the boxes' points, which the bounds below need."""
    sep = separation(a, b)
    if sep <= 0:
        return sep
    ca, cb = a.corners(), b.corners()
    best = 1e18
    for poly, pts in ((cb, ca), (ca, cb)):
        for k in range(4):
            ax, az = poly[k]
            bx, bz = poly[(k + 1) % 4]
            ex, ez = bx - ax, bz - az
            ee = ex * ex + ez * ez
            for px, pz in pts:
                t = ((px - ax) * ex + (pz - az) * ez) / ee
                t = 0.0 if t < 0 else (1.0 if t > 1 else t)
                dx, dz = px - ax - ex * t, pz - az - ez * t
                dd = dx * dx + dz * dz
                if dd < best:
                    best = dd
    return math.sqrt(best)


def never_closer(f, ranges, lips, threshold):
    """True when the boxes f(x, y) stay at least threshold apart over the whole rectangle of
    parameters. A box point moves at most lips[i] per unit of parameter i, so a cell whose
    centre keeps enough distance for its size is settled; the others are halved until they are,
    or a sample comes closer than threshold. A cell that cannot be settled once its boxes move
    less than a centimetre across it counts as too close."""
    stack = [ranges]
    while stack:
        (x0, x1), (y0, y1) = stack.pop()
        xm, ym = (x0 + x1) / 2, (y0 + y1) / 2
        a, b = f(xm, ym)
        wx, wy = lips[0] * (x1 - x0) / 2, lips[1] * (y1 - y0) / 2
        w = wx + wy
        # Cheap lower bounds of the distance first: the boxes' circles, then the axis gap.
        if math.hypot(a.c[0] - b.c[0], a.c[1] - b.c[1]) - a.radius() - b.radius() - w >= threshold:
            continue
        if separation(a, b) - w >= threshold:
            continue
        d = distance(a, b)
        if d < threshold:
            return False
        if d - w >= threshold:
            continue
        if w < 0.01:
            return False
        if wx >= wy:
            stack += [((x0, xm), (y0, y1)), ((xm, x1), (y0, y1))]
        else:
            stack += [((x0, x1), (y0, ym)), ((x0, x1), (ym, y1))]
    return True


class Sweep:
    """A car driving a path: every box from the moment its front enters the path until its rear
    leaves it; or one box that does not move."""

    def __init__(self, path=None, box=None):
        self.path, self.fixed = path, box
        self.end = path.length + CAR_LENGTH if path else 0.0
        self.lip = 0.0 if path is None else lipschitz(path)

    def box(self, s):
        return self.fixed if self.path is None else self.path.car(s)


def lipschitz(path):
    """How fast a point of the car's box can move per metre the car drives: its centre at most
    as fast, and each corner also by the turning of the chord (measured, with room to spare)."""
    turn = 0.0
    step = 0.05
    s = 0.0
    prev = path.car(0).u
    while s < path.length + CAR_LENGTH:
        s += step
        u = path.car(s).u
        turn = max(turn, abs(math.atan2(prev[0] * u[1] - prev[1] * u[0], dot(prev, u))) / step)
        prev = u
    return 1.0 + math.hypot(CAR_LENGTH / 2, CAR_WIDTH / 2) * turn * 1.25


def sweeps_clear(a, b, margin):
    """True when no box of sweep a comes within margin of any box of sweep b."""
    # A coarse look first: two sweeps that do meet nearly always show it at some sample.
    boxes_b = [b.box(0.5 * k) for k in range(int(b.end / 0.5) + 1)]
    for k in range(int(a.end / 0.5) + 1):
        x = a.box(0.5 * k)
        for y in boxes_b:
            if separation(x, y) < margin and distance(x, y) < margin:
                return False
    return never_closer(lambda x, y: (a.box(x), b.box(y)), ((0.0, a.end), (0.0, b.end)), (a.lip, b.lip), margin)


# ---------------------------------------------------------------------------------------------
# Junctions. Every junction is one of a few shapes (which arms it has); the sweeps of a shape are
# worked out once in the junction's own frame and then placed.

def arms_of(X, Z):
    lo, hi = ROAD_LINES[0], ROAD_LINES[-1]
    arms = []
    if Z < hi or X in AVENUES:
        arms.append("N")
    if Z > lo or X in AVENUES:
        arms.append("S")
    if X < hi or Z in AVENUES:
        arms.append("E")
    if X > lo or Z in AVENUES:
        arms.append("W")
    return arms


def turn_kind(h_in, h_out):
    if h_out == h_in:
        return "straight"
    if h_out == right_of(h_in):
        return "right"
    return "left"


def movement_points(arm_in, arm_out, setback):
    """Connector from the stop line of the approach coming in from arm_in to the start of the
    lane leaving by arm_out, in the junction's frame."""
    a = DIRS[arm_in]
    h = (-a[0], -a[1])
    b = DIRS[arm_out]
    start = add(mul(a, ZONE + setback), mul(right_of(h), LANE_OFFSET))
    edge = add(mul(a, ZONE), mul(right_of(h), LANE_OFFSET))
    end = add(mul(b, ZONE), mul(right_of(b), LANE_OFFSET))
    kind = turn_kind(h, b)
    if kind == "straight":
        return [start, end], kind, None
    # A cubic curve from the approach's line onto the exit's, its handles along both lines. Long
    # handles give a curve that eases in and out of the turn, as a driver steers it: a car coming
    # out of the corner is straight again before its body swings into the next lane.
    corner = add(edge, mul(h, dot(sub(end, edge), h)))
    p1 = add(edge, mul(sub(corner, edge), TURN_HANDLE))
    p2 = add(end, mul(sub(corner, end), TURN_HANDLE))
    pts = [start] if setback > 1e-9 else []
    n = TURN_SAMPLES
    for i in range(n + 1):
        t = i / n
        u = 1 - t
        pts.append((u * u * u * edge[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * end[0],
                    u * u * u * edge[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * end[1]))
    return pts, kind, tightest_radius(pts)


def tightest_radius(pts):
    """Smallest radius of the circles through three successive points."""
    best = 1e9
    for a, b, c in zip(pts, pts[1:], pts[2:]):
        ab, bc, ca = math.dist(a, b), math.dist(b, c), math.dist(c, a)
        area2 = abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]))
        if area2 > 1e-12:
            best = min(best, ab * bc * ca / (2 * area2))
    return best


class Shape:
    """The movements of one junction shape with their sweeps, conflicts and setback."""

    def __init__(self, arms):
        self.arms = arms
        self.setback = self.find_setback()
        self.moves = self.build(self.setback)
        self.conflicts, self.siblings = self.relations()

    def build(self, setback):
        moves = []
        for ai in self.arms:
            for ao in self.arms:
                if ao == ai:
                    continue
                pts, kind, radius = movement_points(ai, ao, setback)
                path = Path(pts)
                moves.append({"in": ai, "out": ao, "kind": kind, "radius": radius, "points": pts, "path": path,
                              "sweep": Sweep(path)})
        return moves

    def waiting_car(self, arm, setback):
        a = DIRS[arm]
        h = (-a[0], -a[1])
        front = add(mul(a, ZONE + setback), mul(right_of(h), LANE_OFFSET))
        return Path([add(front, mul(h, -10.0)), front]).car(10.0)

    def find_setback(self):
        """The least setback (in steps of 0.25 m, from 0.5 m) at which a car waiting on any
        approach is clear of every movement of the other approaches."""
        setback = 0.5
        while True:
            moves = self.build(setback)
            clear = True
            for arm in self.arms:
                car = self.waiting_car(arm, setback)
                for m in moves:
                    if m["in"] == arm:
                        continue
                    if not sweeps_clear(Sweep(box=car), m["sweep"], SWEEP_MARGIN):
                        clear = False
            if clear:
                return setback
            setback += 0.25
            if setback > 6:
                raise SystemExit("gen_lanes: no stop line keeps waiting cars clear of the junction's turns")

    def relations(self):
        conflicts = {i: [] for i in range(len(self.moves))}
        siblings = {i: [] for i in range(len(self.moves))}
        for i, a in enumerate(self.moves):
            for j, b in enumerate(self.moves):
                if j <= i:
                    continue
                if a["in"] == b["in"]:
                    continue
                if not sweeps_clear(a["sweep"], b["sweep"], SWEEP_MARGIN):
                    conflicts[i].append(j)
                    conflicts[j].append(i)
        # Movements leaving one approach share its corridor at first. A car on one of them is a
        # leader for the cars bound for the other until its front passes `clear`: from there on it
        # is out of every box the other movement's cars can take.
        for i, a in enumerate(self.moves):
            for j, b in enumerate(self.moves):
                if i == j or a["in"] != b["in"]:
                    continue
                clear = self.sibling_clear(a["sweep"], b["sweep"])
                siblings[i].append((j, clear, self.sibling_gap(a, b, clear)))
        return conflicts, siblings

    @staticmethod
    def sibling_clear(a, b):
        """The front position on b from which b's car keeps clear of everything a's cars sweep
        (in steps of 0.25 m, rounded up)."""
        c = b.end
        while c > 0:
            lo = max(0.0, c - 0.25)
            if not never_closer(lambda x, y: (a.box(x), b.box(y)), ((0.0, a.end), (lo, c)), (a.lip, b.lip),
                                SWEEP_MARGIN):
                return c
            c = lo
        return 0.0

    @staticmethod
    def sibling_gap(a, b, clear):
        """The least gap (from the hard gap up, in steps of 0.25 m) that a car bound for a must
        keep behind the rear of a car on b, measured along their shared start, to never touch it
        while that car is still in a's corridor: a turning car's rear swings out of its lane."""
        sa, sb = a["sweep"], b["sweep"]
        gap = HARD_GAP
        while True:
            # The car on b at front position q; the follower at q - L - gap - u, u >= 0, back to
            # where its front is a car length before the shared start.
            reach = clear + CAR_LENGTH

            def pair(q, u):
                return sa.box(q - CAR_LENGTH - gap - u), sb.box(q)

            if never_closer(pair, ((0.0, clear), (0.0, reach)), (sa.lip + sb.lip, sa.lip), SIBLING_MARGIN):
                return gap
            gap += 0.25
            if gap > 4:
                raise SystemExit("gen_lanes: no gap keeps a car clear of a turning car ahead (%s->%s behind %s->%s)"
                                 % (a["in"], a["out"], b["in"], b["out"]))


SHAPES = {}


def shape_for(arms):
    key = "".join(arms)
    if key not in SHAPES:
        SHAPES[key] = Shape(arms)
    return SHAPES[key]


# ---------------------------------------------------------------------------------------------
# The network.

class Lane:
    def __init__(self, name, points, speed, junction=None):
        self.name, self.points, self.speed, self.junction = name, points, speed, junction
        self.next = []          # (lane, weight)
        self.conflicts = []
        self.siblings = []      # (lane, clear, gap)
        self.crossings = []     # (crossing index, stop, end)
        self.index = -1

    @property
    def path(self):
        return Path(self.points)


def axis_tag(c):
    return ("P%d" if c > 0 else "M%d") % abs(int(c))


def junction_name(X, Z):
    return "J_%s_%s" % (axis_tag(X), axis_tag(Z))


def build_network():
    lanes = []
    junctions = []
    # Junction approaches and exits by (junction, arm).
    approach_end = {}   # (X, Z, arm) -> stop point in world
    exit_start = {}     # (X, Z, arm) -> lane start in world
    connectors = {}     # (X, Z, arm_in) -> list of connector lanes
    connector_out = {}  # connector lane -> (X, Z, arm_out)
    for Z in ROAD_LINES:
        for X in ROAD_LINES:
            arms = arms_of(X, Z)
            shp = shape_for(arms)
            j = len(junctions)
            junctions.append({"name": junction_name(X, Z), "center": (X, Z), "setback": shp.setback})
            made = []
            for m in shp.moves:
                pts = [(X + p[0], Z + p[1]) for p in m["points"]]
                speed = TOWN_SPEED if m["kind"] == "straight" else math.sqrt(LATERAL_ACCEL * m["radius"])
                lane = Lane("%s_%s%s" % (junctions[j]["name"], m["in"], m["out"]), pts, speed, junction=j)
                lane.kind = m["kind"]
                made.append(lane)
                connectors.setdefault((X, Z, m["in"]), []).append(lane)
                connector_out[lane] = (X, Z, m["out"])
            for i, lane in enumerate(made):
                lane.conflicts = [made[k] for k in shp.conflicts[i]]
                lane.siblings = [(made[k], clear, gap) for k, clear, gap in shp.siblings[i]]
            lanes += made
            for arm in arms:
                a = DIRS[arm]
                h = (-a[0], -a[1])
                approach_end[(X, Z, arm)] = add((X, Z), add(mul(a, ZONE + shp.setback),
                                                             mul(right_of(h), LANE_OFFSET)))
                exit_start[(X, Z, arm)] = add((X, Z), add(mul(a, ZONE), mul(right_of(a), LANE_OFFSET)))

    road_lanes = []
    # Streets between junctions, both ways, along every road line.
    for c in ROAD_LINES:
        for axis in ("x", "z"):
            for lo, hi in zip(ROAD_LINES, ROAD_LINES[1:]):
                if axis == "x":   # the road x = c runs north-south
                    j0, j1 = (c, lo), (c, hi)
                    fwd, back = "N", "S"
                else:             # the road z = c runs east-west
                    j0, j1 = (lo, c), (hi, c)
                    fwd, back = "E", "W"
                # From j0 towards j1: leaves j0 by its fwd arm, comes into j1 from its back arm.
                a = Lane("Road_%s%s_%s_%s%s" % (axis.upper(), axis_tag(c), fwd, axis_tag(lo), axis_tag(hi)),
                         [exit_start[(j0[0], j0[1], fwd)], approach_end[(j1[0], j1[1], back)]], TOWN_SPEED)
                b = Lane("Road_%s%s_%s_%s%s" % (axis.upper(), axis_tag(c), back, axis_tag(hi), axis_tag(lo)),
                         [exit_start[(j1[0], j1[1], back)], approach_end[(j0[0], j0[1], fwd)]], TOWN_SPEED)
                a.starts, a.ends = (j0, fwd), (j1, back)
                b.starts, b.ends = (j1, back), (j0, fwd)
                road_lanes += [a, b]
    # The avenues out of town: in from the edge, out to it.
    for c in AVENUES:
        for axis in ("x", "z"):
            for sign in (-1, 1):
                edge_c = sign * EDGE
                outer = ROAD_LINES[-1] if sign > 0 else ROAD_LINES[0]
                arm = ("N" if sign > 0 else "S") if axis == "x" else ("E" if sign > 0 else "W")
                j = (c, outer) if axis == "x" else (outer, c)
                a = DIRS[arm]
                h_in = (-a[0], -a[1])
                if axis == "x":
                    edge_in = (c + right_of(h_in)[0] * LANE_OFFSET, edge_c)
                    edge_out = (c + right_of(a)[0] * LANE_OFFSET, edge_c)
                else:
                    edge_in = (edge_c, c + right_of(h_in)[1] * LANE_OFFSET)
                    edge_out = (edge_c, c + right_of(a)[1] * LANE_OFFSET)
                tag = "%s%s_%s" % (axis.upper(), axis_tag(c), arm)
                inbound = Lane("Edge_%s_In" % tag, [edge_in, approach_end[(j[0], j[1], arm)]], OPEN_ROAD_SPEED)
                outbound = Lane("Edge_%s_Out" % tag, [exit_start[(j[0], j[1], arm)], edge_out], OPEN_ROAD_SPEED)
                inbound.starts, inbound.ends = None, (j, arm)
                outbound.starts, outbound.ends = (j, arm), None
                road_lanes += [inbound, outbound]

    # Links: a street ending at a junction feeds that approach's movements; a movement feeds the
    # street leaving by its arm.
    by_start = {}
    for lane in road_lanes:
        if lane.starts is not None:
            (jx, jz), arm = lane.starts
            by_start[(jx, jz, arm)] = lane
    for lane in road_lanes:
        if lane.ends is not None:
            (jx, jz), arm = lane.ends
            moves = connectors[(jx, jz, arm)]
            total = sum(TURN_WEIGHTS[m.kind] for m in moves)
            lane.next = [(m, TURN_WEIGHTS[m.kind] / total) for m in moves]
    for lane, key in connector_out.items():
        lane.next = [(by_start[key], 1.0)]
    everything = road_lanes + lanes
    for i, lane in enumerate(everything):
        lane.index = i
    crossings = place_crossings(road_lanes)
    check_passing(road_lanes)
    check_parked_cars(everything)
    return everything, junctions, crossings


def place_crossings(road_lanes):
    crossings = []
    for c in AVENUES:
        # Across the road z = c at x = 0, and across the road x = c at z = 0.
        for along_axis, centre in (("x", (0.0, c)), ("z", (c, 0.0))):
            k = len(crossings)
            if along_axis == "x":
                size = (2 * (ZEBRA_HALF_LENGTH + CROSSING_MARGIN), town.ROAD + 2 * CURB_MARGIN)
                name = "Zebra_Z%s" % axis_tag(c)
            else:
                size = (town.ROAD + 2 * CURB_MARGIN, 2 * (ZEBRA_HALF_LENGTH + CROSSING_MARGIN))
                name = "Zebra_X%s" % axis_tag(c)
            crossings.append({"name": name, "center": centre, "size": size})
            for lane in road_lanes:
                p0, p1 = lane.points[0], lane.points[-1]
                d = norm(sub(p1, p0))
                # Only the street lanes that run over this zebra's stripes.
                lateral = abs((centre[1] - p0[1]) if along_axis == "x" else (centre[0] - p0[0]))
                if lateral > HALF_ROAD or abs(d[0 if along_axis == "x" else 1]) < 0.99:
                    continue
                along = dot(sub(centre, p0), d)
                start = along - ZEBRA_HALF_LENGTH
                if start <= 0 or along + ZEBRA_HALF_LENGTH >= lane.path.length:
                    continue
                lane.crossings.append((k, start - STOP_BEFORE_ZEBRA, along + ZEBRA_HALF_LENGTH))
    return crossings


def check_passing(road_lanes):
    """Cars on the two lanes of one street pass each other clear."""
    gap = 2 * LANE_OFFSET - CAR_WIDTH
    if gap < PASSING_CLEARANCE:
        raise SystemExit("gen_lanes: cars on opposite lanes would pass %.3f m apart (need %.2f m)"
                         % (gap, PASSING_CLEARANCE))


def parked_boxes():
    boxes = []
    for car in town.parked_cars(town.Rng(3)):
        x, _, z = car["position"]
        yaw = math.radians(car.get("rotation", [0, 0, 0])[1])
        axis = (math.cos(yaw), -math.sin(yaw))
        boxes.append((car["name"], Box((x, z), axis, PARKED_COLLIDER[0] / 2, PARKED_COLLIDER[2] / 2)))
    return boxes


def check_parked_cars(lanes):
    """No lane runs a car into the cars parked along the curbs: a street's straight corridor, and
    every box a car sweeps through a junction."""
    parked = parked_boxes()
    for lane in lanes:
        if lane.junction is None:
            p0, p1 = lane.points[0], lane.points[-1]
            d = norm(sub(p1, p0))
            length = lane.path.length
            corridor = Box(mul(add(p0, p1), 0.5), d, length / 2 + CAR_LENGTH, CAR_WIDTH / 2)
            for name, car in parked:
                if separation(corridor, car) < PARKED_CLEARANCE:
                    raise SystemExit("gen_lanes: lane %s runs into the parked car %s" % (lane.name, name))
            continue
        sw = Sweep(lane.path)
        for name, car in parked:
            if math.dist(car.c, lane.points[0]) > sw.end + 6:
                continue
            if not never_closer(lambda x, y: (car, sw.box(y)), ((0.0, 0.0), (0.0, sw.end)), (0.0, sw.lip),
                                PARKED_CLEARANCE):
                raise SystemExit("gen_lanes: lane %s runs into the parked car %s" % (lane.name, name))


# ---------------------------------------------------------------------------------------------
# Output

def lane_json(lane):
    o = {"name": lane.name, "points": [[r6(p[0]), r6(p[1])] for p in lane.points], "speed": r6(lane.speed)}
    if lane.next:
        o["next"] = [n.index for n, _ in lane.next]
        if len(lane.next) > 1:
            o["weights"] = [r6(w) for _, w in lane.next]
    if lane.junction is not None:
        o["junction"] = lane.junction
        o["conflicts"] = sorted(x.index for x in lane.conflicts)
        o["siblings"] = [{"lane": x.index, "clear": r6(clear), "gap": r6(gap)}
                         for x, clear, gap in sorted(lane.siblings, key=lambda t: t[0].index)]
    if lane.crossings:
        o["crossings"] = [{"crossing": k, "stop": r6(stop), "end": r6(end)} for k, stop, end in lane.crossings]
    return o


def lanes_file():
    lanes, junctions, crossings = build_network()
    c = town.compact
    out = ['{', '"format": 1,',
           '"height": 0,',
           '"car": %s,' % c({"length": r6(CAR_LENGTH), "width": r6(CAR_WIDTH)}),
           '"junctions": [']
    out.append(",\n".join("  " + c({"name": j["name"], "center": [r6(j["center"][0]), r6(j["center"][1])],
                                       "setback": r6(j["setback"])}) for j in junctions))
    out.append('],')
    out.append('"crossings": [')
    out.append(",\n".join("  " + c({"name": k["name"],
                                       "center": [r6(k["center"][0]), r6(CROSSING_HEIGHT / 2 - 0.1), r6(k["center"][1])],
                                       "size": [r6(k["size"][0]), r6(CROSSING_HEIGHT), r6(k["size"][1])]})
                          for k in crossings))
    out.append('],')
    out.append('"lanes": [')
    out.append(",\n".join("  " + c(lane_json(lane)) for lane in lanes))
    out.append(']')
    out.append('}')
    return "\n".join(out) + "\n"


# The moving car's body is the parked car's parts merged into one mesh per material, so that a
# car moved every frame is six objects rather than fifteen: the body (which takes the colour)
# on the root, then glass, trim, lamps, tail lamps and tyres.
CAR_PIECES = (("", "car_red", True), ("Glass", "car_glass", True), ("Trim", "trim_dark", True),
              ("Lamps", "car_light", False), ("TailLamps", "cloth_red", False), ("Tyres", "tyre", True))
CYLINDER_SEGMENTS = 16  # as the engine's own cylinder


def rotation_matrix(euler):
    """The engine's Euler rotation (z, then x, then y) as a matrix."""
    x, y, z = (math.radians(a) for a in euler)
    rx = [[1, 0, 0], [0, math.cos(x), -math.sin(x)], [0, math.sin(x), math.cos(x)]]
    ry = [[math.cos(y), 0, math.sin(y)], [0, 1, 0], [-math.sin(y), 0, math.cos(y)]]
    rz = [[math.cos(z), -math.sin(z), 0], [math.sin(z), math.cos(z), 0], [0, 0, 1]]

    def mm(a, b):
        return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
    return mm(ry, mm(rx, rz))


class MeshPiece:
    """Unit primitives placed by position, rotation and scale, gathered into one mesh."""

    def __init__(self, name):
        self.name = name
        self.v, self.n, self.idx = [], [], []

    def _vertex(self, p, n, pos, rot, scale):
        q = [p[i] * scale[i] for i in range(3)]
        w = [sum(rot[i][k] * q[k] for k in range(3)) + pos[i] for i in range(3)]
        m = [n[i] / scale[i] for i in range(3)]
        m = [sum(rot[i][k] * m[k] for k in range(3)) for i in range(3)]
        length = math.sqrt(sum(c * c for c in m)) or 1
        self.v.append(w)
        self.n.append([c / length for c in m])
        return len(self.v) - 1

    def _tri(self, a, b, c):
        # Front faces wind clockwise seen from the front: their cross product points along the normals.
        va, vb, vc = self.v[a], self.v[b], self.v[c]
        e1 = [vb[i] - va[i] for i in range(3)]
        e2 = [vc[i] - va[i] for i in range(3)]
        face = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]]
        normal = [self.n[a][i] + self.n[b][i] + self.n[c][i] for i in range(3)]
        if sum(face[i] * normal[i] for i in range(3)) < 0:
            b, c = c, b
        self.idx += [a, b, c]

    def box(self, pos, rot, scale):
        for axis in range(3):
            for sign in (-1, 1):
                u, w = (axis + 1) % 3, (axis + 2) % 3
                normal = [0, 0, 0]
                normal[axis] = sign
                corners = []
                for cu, cw in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                    p = [0, 0, 0]
                    p[axis], p[u], p[w] = 0.5 * sign, 0.5 * cu, 0.5 * cw
                    corners.append(self._vertex(p, normal, pos, rot, scale))
                self._tri(corners[0], corners[1], corners[2])
                self._tri(corners[0], corners[2], corners[3])

    def cylinder(self, pos, rot, scale):
        """The engine's cylinder: diameter 1, from y = -1 to 1."""
        seg = CYLINDER_SEGMENTS
        ring = []
        for k in range(seg):
            a = 2 * math.pi * k / seg
            sa, ca = math.sin(a), math.cos(a)
            ring.append((self._vertex([0.5 * sa, 1, 0.5 * ca], [sa, 0, ca], pos, rot, scale),
                         self._vertex([0.5 * sa, -1, 0.5 * ca], [sa, 0, ca], pos, rot, scale)))
        for k in range(seg):
            (a0, a1), (b0, b1) = ring[k], ring[(k + 1) % seg]
            self._tri(a0, b0, b1)
            self._tri(a0, b1, a1)
        for y in (1, -1):
            centre = self._vertex([0, y, 0], [0, y, 0], pos, rot, scale)
            rim = [self._vertex([0.5 * math.sin(2 * math.pi * k / seg), y, 0.5 * math.cos(2 * math.pi * k / seg)],
                                [0, y, 0], pos, rot, scale) for k in range(seg)]
            for k in range(seg):
                self._tri(centre, rim[k], rim[(k + 1) % seg])

    def dump(self):
        def n4(x):
            v = round(float(x), 4)
            return 0 if v == 0 else (int(v) if v == int(v) else v)
        return ('{"name": %s,\n "vertices": %s,\n "normals": %s,\n "indices": %s}\n'
                % (json.dumps(self.name), json.dumps([n4(x) for p in self.v for x in p], separators=(",", ":")),
                   json.dumps([n4(x) for p in self.n for x in p], separators=(",", ":")),
                   json.dumps(self.idx, separators=(",", ":"))))


def car_mesh_name(piece):
    return "traffic_car_" + (piece.lower() if piece else "body")


def car_meshes():
    """The parked car's parts (tools/gen_town.py), merged by material."""
    pieces = {material: MeshPiece(car_mesh_name(name)) for name, material, _ in CAR_PIECES}
    for part in town.prop_car()["children"]:
        fields = part["components"][0]["fields"]
        material = fields["materials"][0][len("town_"):]
        if material not in pieces:
            raise SystemExit("gen_lanes: the parked car has a part in %s, which the moving car has no piece for"
                             % material)
        pos = part.get("position", [0, 0, 0])
        rot = rotation_matrix(part.get("rotation", [0, 0, 0]))
        scale = part.get("scale", [1, 1, 1])
        if fields["mesh"] == "box":
            pieces[material].box(pos, rot, scale)
        elif fields["mesh"] == "cylinder":
            pieces[material].cylinder(pos, rot, scale)
        else:
            raise SystemExit("gen_lanes: the parked car has a %s part, which the moving car cannot merge" % fields["mesh"])
    return [pieces[material] for _, material, _ in CAR_PIECES]


def traffic_car():
    parked = town.prop_car()
    renderers = []
    for name, material, shadows in CAR_PIECES:
        fields = {"mesh": "meshes/%s.json" % car_mesh_name(name), "materials": [town.mat(material)]}
        if not shadows:
            fields["castShadows"] = False
        renderers.append((name, town.comp("MeshRenderer", **fields)))
    # A moving car is no part of the navmesh: people find their way round it as it passes.
    collider = [c for c in parked["components"] if c["type"] == "BoxCollider"]
    root = town.obj("TrafficCar", scale=(CAR_SCALE, CAR_SCALE, CAR_SCALE), tag=town.OBSTACLE_TAG,
                    components=collider + [renderers[0][1]],
                    children=[town.obj(name, components=[r]) for name, r in renderers[1:]])
    return root


def traffic_car_variant(colour):
    return {"prefab": "traffic_car", "name": "TrafficCar", "overrides": town.recolour([""], town.mat(colour))}


def car_prefab_names():
    return ["traffic_car_" + colour[len("car_"):] for colour in CAR_COLOURS]


def traffic_pair(active, cars=48, initial=30):
    """The two objects a level switches: the manager drives the cars, the spawner fills the
    streets and lets new cars in at the edges of town."""
    manager = town.obj("TrafficManager", oid="manager", active=active, components=[
        town.comp("TrafficManager", lanes="traffic/lanes.json",
                  carPrefabs=["prefab:" + n for n in car_prefab_names()], maxCars=cars)])
    spawner = town.obj("TrafficSpawner", oid="spawner", active=active, components=[
        town.comp("TrafficSpawner", manager="#manager/TrafficManager", initialCars=initial, spawnInterval=2.5)])
    return town.obj("Traffic", children=[manager, spawner])


# The sandbox: a camera above the square's south-east corner looking down on the junction beyond
# it and the zebra between the tower and the square, where people walk to and fro; the traffic is
# on, with a few more cars than a level has.
SANDBOX_CAMERA = (8.0, 22.0, -8.0)
SANDBOX_LOOK_AT = (20.0, 0.0, -22.0)
SANDBOX_CARS = 64
CROSSING_ENDS = ((0.6, -27.6), (-0.6, -16.4))
CROSSING_WALKERS = [("pedestrian_a", (0.5, -27.6)), ("pedestrian_b", (-0.8, -16.4)), ("pedestrian_c", (-1.0, -27.8)),
                    ("pedestrian_a", (1.2, -16.3))]


def look_rotation(eye, at):
    d = (at[0] - eye[0], at[1] - eye[1], at[2] - eye[2])
    yaw = math.degrees(math.atan2(d[0], d[2]))
    pitch = -math.degrees(math.atan2(d[1], math.hypot(d[0], d[2])))
    return (pitch, yaw, 0)


def sandbox_scene():
    camera = town.obj("TrafficCamera", pos=SANDBOX_CAMERA, rot=look_rotation(SANDBOX_CAMERA, SANDBOX_LOOK_AT),
                      tag="MainCamera",
                      components=[town.comp("Camera", fieldOfView=55, nearClipPlane=0.2, farClipPlane=700)])
    y = town.CURB
    (sx, sz), (nx, nz) = CROSSING_ENDS
    ends = town.obj("CrossingEnds", children=[town.empty("South", pos=(sx, y, sz)),
                                              town.empty("North", pos=(nx, y, nz))])
    people = []
    for i, (prefab, (x, z)) in enumerate(CROSSING_WALKERS):
        people.append({"prefab": prefab, "name": "Walker_%d" % i, "position": town.vec(x, y + 0.05, z),
                       "components": [town.comp("SandboxWalker", pointsRoot="#ends", minTravel=6, pauseMin=1,
                                                pauseMax=4)]})
    ends["id"] = "ends"
    objects = [camera, traffic_pair(True, SANDBOX_CARS, SANDBOX_CARS - 16), ends, town.obj("People", children=people)]
    return town.dump_scene("TrafficSandbox", None, objects, include="town_daylight")


def outputs():
    files = {os.path.join(CONTENT, "traffic", "lanes.json"): lanes_file()}
    prefabs = os.path.join(CONTENT, "prefabs")
    files[os.path.join(prefabs, "traffic_car.json")] = town.dump_prefab(traffic_car())
    for piece in car_meshes():
        files[os.path.join(CONTENT, "meshes", piece.name + ".json")] = piece.dump()
    for colour, name in zip(CAR_COLOURS, car_prefab_names()):
        files[os.path.join(prefabs, name + ".json")] = town.dump_prefab(traffic_car_variant(colour))
    files[os.path.join(prefabs, "traffic.json")] = town.dump_prefab(traffic_pair(False))
    files[os.path.join(CONTENT, "scenes", "TrafficSandbox.json")] = sandbox_scene()
    return files


def main(argv):
    return town.write_files(outputs(), argv, "gen_lanes.py")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
