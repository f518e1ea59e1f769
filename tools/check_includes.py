#!/usr/bin/env python3
"""Checks that every #include in src/ and app/ goes the way the architecture allows.

Run from anywhere: `python3 tools/check_includes.py [--root DIR]`. It prints one line per
fault, `path:line: <include>: why`, and exits 1 when there is any (0 when clean, 2 on bad use).
`make test` runs it as the ctest `seams.includes`.

The rules:

* src/platform includes only the standard library and src/platform.
* Game code includes only the standard library, src/platform and the game floors below
  its own. The floors, lowest first:
      0  core
      1  services (the ads and analytics facade), town
      2  gameplay
      3  mission
      4  menus, and the top-floor components of services
  A folder sees the floors strictly below it and itself; folders on one floor do not see
  each other. Never an src/engine header, never a library header.
* src/services holds files on two floors. The facade (ads, analytics, push) is what the lower
  floors call, so it must stay low; the rewarded coins, cross-promotion and consent
  components drive missions and menus, so they sit on the top floor and may include mission.
  TOP_FLOOR_FILES below names the top-floor files by pattern; every other services file is
  on the facade's floor, and a facade file including a top-floor one is a fault like any
  other upward include. A new top-floor component of services gets a line there.
* Each src/engine/<folder> includes src/platform, the top-level src/engine/*.h headers,
  engine/core, itself and the folders its DEPS file names (one per line, e.g.
  "engine/physics"), plus any standard or library header. The top-level src/engine/*.h
  headers and engine/core see only src/platform, each other and libraries. The engine never
  includes game code.
* app/ may include anything.
* Game tests (tests/<game folder>/) reach the engine only through the shared fixture in
  tests/support/ (which may include the engine): never an src/engine header of their own.
  Like the code they test, they see src/platform and their own floor and those below it;
  test tools and libraries (gtest, a JSON writer used as an independent witness) are fine.
* No include cycle between files of src/, app/ and the game tests.

A quoted include is looked up beside the including file, then under src/ (the include
root), then, for tests, under tests/. An include that names no file of the tree is a standard header when it is one of
the standard library's names; otherwise it is a library or system header.
"""

import argparse
import fnmatch
import os
import re
import sys

GAME_FLOORS = {"core": 0, "services": 1, "town": 1, "gameplay": 2, "mission": 3, "menus": 4}
# services files on the top floor, as name patterns relative to src/services.
TOP_FLOOR_FILES = ["*Reward*", "*Promo*", "*Consent*", "panels/*"]
TOP_FLOOR = 4

SOURCE_SUFFIXES = (".h", ".hpp", ".hh", ".inl", ".cpp", ".cc", ".cxx")

STD_HEADERS = set("""
algorithm any array atomic barrier bit bitset cassert ccomplex cctype cerrno cfenv cfloat
charconv chrono cinttypes ciso646 climits clocale cmath codecvt compare complex concepts
condition_variable coroutine csetjmp csignal cstdalign cstdarg cstdbool cstddef cstdint cstdio
cstdlib cstring ctgmath ctime cuchar cwchar cwctype deque exception execution expected
filesystem flat_map flat_set format forward_list fstream functional future generator
initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
mdspan memory memory_resource mutex new numbers numeric optional ostream print queue random
ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span spanstream
sstream stack stacktrace stdexcept stdfloat stop_token streambuf string string_view
strstream syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
unordered_set utility valarray variant vector version
assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h
math.h setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h stdio.h
stdlib.h string.h tgmath.h time.h uchar.h wchar.h wctype.h
""".split())

