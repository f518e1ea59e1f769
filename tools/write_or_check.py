"""What every content generator does with its output: write the files, or, with --check, compare
them with what is committed and name each one that differs ("content/X is out of date: run
python3 tools/Y.py"), so a ctest catches content that drifted from its tool."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def write_or_check(files, tool, check):
    """files: {absolute path: str or bytes}. Returns the number of stale files (0 when writing)."""
    stale = 0
    for path, data in files.items():
        binary = isinstance(data, bytes)
        if check:
            try:
                with open(path, "rb" if binary else "r") as fh:
                    same = fh.read() == data
            except OSError:
                same = False
            if not same:
                print("%s is out of date: run python3 tools/%s" % (os.path.relpath(path, ROOT).replace(os.sep, "/"), tool))
                stale += 1
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb" if binary else "w") as fh:
            fh.write(data)
    return stale
