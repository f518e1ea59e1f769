#!/usr/bin/env python3
"""Runs tools/check_includes.py on small trees, each with deliberate bad includes, and checks
that it names exactly the offending file and line (and passes the good ones)."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "..", "..", "tools", "check_includes.py")


def run_checker(files):
    """Writes files ({path: text}) into a fresh tree; returns (exit code, stdout lines, stderr)."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "src"))
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(textwrap.dedent(text).lstrip("\n"))
        p = subprocess.run([sys.executable, CHECKER, "--root", root], capture_output=True, text=True)
        return p.returncode, p.stdout.splitlines(), p.stderr


def places(lines):
    """The 'path:line' of every fault line."""
    out = set()
    for l in lines:
        parts = l.split(":")
        if len(parts) >= 3 and parts[1].isdigit():
            out.add(parts[0] + ":" + parts[1])
    return out


# A small tree that follows every rule; cases add to it.
GOOD = {
    "src/platform/Object.h": '#pragma once\n#include <vector>\n#include "platform/Math.h"\n',
    "src/platform/Math.h": "#pragma once\n#include <cmath>\n#include <stdint.h>\n",
    "src/engine/Hooks.h": '#pragma once\n#include <functional>\n#include "platform/Object.h"\n',
    "src/engine/core/World.h": '#pragma once\n#include <nlohmann/json.hpp>\n#include "engine/Hooks.h"\n',
    "src/engine/physics/Physics.h": '#pragma once\n#include <btBulletDynamicsCommon.h>\n#include "engine/core/World.h"\n',
    "src/engine/render/DEPS": "engine/physics\n\n",
    "src/engine/render/Local.h": "#pragma once\n",
    "src/engine/render/Renderer.cpp": """
        #include "engine/render/Local.h"
        #include "Local.h"
        #include <SDL.h>
        #include "engine/physics/Physics.h"
        #include "engine/core/World.h"
        #include "platform/Object.h"
        """,
    "src/core/GameManager.h": '#pragma once\n#include <string>\n#include "platform/Object.h"\n',
    "src/core/GameManager.cpp": '#include "core/GameManager.h"\n',
    "src/services/Zarn_AdsManager.h": '#pragma once\n#include "core/GameManager.h"\n',
    "src/services/RewardedCoins.cpp": """
        #include "services/Zarn_AdsManager.h"
        #include "mission/LevelManager.h"
        """,
    "src/town/Walker.cpp": '#include "core/GameManager.h"\n',
    "src/gameplay/Gun.h": '#pragma once\n#include "town/Walker.h"\n#include "services/Zarn_AdsManager.h"\n',
    "src/town/Walker.h": "#pragma once\n",
    "src/mission/LevelManager.h": '#pragma once\n#include "gameplay/Gun.h"\n',
    "src/menus/Shop.cpp": '#include "mission/LevelManager.h"\n#include "core/GameManager.h"\n',
    "app/main.cpp": '#include <CLI/CLI.hpp>\n#include "engine/core/World.h"\n#include "menus/Shop.h"\n',
}

