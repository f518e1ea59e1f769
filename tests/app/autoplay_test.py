#!/usr/bin/env python3
"""The autoplay bot headless: it wins a level and says so in one line; a recorded run of it
replays to the same end.

    autoplay_test.py LONGSHOT win LEVEL            # the bot wins LEVEL
    autoplay_test.py LONGSHOT record_replay LEVEL  # record the bot's run, replay it, compare
"""

import os
import re
import subprocess
import sys
import tempfile

LINE = re.compile(r"^autoplay: level (\d+) (won|lost|unfinished) reason (-?\d+) shots (\d+) headshots (\d+) "
                  r"game (\d+\.\d) s real (\d+\.\d\d) s$")
SEED = "20240"


def run(longshot, args, data):
    cmd = [longshot, "--headless", "--data-dir", data, "--fresh-data"] + args
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=900)
    return p, "$ %s\nexit %d\n%s%s" % (" ".join(cmd), p.returncode, p.stdout, p.stderr)


def summary(p, said):
    lines = [line for line in p.stdout.splitlines() if line.startswith("autoplay:")]
    if len(lines) != 1:
        sys.exit("expected one autoplay line, got %d\n%s" % (len(lines), said))
    m = LINE.match(lines[0])
    if not m:
        sys.exit("the autoplay line is not in its form: %r\n%s" % (lines[0], said))
    return m


def state_hash(p, said):
    found = [line.split()[1] for line in p.stdout.splitlines() if line.startswith("hash ")]
    if len(found) != 1:
        sys.exit("expected one hash line\n%s" % said)
    return found[0]


def win(longshot, level):
    with tempfile.TemporaryDirectory(prefix="longshot-autoplay-") as tmp:
        p, said = run(longshot, ["--autoplay", "--level", level, "--seed", SEED], os.path.join(tmp, "data"))
    m = summary(p, said)
    if m.group(1) != level or m.group(2) != "won" or m.group(3) != "-1" or p.returncode != 0:
        sys.exit("the bot did not win level %s (exit %d)\n%s" % (level, p.returncode, said))
    if int(m.group(4)) < 1 or float(m.group(6)) <= 0:
        sys.exit("a win without a shot or without game time\n%s" % said)
    print(m.group(0))


def record_replay(longshot, level):
    with tempfile.TemporaryDirectory(prefix="longshot-replay-") as tmp:
        log = os.path.join(tmp, "run.log")
        rec, rec_said = run(longshot, ["--autoplay", "--level", level, "--seed", SEED, "--record", log, "--hash"],
                            os.path.join(tmp, "rec"))
        if not os.path.exists(log):
            sys.exit("no input log was written\n%s" % rec_said)
        play, play_said = run(longshot, ["--replay", log, "--hash"], os.path.join(tmp, "play"))
    said = rec_said + "\n" + play_said
    recorded, replayed = summary(rec, rec_said), summary(play, play_said)
    if state_hash(rec, rec_said) != state_hash(play, play_said):
        sys.exit("the replay ended in another state\n%s" % said)
    # Everything but the wall-clock time is the same run.
    if recorded.groups()[:6] != replayed.groups()[:6] or rec.returncode != play.returncode:
        sys.exit("the replay's line or exit differs from the recording's\n%s" % said)
    if int(recorded.group(4)) < 1:
        sys.exit("the recorded run fired no shot: nothing was compared\n%s" % said)
    print(recorded.group(0))
    print(replayed.group(0))


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[2] not in ("win", "record_replay"):
        sys.exit(__doc__)
    {"win": win, "record_replay": record_replay}[sys.argv[2]](sys.argv[1], sys.argv[3])
