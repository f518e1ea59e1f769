#!/usr/bin/env python3
"""Converts the profile flags once from Debian's public-domain flag set (package
iso-flags-png-320x240, `apt-get install iso-flags-png-320x240`) into content/menus/flags/:
each flag is cut to its picture (the set pads every flag with a transparent margin) and
halved in size. content/menus/flags/manifest.json records the package version and the
SHA-256 of every source and result.

    python3 tools/convert_flags.py           # convert (needs the package)
    python3 tools/convert_flags.py --check   # exit 1 when a flag differs from the manifest;
                                             # with the package present, also converts anew
                                             # and compares
"""
import hashlib
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngio import png_bytes, read_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "content", "menus", "flags")
MANIFEST = os.path.join(OUT, "manifest.json")
PACKAGE = "iso-flags-png-320x240"
SOURCE = "/usr/share/" + PACKAGE

# Flag numbers are stored in the players' preferences: only ever append to this list.
FLAGS = ["us", "gb", "ca", "au", "de", "fr", "it", "es", "br", "mx", "ru", "tr", "in", "pk", "jp", "za"]


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def out_name(i, code):
    return "flag_%02d_%s.png" % (i, code)


def convert(path):
    w, h, px = read_png(path)
    xs = [x for y in range(h) for x in range(w) if px[(y * w + x) * 4 + 3] > 8]
    ys = [y for y in range(h) for x in range(w) if px[(y * w + x) * 4 + 3] > 8]
    x0, x1, y0, y1 = min(xs), max(xs) + 1, min(ys), max(ys) + 1
    # Even sizes halve cleanly.
    x1 -= (x1 - x0) % 2
    y1 -= (y1 - y0) % 2
    ow, oh = (x1 - x0) // 2, (y1 - y0) // 2
    out = bytearray(ow * oh * 4)
    for oy in range(oh):
        for ox in range(ow):
            acc = [0, 0, 0, 0]
            for dy in (0, 1):
                for dx in (0, 1):
                    i = ((y0 + oy * 2 + dy) * w + x0 + ox * 2 + dx) * 4
                    a = px[i + 3]
                    for c in range(3):
                        acc[c] += px[i + c] * a
                    acc[3] += a
            o = (oy * ow + ox) * 4
            if acc[3]:
                for c in range(3):
                    out[o + c] = (acc[c] + acc[3] // 2) // acc[3]
            out[o + 3] = (acc[3] + 2) // 4
    return png_bytes(ow, oh, out)


def package_version():
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", PACKAGE], capture_output=True, text=True,
                              check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return None


def build():
    files = []
    results = {}
    for i, code in enumerate(FLAGS):
        src = os.path.join(SOURCE, code + ".png")
        with open(src, "rb") as fh:
            source = fh.read()
        data = convert(src)
        name = out_name(i, code)
        results[name] = data
        files.append({"file": name, "source": code + ".png", "source_sha256": sha256(source),
                      "sha256": sha256(data)})
    manifest = {"package": PACKAGE, "version": package_version(), "license": "public domain (see LICENSE.txt)",
                "files": files}
    return manifest, results


def check():
    faults = []
    try:
        with open(MANIFEST) as fh:
            manifest = json.load(fh)
    except (OSError, ValueError) as e:
        print("content/menus/flags/manifest.json cannot be read: %s" % e)
        return 1
    names = [out_name(i, c) for i, c in enumerate(FLAGS)]
    if [f["file"] for f in manifest["files"]] != names:
        faults.append("the manifest does not list the flags of tools/convert_flags.py")
    for f in manifest["files"]:
        try:
            with open(os.path.join(OUT, f["file"]), "rb") as fh:
                if sha256(fh.read()) != f["sha256"]:
                    faults.append("%s differs from the manifest" % f["file"])
        except OSError:
            faults.append("%s is missing" % f["file"])
    if os.path.isdir(SOURCE) and not faults:
        fresh, _ = build()
        if fresh["files"] != manifest["files"]:
            faults.append("converting %s anew gives other flags than the manifest records" % PACKAGE)
    for line in faults:
        print("content/menus/flags: " + line + " (run python3 tools/convert_flags.py)")
    return 1 if faults else 0


def main():
    if "--check" in sys.argv:
        return check()
    if not os.path.isdir(SOURCE):
        print("%s is missing: apt-get install %s" % (SOURCE, PACKAGE))
        return 2
    manifest, results = build()
    os.makedirs(OUT, exist_ok=True)
    for name, data in results.items():
        with open(os.path.join(OUT, name), "wb") as fh:
            fh.write(data)
    with open(MANIFEST, "w") as fh:
        fh.write(json.dumps(manifest, indent=1) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
