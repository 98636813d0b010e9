"""The page copies: a bilevel copy holds only black and white at the declared resolution, a half
copy averages 2x2 blocks and declares half, the looks a fixed level destroys are not copied, and
each copy keeps its truth and its listing row; a photo lays the page on a desk where its listed
corners say, at a camera's size, declaring 72 dpi, the same every time."""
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

    def test_photo(self):
        with tempfile.TemporaryDirectory() as work:
            root = os.path.join(work, "root")
            os.makedirs(os.path.join(root, "pango"))
            os.makedirs(os.path.join(root, "fonts"))
            rows = []
            # A page 5 x 7 inches at 100 dpi: a white sheet, a black square at its centre.
            for name, look in (("p0", "clean"), ("p1", "jpeg"), ("p2", "uneven"), ("p3", "noisy"), ("p4", "skewed")):
                page = Image.new("L", (500, 700), 255)
                page.paste(0, (200, 300, 300, 400))
                page.save(os.path.join(root, "pango", name + ".png"), dpi=(100, 100))
                with open(os.path.join(root, "pango", name + ".txt"), "w", encoding="utf-8") as f:
                    f.write("truth " + name)
                rows.append({"picture": name + ".png", "language": "eng", "look": look, "dpi": "100",
                             "declared": "100"})
            for folder in ("pango", "fonts"):  # the fonts set is not a camera's
                if folder == "fonts":
                    Image.new("L", (50, 50), 255).save(os.path.join(root, "fonts", "p0.png"))
                    with open(os.path.join(root, "fonts", "p0.txt"), "w", encoding="utf-8") as f:
                        f.write("x")
                with open(os.path.join(root, folder, "pages.tsv"), "w", encoding="utf-8", newline="") as f:
                    w = csv.DictWriter(f, fieldnames=FIELDS, delimiter="\t", lineterminator="\n")
                    w.writeheader()
                    w.writerows(rows[:1] if folder == "fonts" else rows)
            for out in ("one", "two"):
                subprocess.run([sys.executable, TOOL, "photo", root, os.path.join(work, out), "--procs", "2"],
                               check=True, stdout=subprocess.DEVNULL)

            self.assertFalse(os.path.exists(os.path.join(work, "one", "fonts")))
            with open(os.path.join(work, "one", "pango", "pages.tsv"), encoding="utf-8") as f:
                photos = {r["picture"]: r for r in csv.DictReader(f, delimiter="\t")}
            self.assertEqual(sorted(photos), ["p0.jpg", "p1.jpg", "p3.jpg", "p4.jpg"])  # not the uneven page
            sizes = set()
            for picture, row in photos.items():
                with open(os.path.join(work, "one", "pango", picture), "rb") as a, \
                        open(os.path.join(work, "two", "pango", picture), "rb") as b:
                    self.assertEqual(a.read(), b.read(), picture)
                with open(os.path.join(work, "one", "pango", picture[:-4] + ".txt"), encoding="utf-8") as f:
                    self.assertEqual(f.read(), "truth " + picture[:-4])
                with Image.open(os.path.join(work, "one", "pango", picture)) as image:
                    self.assertEqual((image.format, image.mode), ("JPEG", "RGB"))
                    self.assertEqual(round(image.info["dpi"][0]), 72)
                    self.assertEqual("%dx%d" % image.size, row["photo"])
                    sizes.add(row["photo"])
                    grey = image.convert("L")
                    c = [float(v) for v in row["corners"].split()]
                    corners = list(zip(c[0::2], c[1::2]))
                    # A 7 inch sheet stands about 60 % of an A4 sheet's height in the frame.
                    height = (corners[3][1] - corners[0][1] + corners[2][1] - corners[1][1]) / 2
                    self.assertAlmostEqual(height / image.size[1], 0.85 * 7 / 11.69, delta=0.05)
                    self.assertEqual(row["declared"], "72")
                    self.assertAlmostEqual(int(row["dpi"]), 100 * height / 700, delta=3)
                    # The square sits where the corners put the page's centre, paper around it,
                    # the desk outside the corners.
                    cx, cy = sum(x for x, _ in corners) / 4, sum(y for _, y in corners) / 4
                    self.assertLess(grey.getpixel((int(cx), int(cy))), 60)
                    side = 0.1 * height
                    paper = grey.getpixel((int(cx), int(cy - 2.5 * side)))
                    self.assertGreater(paper, 150)
                    outside = (int(corners[0][0] - 0.04 * image.size[0]), int(corners[0][1] - 0.04 * image.size[1]))
                    self.assertGreater(abs(grey.getpixel(outside) - paper), 15)
            self.assertIn("3840x2160", sizes)


if __name__ == "__main__":
    unittest.main()
