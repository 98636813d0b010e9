"""The long-function listing on small trees made for each case: what is over the bound is listed
with its length, place and qualified name, longest first; what is not, or lies in tests, is not."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIST = os.path.join(SCRIPTS, "long_functions.py")


def body(lines):
    return "".join("    x += %d;\n" % i for i in range(lines))


# Lengths run from the line of the name to the closing brace, both counted.
TREE = {
    "kit/a/long.cpp": "namespace {\nint helper(int x)\n{\n" + body(20) + "    return x;\n}\n}\n"
                      "int short_one() { return 1; }\n",
    "kit/a/thing.h": "#pragma once\nnamespace ns {\nclass Thing {\npublic:\n    int member(int x)\n    {\n"
                     + body(30) + "        return x;\n    }\n};\n}\n",
    "kit/a/lambda.cpp": "int outer()\n{\n    auto f = [](int x) {\n" + body(12) + "        return x;\n    };\n"
                        "    return f(1);\n}\n",
    "kit/a/tests/t.cpp": "int test_body(int x)\n{\n" + body(40) + "    return x;\n}\n",
    "app/w.cpp": "void window_setup(int x)\n{\n" + body(16) + "}\n",
}


def run_list(top, *args):
    return subprocess.run([sys.executable, LIST, "--source", top, *args], capture_output=True, text=True,
                          timeout=120)


class LongFunctions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        for path, text in TREE.items():
            full = os.path.join(cls.tmp.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as fh:
                fh.write(text)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def listed(self, *args):
        done = run_list(self.tmp.name, *args)
        self.assertEqual(done.returncode, 0, done.stderr)
        return [line.split() for line in done.stdout.splitlines()]

    def test_bounds_and_roots(self):
        cases = [
            # (arguments, expected rows as (length, place, name), longest first)
            (["--lines", "10"], [["34", "kit/a/thing.h:5", "ns::Thing::member"],
                                 ["24", "kit/a/long.cpp:2", "helper"],
                                 ["19", "app/w.cpp:1", "window_setup"],
                                 ["19", "kit/a/lambda.cpp:1", "outer"],
                                 ["15", "kit/a/lambda.cpp:3", "outer::(lambda)"]]),
            (["--lines", "20", "kit"], [["34", "kit/a/thing.h:5", "ns::Thing::member"],
                                        ["24", "kit/a/long.cpp:2", "helper"]]),
            # A function exactly at the bound is not over it.
            (["--lines", "34", "kit"], []),
            (["--lines", "33", "kit"], [["34", "kit/a/thing.h:5", "ns::Thing::member"]]),
            (["--lines", "30", "--with-tests", "kit"], [["44", "kit/a/tests/t.cpp:1", "test_body"],
                                                         ["34", "kit/a/thing.h:5", "ns::Thing::member"]]),
            (["--lines", "10", "app"], [["19", "app/w.cpp:1", "window_setup"]]),
        ]
        for args, rows in cases:
            with self.subTest(args=args):
                self.assertEqual(self.listed(*args), rows)

    def test_bad_arguments_are_refused(self):
        for args in (["missing_root"], ["--lines", "-1"], ["--lines", "many"]):
            with self.subTest(args=args):
                done = run_list(self.tmp.name, *args)
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertEqual(done.stdout, "")


if __name__ == "__main__":
    unittest.main()
