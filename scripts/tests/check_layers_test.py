"""The layer check on small trees made for each case: sound layers pass, a layer broken on
purpose (through an include, or through a link between build targets) fails and is named."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECK = os.path.join(SCRIPTS, "check_layers.py")


def make_tree(top, files):
    for path, text in files.items():
        full = os.path.join(top, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as fh:
            fh.write(text)


def run_check(top, *args):
    return subprocess.run([sys.executable, CHECK, "--source", top, *args], capture_output=True, text=True,
                          timeout=120)


# A small kit: common at the bottom, a stage layer, graphics on it, the engine on top.
SOUND = {
    "kit/common/base/exception.h": "#pragma once\n",
    "kit/common/text/utf8.h": '#include "base/exception.h"\n',
    "kit/ocr/stages/stages.h": '#include "text/utf8.h"\n#include <vector>\n',
    "kit/ocr/stages/stages.cpp": '#include "stages.h"\n',
    "kit/ocr/graphics/graphics.h": '#include "stages.h"\n',
    "kit/ocr/graphics/graphics.cpp": '#include "graphics.h"\n#include "stages.h"\n',
    "kit/ocr/engine/engine.cpp": '#include "graphics.h"\n#include "stages.h"\n',
    # Tests may use the layers above the one they test; data tables belong to their folder.
    "kit/ocr/graphics/tests/graphics_test.cpp": '#include "graphics.h"\n#include "../../engine/engine.cpp"\n',
    "kit/common/text/tables/forms.inc": '#include "../utf8.h"\n',
    # Other trees are not checked unless named.
    "app/a/a.h": '#include "b/b.h"\n',
    "app/b/b.h": '#include "a/a.h"\n',
}


class IncludeGraph(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="layers-")

    def tearDown(self):
        shutil.rmtree(self.top)

    def test_sound_layers_pass(self):
        make_tree(self.top, SOUND)
        result = run_check(self.top, "kit")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("no cycles", result.stdout)

    def test_broken_layers_fail_and_are_named(self):
        cases = [
            # (what breaks the layer, the file added, the folders the message must name)
            ("a stage includes the stage that uses it", {"kit/ocr/stages/more.h": '#include "graphics.h"\n'},
             ["kit/ocr/stages", "kit/ocr/graphics"]),
            ("the bottom reaches the top through two steps",
             {"kit/common/base/more.cpp": '#include "engine/engine.cpp"\n'},
             ["kit/common/base", "kit/ocr/engine"]),
            ("a path relative to the including file", {"kit/common/base/x.cpp": '#include "../text/utf8.h"\n'},
             ["kit/common/base", "kit/common/text"]),
            ("a library includes a helper of the tests above it",
             {"kit/ocr/graphics/tests/helper.h": '#include "stages.h"\n',
              "kit/ocr/stages/uses_helper.cpp": '#include "tests/helper.h"\n'},
             ["kit/ocr/stages", "kit/ocr/graphics/tests"]),
        ]
        for what, extra, named in cases:
            with self.subTest(what):
                top = tempfile.mkdtemp(prefix="layers-", dir=self.top)
                make_tree(top, {**SOUND, **extra})
                result = run_check(top, "kit")
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn("cycle between folders", result.stdout)
                for folder in named:
                    self.assertIn(folder, result.stdout)

    def test_roots_choose_the_trees_checked(self):
        make_tree(self.top, SOUND)
        self.assertEqual(run_check(self.top, "kit").returncode, 0)
        result = run_check(self.top, "kit", "app")
        self.assertEqual(result.returncode, 1)
        self.assertIn("app/a -> app/b -> app/a", result.stdout)

    def test_missing_root_is_a_usage_error(self):
        make_tree(self.top, SOUND)
        self.assertEqual(run_check(self.top, "nothing").returncode, 2)
        self.assertEqual(run_check(self.top, "--whole", "tools", "kit").returncode, 2)  # not a root

    def test_tools_taken_whole_include_none_of_each_other(self):
        # A tool's tests use a second tool's pages while that tool uses the first tool: no cycle
        # between the folders as they lie, one between the tools taken whole.
        tools = {
            "tools/pages/pages.h": "#pragma once\n",
            "tools/reader/road.h": "#pragma once\n",
            "tools/reader/reader.cpp": '#include "road.h"\n',
            "tools/reader/tests/reader_test.cpp": '#include "pages.h"\n',
        }
        cases = [
            ("sound: the peer beside the pages has a road of its own",
             {"tools/pages/peer.cpp": '#include "peer_road.h"\n', "tools/pages/peer_road.h": "#pragma once\n"}, 0),
            ("the peer beside the pages takes the reader's road", {"tools/pages/peer.cpp": '#include "road.h"\n'}, 1),
        ]
        for what, extra, expected in cases:
            with self.subTest(what):
                top = tempfile.mkdtemp(prefix="layers-", dir=self.top)
                make_tree(top, {**SOUND, **tools, **extra})
                self.assertEqual(run_check(top, "kit", "tools").returncode, 0)  # as the folders lie
                result = run_check(top, "--whole", "tools", "kit", "tools")
                self.assertEqual(result.returncode, expected, result.stdout + result.stderr)
                if expected:
                    self.assertIn("tools/pages -> tools/reader -> tools/pages", result.stdout)
                else:
                    self.assertIn("no include cycles between the folders of tools taken whole", result.stdout)

    def test_depth_checks_folders_as_whole_layers(self):
        # The engine's folder holds a part that the stages below it use: no two leaf folders
        # tangle, but the two-level folders kit/ocr/engine and kit/ocr/stages do.
        nested = {**SOUND,
                  "kit/ocr/engine/lines/lines.h": "#pragma once\n",
                  "kit/ocr/stages/uses_lines.cpp": '#include "lines/lines.h"\n',
                  "kit/ocr/graphics/tests/deep/helper.h": '#include "engine/engine.cpp"\n'}
        make_tree(self.top, nested)
        self.assertEqual(run_check(self.top, "kit").returncode, 0)
        result = run_check(self.top, "--depth", "3", "kit")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("cycle between folders", result.stdout)
        self.assertIn("kit/ocr/stages -> kit/ocr/engine: kit/ocr/stages/uses_lines.cpp includes", result.stdout)
        # A tests folder stays a folder of its own at any depth: tests using the layers above the
        # one they test make no cycle.
        self.assertNotIn("tests", result.stdout)
        self.assertEqual(run_check(self.top, "--depth", "0", "kit").returncode, 2)


class TargetGraph(unittest.TestCase):
    """Libraries that include nothing of each other but depend on each other as build targets."""

    PROJECT = {
        "cmake/Testing.cmake": "function(add_unit_test name)\n"
                               "    cmake_parse_arguments(T \"\" \"\" \"SOURCES;LIBS\" ${ARGN})\n"
                               "    add_executable(${name} ${T_SOURCES})\n"
                               "    target_link_libraries(${name} PRIVATE ${T_LIBS})\n"
                               "endfunction()\n",
        "kit/CMakeLists.txt": "add_subdirectory(low) # add_library(commented out)\nadd_subdirectory(high)\n",
        "kit/low/CMakeLists.txt": "add_library(low STATIC low.c)\n@LOW@\n"
                                  "# The tests of the low layer may use the high one.\n"
                                  "add_unit_test(low_test SOURCES tests/low_test.c LIBS low high)\n",
        "kit/low/low.c": "int low(void) { return 1; }\n",
        "kit/low/tests/low_test.c": "int main(void) { return 0; }\n",
        "kit/high/CMakeLists.txt": "add_library(high STATIC high.c)\ntarget_link_libraries(high PUBLIC low)\n"
                                   "add_library(high_plugin MODULE plugin.c)\n",
        "kit/high/high.c": "int high(void) { return 2; }\n",
        "kit/high/plugin.c": "int plugin(void) { return 3; }\n",
    }

    def test_target_cycles_fail_where_includes_see_none(self):
        cases = [
            ("sound: only the tests of the low layer use the high one", "", 0),
            ("a link", "target_link_libraries(low\n    PUBLIC high) # links upward", 1),
            ("a build-order dependency", "add_dependencies(low high_plugin)", 1),
            ("a generator expression", 'target_compile_definitions(low PRIVATE P="$<TARGET_FILE:high_plugin>")', 1),
            ("objects of the layer above", "target_sources(low PRIVATE $<TARGET_OBJECTS:high>)", 1),
            ("a commented-out link", "# target_link_libraries(low PUBLIC high)", 0),
        ]
        for what, low, expected in cases:
            with self.subTest(what):
                top = tempfile.mkdtemp(prefix="layers-cmake-")
                self.addCleanup(shutil.rmtree, top)
                files = dict(self.PROJECT)
                files["kit/low/CMakeLists.txt"] = files["kit/low/CMakeLists.txt"].replace("@LOW@", low)
                make_tree(top, files)
                self.assertEqual(run_check(top, "--no-targets", "kit").returncode, 0)  # no includes at all
                result = run_check(top, "kit")
                self.assertEqual(result.returncode, expected, result.stdout + result.stderr)
                if expected:
                    self.assertIn("kit/low -> kit/high", result.stdout)
                    self.assertIn("target low depends on high", result.stdout)


if __name__ == "__main__":
    unittest.main()