# (name, extra or replaced files, the exact faults expected as path:line)
CASES = [
    ("a tree that keeps every rule", {}, set()),
    ("game code includes an engine header", {
        "src/core/SaveLoad.cpp": '#include <string>\n\n#include "engine/core/World.h"\n',
    }, {"src/core/SaveLoad.cpp:3"}),
    ("game code includes library headers", {
        "src/core/SaveLoad.cpp": "#include <openssl/evp.h>\n#include <cstdio>\n#include <nlohmann/json.hpp>\n",
        "src/town/Sky.cpp": "#include <unistd.h>\n",
    }, {"src/core/SaveLoad.cpp:1", "src/core/SaveLoad.cpp:3", "src/town/Sky.cpp:1"}),
    ("game tests reach the engine only through the shared fixture", {
        "tests/support/EngineTest.h": '#pragma once\n#include <gtest/gtest.h>\n#include "engine/core/World.h"\n',
        "tests/core/GameManagerTests.cpp": (
            '#include "support/EngineTest.h"\n#include <nlohmann/json.hpp>\n#include "core/GameManager.h"\n'
            '#include "engine/core/World.h"\n'),
        "tests/core/Up.cpp": '#include "services/Zarn_AdsManager.h"\n',
        "tests/town/Sky.cpp": '#include "core/GameManager.h"\n#include "engine/Hooks.h"\n',
    }, {"tests/core/GameManagerTests.cpp:4", "tests/core/Up.cpp:1", "tests/town/Sky.cpp:2"}),
    ("platform reaches outside the standard library and itself", {
        "src/platform/Render.h": '#pragma once\n#include <SDL.h>\n#include "engine/Hooks.h"\n#include "core/GameManager.h"\n',
    }, {"src/platform/Render.h:2", "src/platform/Render.h:3", "src/platform/Render.h:4"}),
    ("includes that go up or across the game floors", {
        "src/core/Up.cpp": '#include "services/Zarn_AdsManager.h"\n',
        "src/town/Across.cpp": '#include "services/Zarn_AdsManager.h"\n',
        "src/gameplay/Up.cpp": '#include "mission/LevelManager.h"\n#include "menus/Shop.h"\n',
        "src/menus/Shop.h": "#pragma once\n",
    }, {"src/core/Up.cpp:1", "src/town/Across.cpp:1", "src/gameplay/Up.cpp:1", "src/gameplay/Up.cpp:2"}),
    ("the services facade stays below its top-floor components", {
        "src/services/Zarn_AdsManager.cpp": '#include "services/RewardedCoins.h"\n#include "mission/LevelManager.h"\n',
        "src/services/RewardedCoins.h": "#pragma once\n",
        "src/services/CrossPromotion.cpp": '#include "mission/LevelManager.h"\n#include "menus/Shop.h"\n',
        "src/services/ConsentDialog.cpp": '#include "services/RewardedCoins.h"\n',
        "src/menus/Shop.h": "#pragma once\n",
        "src/mission/Mission.cpp": '#include "services/CrossPromotion.h"\n',
        "src/services/CrossPromotion.h": "#pragma once\n",
    }, {"src/services/Zarn_AdsManager.cpp:1", "src/services/Zarn_AdsManager.cpp:2",
        "src/services/CrossPromotion.cpp:2", "src/mission/Mission.cpp:1"}),
    ("engine folders include only what DEPS names", {
        "src/engine/render/Renderer.cpp": '#include "engine/navigation/Nav.h"\n#include "engine/physics/Physics.h"\n',
        "src/engine/navigation/Nav.h": "#pragma once\n",
        "src/engine/core/Loader.cpp": '#include "engine/physics/Physics.h"\n#include "engine/Hooks.h"\n',
        "src/engine/Scenario.h": '#pragma once\n#include "engine/render/Local.h"\n',
        "src/engine/physics/Bad.cpp": '#include "core/GameManager.h"\n',
    }, {"src/engine/render/Renderer.cpp:1", "src/engine/core/Loader.cpp:1", "src/engine/Scenario.h:2",
        "src/engine/physics/Bad.cpp:1"}),
    ("include cycles between files", {
        "src/platform/A.h": '#pragma once\n#include "platform/B.h"\n',
        "src/platform/B.h": '#pragma once\n#include <string>\n#include "platform/A.h"\n',
        "src/core/X.h": '#pragma once\n#include "core/Y.h"\n',
        "src/core/Y.h": '#pragma once\n#include "core/Z.h"\n',
        "src/core/Z.h": '#pragma once\n#include "core/X.h"\n',
        "src/town/Self.h": '#pragma once\n#include "town/Self.h"\n',
    }, {"src/platform/A.h:2", "src/core/X.h:2", "src/town/Self.h:2"}),
    ("includes in comments and strings are not includes; code after a tricky string is", {
        "src/core/Tricky.cpp": """
            // #include <SDL.h>
            /* a note
            #include <SDL.h>
            */
            const char* glob = "content/*.json";
            const char* raw = R"x(
            #include <SDL.h>
            )x";
            int big = 1'000'000;
            #include <SDL.h>
              #  include "engine/core/World.h"  // indented, with a comment
            """,
    }, {"src/core/Tricky.cpp:10", "src/core/Tricky.cpp:11"}),
    ("a file outside the known folders, a quoted include that names nothing", {
        "src/widgets/Thing.cpp": "#include <vector>\n",
        "src/core/Missing.cpp": '#include "core/NotThere.h"\n',
    }, {"src/widgets/Thing.cpp:1", "src/core/Missing.cpp:1"}),
]


class CheckIncludesTest(unittest.TestCase):
    def test_cases(self):
        for name, extra, expected in CASES:
            with self.subTest(name):
                files = dict(GOOD)
                files.update(extra)
                code, out, err = run_checker(files)
                self.assertEqual(places(out), expected, "\n".join(out))
                self.assertEqual(code, 1 if expected else 0, err)

    def test_fault_line_names_file_line_include_and_reason(self):
        files = dict(GOOD)
        files["src/core/SaveLoad.cpp"] = "#include <vector>\n#include <openssl/evp.h>\n"
        code, out, err = run_checker(files)
        self.assertEqual(code, 1)
        self.assertEqual(len(out), 1, out)
        self.assertTrue(out[0].startswith("src/core/SaveLoad.cpp:2: <openssl/evp.h>: a library or system header"), out)
        self.assertIn("1 fault", err)

    def test_cycle_names_every_file_of_the_loop(self):
        files = dict(GOOD)
        files.update({"src/core/X.h": '#include "core/Y.h"\n', "src/core/Y.h": '// Y\n#include "core/X.h"\n'})
        code, out, _ = run_checker(files)
        self.assertEqual(code, 1)
        self.assertIn("include cycle: src/core/X.h:1 -> src/core/Y.h:2 -> src/core/X.h", "\n".join(out))

    def test_a_tree_without_src_is_a_usage_error(self):
        with tempfile.TemporaryDirectory() as root:
            p = subprocess.run([sys.executable, CHECKER, "--root", root], capture_output=True, text=True)
        self.assertEqual(p.returncode, 2)
        self.assertIn("no src/ folder", p.stderr)


if __name__ == "__main__":
    unittest.main()
