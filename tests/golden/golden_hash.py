#!/usr/bin/env python3
"""The golden-hash determinism test: runs a fixed scene headless for a fixed span at a fixed seed
and compares `longshot --hash` with the value kept in tests/golden/determinism_golden.hash.

    python3 tests/golden/golden_hash.py                 # check (what the ctest determinism.golden runs)
    python3 tests/golden/golden_hash.py --update        # refresh the golden value on purpose

A refresh runs the scene twice and refuses to write when the two runs disagree. See
docs/determinism.md for when a refresh is the right answer.
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SCENE = os.path.join(ROOT, "tests", "scenes", "determinism_golden.json")
GOLDEN = os.path.join(HERE, "determinism_golden.hash")
FRAMES = 1200  # twenty seconds of 1/60 s frames
SEED = 4242
REFRESH = "python3 tests/golden/golden_hash.py --update"

HEADER = """# World state hash of tests/scenes/determinism_golden.json after %d headless frames at seed %d
# (falling and colliding bodies, a joint, navmesh walkers with animators and posers, a timed sequence).
# A change here means a change of the simulation. Refresh on purpose only, with:
#     %s
# and say why in the commit (docs/determinism.md).
""" % (FRAMES, SEED, REFRESH)


def run_hash(longshot):
    """Runs the scene once in a fresh data folder; returns (hash or None, what the run printed)."""
    env = dict(os.environ)
    env.setdefault("LONGSHOT_CONTENT_DIR", os.path.join(ROOT, "content"))
    with tempfile.TemporaryDirectory(prefix="longshot-golden-") as data:
        cmd = [longshot, "--headless", "--scene", SCENE, "--frames", str(FRAMES), "--seed", str(SEED),
               "--data-dir", os.path.join(data, "data"), "--fresh-data", "--no-ads", "--hash"]
        p = subprocess.run(cmd, cwd=ROOT, env=env, capture_output=True, text=True)
    found = None
    for line in p.stdout.splitlines():
        if line.startswith("hash "):
            found = line.split()[1]
    if p.returncode != 0:
        found = None
    return found, "$ %s\nexit %d\n%s%s" % (" ".join(cmd), p.returncode, p.stdout, p.stderr)


def read_golden():
    if not os.path.isfile(GOLDEN):
        return None
    with open(GOLDEN, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                return line
    return None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--longshot", default=os.path.join(ROOT, "build", "debug", "longshot"),
                        help="the executable to run (default: the debug build that make test uses)")
    parser.add_argument("--update", action="store_true", help="write the current hash as the golden value")
    args = parser.parse_args(argv)
    if not os.access(args.longshot, os.X_OK):
        print("golden_hash: no executable at %s (build first)" % args.longshot, file=sys.stderr)
        return 2

    first, log = run_hash(args.longshot)
    if first is None:
        print("golden_hash: the run failed or printed no hash\n" + log, file=sys.stderr)
        return 1

    if args.update:
        second, log2 = run_hash(args.longshot)
        if second != first:
            print("golden_hash: two runs disagree (%s, then %s); the simulation is not deterministic, "
                  "nothing written\n%s" % (first, second, log2), file=sys.stderr)
            return 1
        old = read_golden()
        with open(GOLDEN, "w", encoding="utf-8") as f:
            f.write(HEADER + first + "\n")
        print("golden_hash: %s -> %s written to %s" % (old, first, os.path.relpath(GOLDEN, ROOT)))
        return 0

    golden = read_golden()
    if golden is None:
        print("golden_hash: no golden value in %s; create it with: %s" % (os.path.relpath(GOLDEN, ROOT), REFRESH),
              file=sys.stderr)
        return 1
    if first == golden:
        print("golden_hash: %s matches" % first)
        return 0
    # A second run tells a changed simulation from one that no longer repeats itself.
    second, _ = run_hash(args.longshot)
    if second == first:
        verdict = ("The run repeats itself, so something changed what the simulation does. If that change is "
                   "intended (a physics, navigation, animation or sequence change), refresh the golden value "
                   "with:\n    %s\nand say why in the commit. If not, find what moved (docs/determinism.md)." % REFRESH)
    else:
        verdict = ("A second run gave %s: the simulation is no longer deterministic. Do not refresh; find the "
                   "source of the drift (docs/determinism.md)." % second)
    print("golden_hash: hash %s differs from the golden %s.\n%s\n\n%s" % (first, golden, verdict, log),
          file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
