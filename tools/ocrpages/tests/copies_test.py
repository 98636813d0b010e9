"""The page copies: a bilevel copy holds only black and white at the declared resolution, a half
copy averages 2x2 blocks and declares half, the looks a fixed level destroys are not copied, and
each copy keeps its truth and its listing row."""
import csv
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(os.path.dirname(HERE), "copies.py")
FIELDS = ["picture", "language", "look", "dpi", "declared"]


def make_set(root):
    os.makedirs(os.path.join(root, "s", "pages"))
    rows = []
    for name, look, dpi, declared in (("a", "clean", 300, 300), ("b", "uneven", 300, 300),
                                      ("c", "clean", 300, 72), ("d", "photo", 200, 200)):
        picture = Image.new("L", (41, 20), 255)
        for x in range(0, 41):
            picture.putpixel((x, 5), 100)  # grey under the level: ink in the bits
            picture.putpixel((x, 6), 200)  # grey over it: paper
        picture.putpixel((0, 0), 0)
        picture.putpixel((1, 0), 0)
        picture.save(os.path.join(root, "s", "pages", name + ".tif"), dpi=(declared, declared))
        with open(os.path.join(root, "s", "pages", name + ".txt"), "w", encoding="utf-8") as f:
            f.write("truth " + name)
        rows.append({"picture": "pages/%s.tif" % name, "language": "eng", "look": look, "dpi": str(dpi),
                     "declared": str(declared)})
    with open(os.path.join(root, "s", "pages.tsv"), "w", encoding="utf-8", newline="") as f:
        w = csv.DictWriter(f, fieldnames=FIELDS, delimiter="\t", lineterminator="\n")
        w.writeheader()
        w.writerows(rows)


def listing(folder):
    with open(os.path.join(folder, "s", "pages.tsv"), encoding="utf-8") as f:
        return {r["picture"]: r for r in csv.DictReader(f, delimiter="\t")}


class CopiesTest(unittest.TestCase):
    def test_bits_and_half(self):
        with tempfile.TemporaryDirectory() as work:
            make_set(os.path.join(work, "root"))
            for command in ("bits", "half"):
                subprocess.run([sys.executable, TOOL, command, os.path.join(work, "root"),
                                os.path.join(work, command)], check=True, stdout=subprocess.DEVNULL)

            bits = listing(os.path.join(work, "bits"))
            self.assertEqual(sorted(bits), ["pages/a.png", "pages/c.png"])  # not the uneven page nor the photo
            with Image.open(os.path.join(work, "bits", "s", "pages", "a.png")) as image:
                self.assertEqual(image.mode, "1")
                self.assertEqual(round(image.info["dpi"][0]), 300)
                grey = image.convert("L")
                self.assertEqual((grey.getpixel((3, 5)), grey.getpixel((3, 6))), (0, 255))
            with Image.open(os.path.join(work, "bits", "s", "pages", "c.png")) as image:
                self.assertEqual(round(image.info["dpi"][0]), 72)  # a wrong declaration stays wrong
            with open(os.path.join(work, "bits", "s", "pages", "a.txt"), encoding="utf-8") as f:
                self.assertEqual(f.read(), "truth a")

            half = listing(os.path.join(work, "half"))
            # The uneven page is halved too; a wrongly declared page and a photo are not.
            self.assertEqual(sorted(half), ["pages/a.png", "pages/b.png"])
            self.assertEqual((half["pages/a.png"]["dpi"], half["pages/a.png"]["declared"]), ("150", "150"))
            with Image.open(os.path.join(work, "half", "s", "pages", "a.png")) as image:
                self.assertEqual((image.mode, image.size), ("L", (21, 10)))  # an odd last column is a block of its own
                self.assertEqual(round(image.info["dpi"][0]), 150)
                self.assertAlmostEqual(image.getpixel((0, 0)), (0 + 0 + 255 + 255) / 4, delta=1)
                self.assertAlmostEqual(image.getpixel((5, 2)), (255 + 255 + 100 + 100) / 4, delta=1)


if __name__ == "__main__":
    unittest.main()
