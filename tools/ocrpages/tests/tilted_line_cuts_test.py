"""Tilted loose cuts: each line cut between its list neighbours from a turned stack, the truth kept,
the parts alternating, the same bytes from the same seed; the neighbours' pieces slope along the
cut, at its top edge at one end and its foot at the other."""
import csv
import math
import os
import subprocess
import sys
import tempfile
import unittest

import numpy
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(os.path.dirname(HERE), "tilted_line_cuts.py")
NAMES = ["a", "b", "c", "d"]


def make_lines(root):
    """Four lines of solid letters (bars) on grey paper, each with margins of its own."""
    os.makedirs(root)
    with open(os.path.join(root, "lines.tsv"), "w", encoding="utf-8") as f:
        f.write("name\tlanguage\tlook\n")
        for k, name in enumerate(NAMES):
            image = Image.new("L", (1020, 60), 235)
            draw = ImageDraw.Draw(image)
            for x in range(20, 1000, 14):
                draw.rectangle((x, 15, x + 8, 44), fill=20)
            image.save(os.path.join(root, name + ".png"))
            with open(os.path.join(root, name + ".gt.txt"), "w", encoding="utf-8") as t:
                t.write("LINE %d, RM 1.%d0\n" % (k, k))
            f.write("%s\teng\treceipts-thermal\n" % name)


def run(lines, out, seed):
    subprocess.run([sys.executable, TOOL, lines, out, "--seed", str(seed)], check=True)


class TiltedLineCuts(unittest.TestCase):
    def test_cuts_carry_sloping_neighbours(self):
        with tempfile.TemporaryDirectory() as tmp:
            lines = os.path.join(tmp, "lines")
            make_lines(lines)
            run(lines, os.path.join(tmp, "one"), 6)
            run(lines, os.path.join(tmp, "two"), 6)
            with open(os.path.join(tmp, "one", "lines.tsv"), encoding="utf-8") as f:
                rows = list(csv.DictReader(f, delimiter="\t"))
            self.assertEqual([r["name"] for r in rows], NAMES)
            self.assertEqual([r["part"] for r in rows], ["tune", "check", "tune", "check"])
            self.assertTrue(all(r["tilt"] in ("steep", "slight") for r in rows))
            carried = 0
            for k, name in enumerate(NAMES):
                with open(os.path.join(tmp, "one", name + ".gt.txt"), encoding="utf-8") as f:
                    self.assertEqual(f.read(), "LINE %d, RM 1.%d0\n" % (k, k))
                with open(os.path.join(tmp, "one", name + ".png"), "rb") as a, \
                        open(os.path.join(tmp, "two", name + ".png"), "rb") as b:
                    self.assertEqual(a.read(), b.read(), "the same seed, the same picture")
                grey = numpy.asarray(Image.open(os.path.join(tmp, "one", name + ".png")).convert("L"))
                height, width = grey.shape
                # The line's own 30-pixel letters turned at most 2 degrees, with 3 pixels round.
                self.assertGreater(height, 30)
                self.assertLessEqual(height, 30 + 2 * 3 + math.ceil(width * math.tan(math.radians(2))) + 2)
                ink = grey < 128
                left, right = ink[:, : width // 5], ink[:, -width // 5:]
                # Sloping: a neighbour's pieces at an edge stand at one end, not along it all (the
                # lines are set apart by more than the cut's margin).
                self.assertFalse(left[:2].any() and right[:2].any(), "the top edge's pieces at one end only")
                self.assertFalse(left[-2:].any() and right[-2:].any(), "the foot's pieces at one end only")
                carried += int(ink[:2].any()) + int(ink[-2:].any())
            self.assertGreater(carried, 0, "the cuts carry their neighbours' pieces")


if __name__ == "__main__":
    unittest.main()
