"""What every content generator does with its output: write the files, or, with --check, compare
them with what is committed and name each one that differs ("content/X is out of date: run
python3 tools/Y.py"), so a ctest catches content that drifted from its tool."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _same(path, data):
    try:
        if isinstance(data, bytes):
            with open(path, "rb") as fh:
                return fh.read() == data
        with open(path, encoding="utf-8", newline="") as fh:
            return fh.read() == data
    except OSError:
        return False


def write_or_check(files, tool, check, announce=False):
    """files: {absolute path: str or bytes}. Returns the number of stale files (0 when writing).
    Only files whose bytes change are written (an unchanged file keeps its time); `announce`
    prints "wrote X" for each."""
    stale = 0
    for path in sorted(files):
        data = files[path]
        if _same(path, data):
            continue
        rel = os.path.relpath(path, ROOT).replace(os.sep, "/")
        if check:
            print("%s is out of date: run python3 tools/%s" % (rel, tool))
            stale += 1
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(data, bytes):
            with open(path, "wb") as fh:
                fh.write(data)
        else:
            with open(path, "w", encoding="utf-8", newline="\n") as fh:
                fh.write(data)
        if announce:
            print("wrote " + rel)
    return stale
