#!/usr/bin/env python3
"""The phone's GL path: the town drawn by the GLES build on Mesa's ES 3 context looks like the
desktop build's picture of the same moment.

    gles_render_test.py LONGSHOT LONGSHOT_GLES OUT_DIR

Both executables draw the sandbox offscreen at the same game time; the pictures (kept in
OUT_DIR for a look) may differ by rounding, never by a missing pass or a broken shader.
"""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from png_diff import PngError, compare, distinct_colours, read_png  # noqa: E402

WIDTH, HEIGHT, AT = 480, 270, 1.5
# Rounding in the two shader dialects moves a colour by a step or two; a lost shadow, texture or
# pass moves thousands of pixels by far more.
MEAN_LIMIT = 1.5
PIXEL_TOLERANCE = 24
OFF_SHARE_LIMIT = 0.005
GL_LINE = re.compile(r"^GL (.+?) on (.+)$")


def draw(exe, out_dir, name):
    data = os.path.join(out_dir, name + "-data")
    shot = os.path.join(out_dir, name + ".png")
    if os.path.exists(shot):
        os.remove(shot)
    cmd = [exe, "--offscreen", "--scene", "Sandbox", "--no-ads", "--seed", "7", "--width", str(WIDTH),
           "--height", str(HEIGHT), "--data-dir", data, "--fresh-data", "--screenshot", shot, "--at", str(AT),
           "--seconds", str(AT + 0.1)]
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=600, env=env)
    said = "$ %s\nexit %d\n%s%s" % (" ".join(cmd), p.returncode, p.stdout, p.stderr)
    if p.returncode != 0 or not os.path.exists(shot):
        sys.exit("%s did not draw the town\n%s" % (name, said))
    versions = [m.group(1) for m in map(GL_LINE.match, (p.stdout + p.stderr).splitlines()) if m]
    if len(versions) != 1:
        sys.exit("%s: expected one GL version line\n%s" % (name, said))
    return shot, versions[0]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    desktop_exe, gles_exe, out_dir = sys.argv[1:]
    os.makedirs(out_dir, exist_ok=True)
    desktop_png, desktop_gl = draw(desktop_exe, out_dir, "desktop")
    gles_png, gles_gl = draw(gles_exe, out_dir, "gles")
    if not gles_gl.startswith("OpenGL ES 3"):
        sys.exit("the GLES build runs on %r, not an ES 3 context" % gles_gl)
    if "OpenGL ES" in desktop_gl:
        sys.exit("the desktop build runs on an ES context (%r)" % desktop_gl)
    try:
        desktop, gles = read_png(desktop_png), read_png(gles_png)
        mean, off = compare(desktop, gles, PIXEL_TOLERANCE)
    except PngError as e:
        sys.exit(str(e))
    # Two blank frames would match; the town has sky, roofs, streets, trees and shadows.
    for name, image in (("desktop", desktop), ("gles", gles)):
        if distinct_colours(image) < 300:
            sys.exit("the %s picture is nearly blank (%s)" % (name, os.path.join(out_dir, name + ".png")))
    print("desktop %s, gles %s: mean channel difference %.3f, %.3f%% of pixels off by more than %d"
          % (desktop_gl, gles_gl, mean, off * 100, PIXEL_TOLERANCE))
    if mean > MEAN_LIMIT or off > OFF_SHARE_LIMIT:
        sys.exit("the GLES picture differs from the desktop one (limits: mean %.1f, %.1f%% of pixels); see %s"
                 % (MEAN_LIMIT, OFF_SHARE_LIMIT * 100, out_dir))
    for name in ("desktop", "gles"):
        shutil.rmtree(os.path.join(out_dir, name + "-data"), ignore_errors=True)


if __name__ == "__main__":
    main()
