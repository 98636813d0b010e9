"""The phone photos of printed pages: the same seeds give the same files; each photo shows, after
its EXIF turn (as exiftool reads the tag), the size it is listed at; it has a truth of words;
the corners of a page listed as wholly in the frame lie in it, and there the paper is lighter
than the table beyond."""
import csv
import filecmp
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageOps

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(os.path.dirname(HERE), "page_phone_photos.py")
# Seeds 5..8: 12 MP and 1080p, whole and running off, stored upright and turned by EXIF.
ARGS = ["--count", "4", "--parts", "t:4", "--procs", "2"]


def rows_of(folder):
    with open(os.path.join(folder, "photos.tsv"), encoding="utf-8") as f:
        return list(csv.DictReader(f, delimiter="\t"))


class PagePhonePhotosTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.first, cls.second = (os.path.join(cls.work.name, n) for n in ("a", "b"))
        for out in (cls.first, cls.second):
            subprocess.run([sys.executable, TOOL, out] + ARGS, check=True)
        cls.rows = rows_of(cls.first)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_the_same_seeds_make_the_same_files(self):
        names = sorted(os.listdir(self.first))
        self.assertEqual(names, sorted(os.listdir(self.second)))
        _, mismatch, errors = filecmp.cmpfiles(self.first, self.second, names, shallow=False)
        self.assertEqual((mismatch, errors), ([], []))

    def test_shown_sizes_and_exif_turns(self):
        kinds = set()
        for r in self.rows:
            path = os.path.join(self.first, r["photo"])
            tag = subprocess.run(["exiftool", "-n", "-s3", "-Orientation", path], check=True,
                                 capture_output=True, text=True).stdout.strip()
            with Image.open(path) as stored:
                stored_size = stored.size
                shown = ImageOps.exif_transpose(stored).size
            self.assertEqual(shown, (int(r["width"]), int(r["height"])), r["photo"])
            if "lie:exif" in r["tags"]:
                self.assertIn(tag, ("6", "8"), r["photo"])
                self.assertEqual(stored_size, shown[::-1])
            else:
                self.assertIn(tag, ("", "1"), r["photo"])
            kinds.add((r["kind"], "12mp" if "12mp" in r["tags"] else "1080p", "lie:exif" in r["tags"]))
        self.assertTrue({k[0] for k in kinds} >= {"whole", "off"})
        self.assertTrue({k[1] for k in kinds} >= {"12mp", "1080p"})
        self.assertTrue({k[2] for k in kinds} >= {True, False})

    def test_truth_words_and_corners(self):
        for r in self.rows:
            with open(os.path.join(self.first, r["truth"]), encoding="utf-8") as f:
                words = f.read().split()
            self.assertGreater(len(words), 40, r["photo"])
            w, h = int(r["width"]), int(r["height"])
            c = [float(v) for v in r["corners"].split()]
            inside = all(0 <= c[2 * i] < w and 0 <= c[2 * i + 1] < h for i in range(4))
            self.assertEqual(inside, "runs off" not in r["tags"], r["photo"])
            if r["kind"] == "whole":
                self.assertTrue(inside, r["photo"])
            if not inside:
                continue
            with Image.open(os.path.join(self.first, r["photo"])) as stored:
                grey = ImageOps.exif_transpose(stored).convert("L")
            cx, cy = sum(c[0::2]) / 4, sum(c[1::2]) / 4
            for i in range(4):
                x, y = c[2 * i], c[2 * i + 1]
                # A little inside the corner against a little beyond it, along the diagonal.
                on = grey.getpixel((int(x + 0.04 * (cx - x)), int(y + 0.04 * (cy - y))))
                bx, by = x - 0.04 * (cx - x), y - 0.04 * (cy - y)
                if 0 <= bx < w and 0 <= by < h:
                    self.assertGreater(on, grey.getpixel((int(bx), int(by))) + 10, (r["photo"], i))


if __name__ == "__main__":
    unittest.main()
