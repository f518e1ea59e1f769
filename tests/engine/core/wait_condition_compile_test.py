#!/usr/bin/env python3
"""Compiles small sequences against platform/Sequence.h with the project's compiler: a wait
condition that owns something and is written inside the co_await must be refused with the
header's own message (the compiler destroys such a temporary twice), and the spellings that
are safe must compile.

Usage: wait_condition_compile_test.py --cxx COMPILER --src SRC_DIR"""

import argparse
import subprocess
import sys
import textwrap
import unittest

ARGS = None
REFUSAL = "must not be written inside the co_await"

PRELUDE = """
#include <functional>
#include <memory>
#include <string>
#include "platform/SceneManager.h"
#include "platform/Sequence.h"
struct Owner {
    bool flag = false;
    Sequence Run(std::shared_ptr<AsyncOperation> op, std::function<bool()> fn) {
        (void)op; (void)fn;
        BODY
    }
};
"""


def compile_body(body):
    """Compiles the prelude with BODY replaced; returns (exit code, compiler messages)."""
    source = textwrap.dedent(PRELUDE).replace("BODY", body)
    p = subprocess.run([ARGS.cxx, "-std=c++20", "-fsyntax-only", "-I", ARGS.src, "-x", "c++", "-"],
                       input=source, capture_output=True, text=True)
    return p.returncode, p.stderr


class WaitConditions(unittest.TestCase):
    def test_owning_conditions_written_in_the_wait_are_refused(self):
        cases = {
            "a captured operation": "co_await WaitUntil([op] { return op->isDone(); });",
            "with a game-time timeout": "co_await WaitUntil([op] { return op->isDone(); }, 2.0f);",
            "with a real-time timeout": "co_await WaitUntilRealtime([op] { return op->isDone(); }, 2.0f);",
            "an init-captured string": 'co_await WaitUntil([s = std::string("long enough to live on the heap")] { return s.empty(); });',
            "a captured function": "co_await WaitUntil([fn] { return fn(); });",
            "as an operand of a group wait": "co_await WaitForAny(WaitUntil([op] { return op->isDone(); }), Wait(1));",
        }
        for what, body in cases.items():
            with self.subTest(what):
                rc, err = compile_body(body)
                self.assertNotEqual(rc, 0, "compiled, but must be refused")
                self.assertIn(REFUSAL, err)

    def test_safe_spellings_compile(self):
        cases = {
            "a named condition": "auto done = [op] { return op->isDone(); }; co_await WaitUntil(done);",
            "a named condition with a timeout": "auto done = [op] { return op->isDone(); }; co_await WaitUntil(done, 1.0f);",
            "WaitFor of the operation": "co_await WaitFor(op);",
            "a condition on this": "co_await WaitUntil([this] { return flag; });",
            "a condition capturing nothing": "co_await WaitUntilRealtime([] { return true; }, 1.0f);",
            "a function handed over": "co_await WaitUntil(std::move(fn));",
            "a named condition in a group wait": "auto done = [op] { return op->isDone(); }; co_await WaitForAny(WaitUntil(done), Wait(1));",
        }
        for what, body in cases.items():
            with self.subTest(what):
                rc, err = compile_body(body)
                self.assertEqual(rc, 0, err)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--src", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
