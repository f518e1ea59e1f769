"""Reading the game's PNG screenshots and comparing two of them with a tolerance.

Only what the game writes is read: 8-bit greyscale, RGB or RGBA, not interlaced. Standard
library only, so tests need no image package.
"""
import struct
import sys
import zlib


class PngError(Exception):
    pass


def read_png(path):
    """Returns (width, height, rows): rows is a list of bytearrays of RGB triples."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise PngError(f"{path}: not a PNG file")
    pos, idat, header = 8, [], None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        raise PngError(f"{path}: no header")
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise PngError(f"{path}: only 8-bit grey, RGB or RGBA without interlace is read")
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    if len(raw) != (stride + 1) * height:
        raise PngError(f"{path}: the image data has the wrong size")
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        unfilter(kind, line, prev, channels, path)
        rows.append(line)
        prev = line
    return width, height, [to_rgb(r, channels) for r in rows]


def unfilter(kind, line, prev, bpp, path):
    n = len(line)
    if kind == 0:
        return
    if kind == 1:
        for i in range(bpp, n):
            line[i] = (line[i] + line[i - bpp]) & 255
    elif kind == 2:
        for i in range(n):
            line[i] = (line[i] + prev[i]) & 255
    elif kind == 3:
        for i in range(n):
            left = line[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
    elif kind == 4:
        for i in range(n):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            line[i] = (line[i] + pred) & 255
    else:
        raise PngError(f"{path}: unknown row filter {kind}")


def to_rgb(row, channels):
    if channels == 3:
        return row
    if channels == 1:
        out = bytearray(len(row) * 3)
        out[0::3] = row
        out[1::3] = row
        out[2::3] = row
        return out
    out = bytearray(len(row) // 4 * 3)
    out[0::3] = row[0::4]
    out[1::3] = row[1::4]
    out[2::3] = row[2::4]
    return out


def compare(a, b, pixel_tolerance=24):
    """Mean absolute channel difference and the share of pixels with any channel off by more
    than pixel_tolerance, of two images of the same size."""
    wa, ha, ra = a
    wb, hb, rb = b
    if (wa, ha) != (wb, hb):
        raise PngError(f"sizes differ: {wa}x{ha} and {wb}x{hb}")
    total, off = 0, 0
    for la, lb in zip(ra, rb):
        diffs = [abs(x - y) for x, y in zip(la, lb)]
        total += sum(diffs)
        for i in range(0, len(diffs), 3):
            if max(diffs[i], diffs[i + 1], diffs[i + 2]) > pixel_tolerance:
                off += 1
    pixels = wa * ha
    return total / (pixels * 3), off / pixels


def distinct_colours(image, step=7):
    """How many distinct colours a sparse grid of the image holds (a blank frame has one)."""
    _, _, rows = image
    seen = set()
    for row in rows[::step]:
        for i in range(0, len(row), 3 * step):
            seen.add(bytes(row[i:i + 3]))
    return len(seen)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: png_diff.py A.png B.png")
    mean, share = compare(read_png(sys.argv[1]), read_png(sys.argv[2]))
    print(f"mean channel difference {mean:.3f}, pixels off {share * 100:.3f}%")
