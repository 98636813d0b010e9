"""The look sweep: every look of a base page holds the base page's text, and each picture has the
geometry and the declared resolution of its look (a turned page its sides swapped, a fax its rows
halved and 200 x 100 dpi, a 100-dpi scan a third of the pixels)."""
import csv
import os
import sys
import tempfile
import unittest

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import look_sweep  # noqa: E402
from pango_pages import catalog_prose  # noqa: E402


class LookSweepTest(unittest.TestCase):
    def test_every_look_holds_the_base_text(self):
        base = 1
        prose = catalog_prose(look_sweep.BASES[base]["language"])
        drawn = {}
        first = None
        for k, look in enumerate(look_sweep.LOOKS):
            spec = look_sweep.page_spec(k * len(look_sweep.BASES) + base)
            self.assertEqual(spec["look"], look)
            grey, truth, boxes = look_sweep.base_page(spec, prose, drawn)
            with self.subTest(look):
                if first is None:
                    first = truth
                # The same lines, and the heading's box where the look's resolution puts it.
                self.assertEqual(truth, first)
                self.assertAlmostEqual(boxes[0][0] * look_sweep.DRAWN_DPI / spec["dpi"], drawn[base][2][0][0],
                                       delta=look_sweep.DRAWN_DPI / spec["dpi"])
                self.assertEqual(grey.shape[1], drawn[base][0].shape[1] * spec["dpi"] // look_sweep.DRAWN_DPI)
        self.assertEqual(list(drawn), [base])  # drawn once for all looks
        self.assertGreater(len(" ".join(first).split()), 150)

    def test_pictures_have_their_looks_geometry(self):
        numbers = {0: "clean", 4: "dpi100", 16: "turned90", 48: "fax", 52: "dithered", 60: "photo"}
        with tempfile.TemporaryDirectory(prefix="look-sweep-test-") as folder:
            sys.argv = ["look_sweep.py", folder, "--only", ",".join(str(n) for n in numbers)]
            look_sweep.main()
            with open(os.path.join(folder, "pages.tsv"), encoding="utf-8") as f:
                rows = list(csv.DictReader(f, delimiter="\t"))
            self.assertEqual([r["look"] for r in rows],
                             ["clean", "dpi100", "turned90", "fax", "dithered", "photo", "photo-find-page"])
            self.assertEqual(rows[-1]["options"], "--find-page")
            self.assertEqual(rows[-1]["picture"], rows[-2]["picture"])
            pictures = {}
            for r in rows:
                with Image.open(os.path.join(folder, r["picture"])) as image:
                    pictures[r["look"]] = (image.size, image.mode, tuple(round(v) for v in image.info.get("dpi", ())))
            clean = pictures["clean"][0]
            cases = [
                # (look, size, image mode, declared dpi)
                ("dpi100", (clean[0] // 3, clean[1] // 3), "L", (100, 100)),
                ("turned90", (clean[1], clean[0]), "L", (300, 300)),
                ("fax", (clean[0] * 2 // 3, clean[1] * 2 // 3 // 2), "1", (200, 100)),
                ("dithered", clean, "1", (300, 300)),
            ]
            for look, size, mode, dpi in cases:
                with self.subTest(look):
                    self.assertEqual(pictures[look], (size, mode, dpi))
            # The photograph holds the page and the desk around it, larger than the page drawn.
            self.assertEqual(pictures["photo"][1:], ("RGB", (72, 72)))
            self.assertGreater(pictures["photo"][0][0], clean[0] * 2 // 3)
            for r in rows:
                truth = os.path.splitext(os.path.join(folder, r["picture"]))[0] + ".txt"
                self.assertTrue(os.path.getsize(truth) > 500, truth)


if __name__ == "__main__":
    unittest.main()
