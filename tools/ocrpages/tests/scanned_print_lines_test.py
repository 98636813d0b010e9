"""The scanned print lines: every line of a page is cut from the spoilt page by its own box (Tesseract
reads the grey route's lines as their truths), the boxes follow the route's resolution, a bitonal
route gives black and white, and the same command writes the same files."""
import hashlib
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import scanned_print_lines as spl  # noqa: E402
from ocr_compare import edit_distance  # noqa: E402

TOOL = os.path.join(os.path.dirname(HERE), "scanned_print_lines.py")
LINES = 6
# Page 0: Times Roman, the first (grey) route; page 12: Bookman, the second route (bitonal toner);
# page 31: Palatino, the fourth (a bitonal scan at 200 dpi).
PAGES = [0, 12, 31]


def tesseract(path, language):
    r = subprocess.run(["tesseract", path, "-", "--psm", "7", "-l", language], capture_output=True, text=True,
                       env=dict(os.environ, OMP_THREAD_LIMIT="1"))
    return r.stdout.strip()


class ScannedPrintLinesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.out = [os.path.join(cls.tmp.name, k) for k in ("a", "b")]
        corpus = os.path.join(cls.tmp.name, "corpus")  # made by the first run, read by the second
        for out in cls.out:
            subprocess.run([sys.executable, TOOL, out, "--corpus", corpus, "--only", ",".join(map(str, PAGES)),
                            "--lines-per-page", str(LINES), "--procs", "2"], check=True, capture_output=True)
        with open(os.path.join(cls.out[0], "lines.tsv"), encoding="utf-8") as f:
            cls.rows = [r.split("\t") for r in f.read().split("\n")[1:] if r]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def line(self, name):
        with open(os.path.join(self.out[0], name + ".gt.txt"), encoding="utf-8") as f:
            return Image.open(os.path.join(self.out[0], name + ".png")), f.read().strip()

    def test_every_line_of_every_page_is_written(self):
        self.assertEqual(len(self.rows), len(PAGES) * LINES)
        for name, language, look, face, points, dpi in self.rows:
            page = int(name.split("-")[1])
            route = spl.ROUTES[(page // len(spl.FONTS)) % len(spl.ROUTES)]
            self.assertEqual(look, "print-" + route[0])
            self.assertEqual(face, "groff " + spl.FONTS[page % len(spl.FONTS)][1])
            self.assertEqual(int(dpi), round(spl.PRINT_DPI * route[1]))

    def test_boxes_hold_their_own_line(self):
        # The grey route at 300 dpi: each cut reads as its own truth, not as a neighbour's.
        errors = chars = 0
        for name, language, look, *_ in self.rows:
            if look != "print-" + spl.ROUTES[0][0]:
                continue
            picture, truth = self.line(name)
            path = os.path.join(self.out[0], name + ".png")
            errors += edit_distance(tesseract(path, language), truth)
            chars += len(truth)
        self.assertGreater(chars, 100)
        self.assertLess(errors, 0.08 * chars)

    def test_heights_follow_the_resolution(self):
        for name, language, look, face, points, dpi in self.rows:
            picture, truth = self.line(name)
            em = float(points) / 72.0 * int(dpi)
            # At least an x-height and no more than the line's ascenders, descenders and margins.
            self.assertGreater(picture.size[1], 0.45 * em, name)
            self.assertLess(picture.size[1], 1.6 * em + 10, name)

    def test_bitonal_routes_are_black_and_white(self):
        bitonal = [r for r in self.rows if "bitonal" in r[2]]
        self.assertTrue(bitonal)
        for name, *_ in bitonal:
            picture, _ = self.line(name)
            self.assertLessEqual(set(picture.getdata()), {0, 255}, name)

    def test_the_same_command_writes_the_same_files(self):
        def digest(out):
            h = hashlib.sha1()
            for name in sorted(os.listdir(out)):
                if name.endswith((".png", ".txt", ".tsv")):
                    with open(os.path.join(out, name), "rb") as f:
                        h.update(name.encode() + f.read())
            return h.hexdigest()
        self.assertEqual(digest(self.out[0]), digest(self.out[1]))


if __name__ == "__main__":
    unittest.main()