RAW_PREFIXES = ("R", "u8R", "uR", "UR", "LR")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def code_line_starts(text):
    """For each line, True when it starts outside comments and string literals."""
    starts = [True]
    state = "code"
    raw_end = ""
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            if state == "line":
                state = "code"
            elif state in ("str", "chr"):
                state = "code"  # an unterminated literal ends with its line
            starts.append(state == "code")
            i += 1
            continue
        if state == "code":
            if text.startswith("//", i):
                state = "line"
                i += 2
                continue
            if text.startswith("/*", i):
                state = "block"
                i += 2
                continue
            if c == '"':
                j = i
                while j > 0 and (text[j - 1].isalnum() or text[j - 1] == "_"):
                    j -= 1
                if text[j:i] in RAW_PREFIXES:
                    paren = text.find("(", i + 1)
                    if paren != -1:
                        raw_end = ")" + text[i + 1:paren] + '"'
                        state = "raw"
                        i = paren + 1
                        continue
                state = "str"
            elif c == "'":
                # A quote after a digit or letter is a digit separator or a prefix (1'000, u8'a').
                if not (i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_")):
                    state = "chr"
            i += 1
        elif state == "block":
            if text.startswith("*/", i):
                state = "code"
                i += 2
            else:
                i += 1
        elif state == "raw":
            if text.startswith(raw_end, i):
                state = "code"
                i += len(raw_end)
            else:
                i += 1
        elif state in ("str", "chr"):
            if c == "\\":
                i += 2
            else:
                if (state == "str" and c == '"') or (state == "chr" and c == "'"):
                    state = "code"
                i += 1
        else:  # line comment
            i += 1
    return starts


def read_includes(path):
    """(line number, delimiter, name) of every #include of a file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    lines = text.split("\n")
    starts = code_line_starts(text)
    out = []
    for number, line in enumerate(lines, start=1):
        if not starts[number - 1]:
            continue
        m = INCLUDE_RE.match(line)
        if m:
            out.append((number, m.group(1), m.group(2).strip()))
    return out


class Unit:
    """Where a file sits: its kind ('platform', 'engine', 'game', 'app'), its folder and floor."""

    def __init__(self, kind, folder, floor=None):
        self.kind, self.folder, self.floor = kind, folder, floor

    def describe(self):
        if self.kind == "game" and self.folder == "services" and self.floor == TOP_FLOOR:
            return "services (top floor)"
        return self.folder


class Checker:
    def __init__(self, root):
        self.root = os.path.abspath(root)
        self.src = os.path.join(self.root, "src")
        self.faults = []
        self.deps = {}

    def rel(self, path):
        return os.path.relpath(path, self.root).replace(os.sep, "/")

    def fault(self, path, line, include, why):
        self.faults.append((self.rel(path), line, "%s: %s" % (include, why)))

    def files(self):
        found = []
        tops = ["src", "app"] + [os.path.join("tests", folder) for folder in sorted(GAME_FLOORS)]
        for top in tops:
            base = os.path.join(self.root, top)
            for dirpath, dirnames, filenames in os.walk(base):
                dirnames.sort()
                for name in sorted(filenames):
                    if name.endswith(SOURCE_SUFFIXES):
                        found.append(os.path.join(dirpath, name))
        return found

    def unit_of(self, path):
        rel = self.rel(path)
        parts = rel.split("/")
        if parts[0] == "app":
            return Unit("app", "app")
        if parts[0] == "tests" and len(parts) >= 3:
            if parts[1] == "support":
                return Unit("support", "tests/support")
            if parts[1] in GAME_FLOORS:
                return Unit("gametest", "tests/" + parts[1], GAME_FLOORS[parts[1]] if parts[1] != "services" else TOP_FLOOR)
            return None
        if parts[0] != "src" or len(parts) < 3:
            return None
        top = parts[1]
        if top == "platform":
            return Unit("platform", "platform")
        if top == "engine":
            if len(parts) == 3:
                return Unit("engine", "engine")
            return Unit("engine", "engine/" + parts[2])
        if top in GAME_FLOORS:
            floor = GAME_FLOORS[top]
            if top == "services":
                inner = "/".join(parts[2:])
                if any(fnmatch.fnmatchcase(inner, p) or fnmatch.fnmatchcase(parts[-1], p) for p in TOP_FLOOR_FILES):
                    floor = TOP_FLOOR
            return Unit("game", top, floor)
        return None

    def engine_deps(self, folder):
        if folder not in self.deps:
            names = set()
            path = os.path.join(self.src, folder, "DEPS")
            if os.path.isfile(path):
                with open(path, encoding="utf-8") as f:
                    names = {line.strip() for line in f if line.strip()}
            self.deps[folder] = names
        return self.deps[folder]

    def resolve(self, path, delim, name):
        candidates = []
        if delim == '"':
            candidates.append(os.path.join(os.path.dirname(path), name))
        candidates.append(os.path.join(self.src, name))
        if self.rel(path).startswith("tests/"):
            candidates.append(os.path.join(self.root, "tests", name))
        for c in candidates:
            if os.path.isfile(c):
                return os.path.normpath(c)
        return None

    def allowed_project(self, unit, target):
        """None when unit may include a file of target, else the reason it may not."""
        if unit.kind in ("app", "support"):
            return None
        if target is None:
            return "not a folder the include rules know"
        if target.kind == "platform":
            return None  # everyone may see the seam
        if unit.kind == "platform":
            return "src/platform includes only the standard library and src/platform"
        if unit.kind == "game":
            if target.kind == "engine":
                return "an engine header in game code (%s reaches the engine through src/platform)" % unit.describe()
            if target.kind == "game":
                if target.floor < unit.floor or (target.folder == unit.folder and target.floor == unit.floor):
                    return None
                why = "%s (floor %d) may not include %s (floor %d): includes only go down the game floors" % (
                    unit.describe(), unit.floor, target.describe(), target.floor)
                if unit.folder == "services" and unit.floor < TOP_FLOOR:
                    why += " (a top-floor component of services is named in TOP_FLOOR_FILES of this checker)"
                return why
            return "game code may not include %s" % target.folder
        if unit.kind == "gametest":
            if target.kind in ("support", "gametest"):
                return None
            if target.kind == "engine":
                return "an engine header in a game test (%s reaches the engine through tests/support)" % unit.folder
            if target.kind == "game":
                if target.floor <= unit.floor:
                    return None
                return "%s (floor %d) may not include %s (floor %d): a test sees the floors of the code it tests" % (
                    unit.folder, unit.floor, target.describe(), target.floor)
            return "a game test may not include %s" % target.folder
        if unit.kind == "engine":
            if target.kind == "game":
                return "the engine never includes game code (%s)" % target.describe()
            if target.kind == "engine":
                if target.folder in ("engine", "engine/core", unit.folder):
                    return None
                if unit.folder not in ("engine", "engine/core") and target.folder in self.engine_deps(unit.folder):
                    return None
                if unit.folder in ("engine", "engine/core"):
                    return "%s sees only src/platform, engine/core and the top-level engine headers" % unit.folder
                return "%s is not named in src/%s/DEPS" % (target.folder, unit.folder)
            return "the engine may not include %s" % target.folder
        return None

    def allowed_outside(self, unit, delim, name):
        """None when unit may include a header from outside the tree, else the reason."""
        if unit.kind in ("app", "engine", "support", "gametest"):
            return None
        if delim == "<" and name in STD_HEADERS:
            return None
        if unit.kind == "platform":
            return "a library or system header in src/platform (it includes only the standard library and src/platform)"
        if delim == '"':
            return "no such file under src/ (game code includes src/platform and game folders only)"
        return "a library or system header in game code (%s reaches libraries through a platform facility)" % (
            unit.describe())

    def run(self):
        files = self.files()
        graph = {}
        for path in files:
            unit = self.unit_of(path)
            edges = []
            graph[path] = edges
            if unit is None:
                self.fault(path, 1, "(file)", "not in a folder the include rules know (src/platform, src/engine/*, "
                           "src/" + ", src/".join(GAME_FLOORS) + ", app)")
                continue
            for line, delim, name in read_includes(path):
                shown = "<%s>" % name if delim == "<" else '"%s"' % name
                target_path = self.resolve(path, delim, name)
                if target_path is None:
                    why = self.allowed_outside(unit, delim, name)
                else:
                    edges.append((target_path, line, shown))
                    why = self.allowed_project(unit, self.unit_of(target_path))
                if why:
                    self.fault(path, line, shown, why)
        self.find_cycles(graph)
        self.faults.sort()
        return self.faults

    def find_cycles(self, graph):
        # Tarjan's strongly connected components; each one with a loop is reported once.
        index, low, on_stack, stack, comps = {}, {}, set(), [], []

        def visit(v):
            index[v] = low[v] = len(index)
            stack.append(v)
            on_stack.add(v)
            for w, _, _ in graph[v]:
                if w not in graph:
                    continue
                if w not in index:
                    visit(w)
                    low[v] = min(low[v], low[w])
                elif w in on_stack:
                    low[v] = min(low[v], index[w])
            if low[v] == index[v]:
                comp = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    comp.append(w)
                    if w == v:
                        break
                comps.append(comp)

        sys.setrecursionlimit(max(sys.getrecursionlimit(), 4 * len(graph) + 100))
        for v in sorted(graph):
            if v not in index:
                visit(v)
        for comp in comps:
            if len(comp) == 1 and not any(t == comp[0] for t, _, _ in graph[comp[0]]):
                continue
            self.report_cycle(graph, min(comp), set(comp))

    def report_cycle(self, graph, start, members):
        # Walks from the first file of the component back to it, staying inside the component.
        parent = {start: None}
        queue = [start]
        closing = None
        while queue and closing is None:
            v = queue.pop(0)
            for w, line, shown in sorted(graph[v]):
                if w == start:
                    closing = (v, line, shown)
                    break
                if w in members and w not in parent:
                    parent[w] = (v, line, shown)
                    queue.append(w)
        if closing is None:
            return
        chain = [closing]
        v = closing[0]
        while parent[v] is not None:
            chain.append(parent[v])
            v = parent[v][0]
        chain.reverse()
        text = " -> ".join("%s:%d" % (self.rel(a), line) for a, line, _ in chain) + " -> " + self.rel(start)
        first_file, first_line, first_shown = chain[0]
        self.fault(first_file, first_line, first_shown, "include cycle: " + text)


def main(argv):
    parser = argparse.ArgumentParser(description="Checks the include rules of src/ and app/.")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the tree to check (default: this repository)")
    args = parser.parse_args(argv)
    if not os.path.isdir(os.path.join(args.root, "src")):
        print("check_includes: no src/ folder under %s" % args.root, file=sys.stderr)
        return 2
    faults = Checker(args.root).run()
    for path, line, text in faults:
        print("%s:%d: %s" % (path, line, text))
    if faults:
        print("check_includes: %d fault%s" % (len(faults), "" if len(faults) == 1 else "s"), file=sys.stderr)
        return 1
    print("check_includes: every include goes the allowed way")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
