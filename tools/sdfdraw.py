"""A small anti-aliased painter for the content tools: shapes are signed distance functions
(negative inside, in pixels), painted in order with coverage from the distance, so edges are
smooth at any size without supersampling. Pure Python and deterministic.
"""
import math

from pngio import png_bytes


class Shape:
    """A signed distance function with a bounding box (x0, y0, x1, y1) in pixels."""

    def __init__(self, fn, box):
        self.fn, self.box = fn, box

    def __and__(self, other):  # intersection
        return Shape(lambda x, y: max(self.fn(x, y), other.fn(x, y)), _meet(self.box, other.box))

    def __or__(self, other):  # union
        return Shape(lambda x, y: min(self.fn(x, y), other.fn(x, y)), _join(self.box, other.box))

    def __sub__(self, other):  # difference
        return Shape(lambda x, y: max(self.fn(x, y), -other.fn(x, y)), self.box)


def _meet(a, b):
    return (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))


def _join(a, b):
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def ellipse(cx, cy, rx, ry):
    k = min(rx, ry)
    return Shape(lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * k, (cx - rx, cy - ry, cx + rx, cy + ry))


def rbox(cx, cy, hw, hh, r):
    def fn(x, y):
        qx, qy = abs(x - cx) - hw + r, abs(y - cy) - hh + r
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r
    return Shape(fn, (cx - hw, cy - hh, cx + hw, cy + hh))


def capsule(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy or 1e-9

    def fn(x, y):
        t = min(1.0, max(0.0, ((x - ax) * dx + (y - ay) * dy) / ll))
        return math.hypot(x - ax - dx * t, y - ay - dy * t) - r
    return Shape(fn, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r))


def polygon(pts):
    n = len(pts)

    def fn(x, y):
        d = float("inf")
        inside = False
        for i in range(n):
            ax, ay = pts[i]
            bx, by = pts[i - 1]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            ll = ex * ex + ey * ey or 1e-9
            t = min(1.0, max(0.0, (wx * ex + wy * ey) / ll))
            d = min(d, math.hypot(wx - ex * t, wy - ey * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / (ey or 1e-9):
                inside = not inside
        return -d if inside else d
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return Shape(fn, (min(xs), min(ys), max(xs), max(ys)))


def halfplane(nx, ny, c):
    """Inside where nx*x + ny*y < c (n need not be unit)."""
    k = math.hypot(nx, ny)
    return Shape(lambda x, y: (nx * x + ny * y - c) / k, (-1e9, -1e9, 1e9, 1e9))


def ring(cx, cy, r, width):
    return Shape(lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2, (cx - r - width, cy - r - width,
                                                                               cx + r + width, cy + r + width))


def rotated(pts, cx, cy, deg):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in pts]


def vgrad(top, bottom, y0, y1):
    """A colour function blending top to bottom between rows y0 and y1."""
    def fn(x, y):
        t = min(1.0, max(0.0, (y - y0) / ((y1 - y0) or 1)))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))
    return fn


def rgrad(inner, outer, cx, cy, r):
    def fn(x, y):
        t = min(1.0, math.hypot(x - cx, y - cy) / r)
        return tuple(a + (b - a) * t for a, b in zip(inner, outer))
    return fn


def hexc(text, alpha=1.0):
    text = text.lstrip("#")
    return (int(text[0:2], 16) / 255, int(text[2:4], 16) / 255, int(text[4:6], 16) / 255, alpha)


def shade(color, k):
    return (min(1.0, color[0] * k), min(1.0, color[1] * k), min(1.0, color[2] * k), color[3])


class Canvas:
    """Premultiplied RGBA floats; paint() composites a shape over what is there."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [0.0] * (w * h * 4)
        self.clip = None

    def paint(self, shape, color, soft=1.0):
        if self.clip is not None:
            shape = shape & self.clip
        x0, y0, x1, y1 = shape.box
        ix0, iy0 = max(0, int(math.floor(x0 - soft - 1))), max(0, int(math.floor(y0 - soft - 1)))
        ix1, iy1 = min(self.w, int(math.ceil(x1 + soft + 1))), min(self.h, int(math.ceil(y1 + soft + 1)))
        fn, px, w = shape.fn, self.px, self.w
        const = None if callable(color) else color
        for y in range(iy0, iy1):
            fy = y + 0.5
            for x in range(ix0, ix1):
                d = fn(x + 0.5, fy)
                cov = 0.5 - d / soft
                if cov <= 0.0:
                    continue
                if cov > 1.0:
                    cov = 1.0
                r, g, b, a = const or color(x + 0.5, fy)
                a *= cov
                i = (y * w + x) * 4
                k = 1.0 - a
                px[i] = r * a + px[i] * k
                px[i + 1] = g * a + px[i + 1] * k
                px[i + 2] = b * a + px[i + 2] * k
                px[i + 3] = a + px[i + 3] * k

    def png(self):
        out = bytearray(self.w * self.h * 4)
        px = self.px
        for i in range(0, len(px), 4):
            a = px[i + 3]
            if a <= 0.0:
                continue
            for c in range(3):
                out[i + c] = max(0, min(255, int(px[i + c] / a * 255.0 + 0.5)))
            out[i + 3] = max(0, min(255, int(a * 255.0 + 0.5)))
        return png_bytes(self.w, self.h, out)
