"""The receipts' line cuts: each box cut with its margin and its text kept whole (commas too), and
each line's looks told by the measured rules: print broken into dots or solid, pale ink, a small
scan, a cut that reaches into a neighbour's box; rows that are no box and receipts without a
picture are left out."""
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(os.path.dirname(HERE), "receipt_line_cuts.py")


def solid_line(draw, x, y, letters, height, tone):
    """Letters as solid bars (one piece each)."""
    for k in range(letters):
        draw.rectangle((x + k * height, y, x + k * height + height // 2, y + height - 1), fill=tone)


def dotted_line(draw, x, y, letters, height, tone):
    """Letters as a print head's grid of separate dots (many pieces each)."""
    for k in range(letters):
        for dy in range(0, height, 4):
            for dx in range(0, height // 2, 4):
                draw.rectangle((x + k * height + dx, y + dy, x + k * height + dx + 1, y + dy + 1), fill=tone)


def box_row(x0, y0, x1, y1, text):
    return "%d,%d,%d,%d,%d,%d,%d,%d,%s\n" % (x0, y0, x1, y0, x1, y1, x0, y1, text)


def draw_receipt(path, size, lines):
    """A receipt's picture: each line (painter, x, y, letters, height, tone) on paper of 250."""
    image = Image.new("L", size, 250)
    draw = ImageDraw.Draw(image)
    for painter, x, y, count, height, tone in lines:
        painter(draw, x, y, count, height, tone)
    image.save(path, quality=95)


def make_receipts(root):
    """Receipt 001: solid print, 30-pixel lines, two of them so close that their cuts reach into
    each other, one pale; 002: dot print; 003: solid print in 12-pixel lines; 004: no picture."""
    os.makedirs(root)
    draw_receipt(os.path.join(root, "001.jpg"), (400, 300), [
        (solid_line, 20, 20, 6, 30, 20), (solid_line, 20, 80, 6, 30, 20),
        (solid_line, 20, 112, 6, 30, 20),    # 2 pixels below the last: the 3-pixel cuts overlap
        (solid_line, 20, 200, 6, 30, 190)])  # pale ink on the same paper
    draw_receipt(os.path.join(root, "002.jpg"), (400, 120), [
        (dotted_line, 20, 20, 6, 30, 20), (dotted_line, 20, 70, 6, 30, 20)])
    draw_receipt(os.path.join(root, "003.jpg"), (300, 80), [
        (solid_line, 10, 10, 8, 12, 20), (solid_line, 10, 50, 8, 12, 20)])
    rows = {
        "001": [box_row(20, 20, 200, 49, "TOTAL, RM 12.50"), box_row(20, 80, 200, 109, "ITEM A"),
                box_row(20, 112, 200, 141, "ITEM B"), box_row(20, 200, 200, 229, "FADED"),
                "no,box,here\n", "1,2,3,4,5,6,7,x,NOT A NUMBER\n"],
        "002": [box_row(20, 20, 200, 49, "DOTS ONE"), box_row(20, 70, 200, 99, "DOTS TWO")],
        "003": [box_row(10, 10, 110, 21, "SMALL ONE"), box_row(10, 50, 110, 61, "SMALL TWO")],
        "004": [box_row(0, 0, 10, 10, "NO PICTURE")],
    }
    for name, lines in rows.items():
        with open(os.path.join(root, name + ".csv"), "w", encoding="utf-8") as f:
            f.writelines(lines)


class ReceiptLineCuts(unittest.TestCase):
    def cut(self, *extra):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        make_receipts(os.path.join(tmp.name, "r"))
        out = os.path.join(tmp.name, "out")
        subprocess.run([sys.executable, TOOL, os.path.join(tmp.name, "r"), out] + list(extra), check=True,
                       capture_output=True)
        with open(os.path.join(out, "lines.tsv"), encoding="utf-8") as f:
            rows = [r.rstrip("\n").split("\t") for r in f if r.strip()]
        self.assertEqual(rows[0], ["name", "language", "print", "ink", "resolution", "cut"])
        return out, {r[0]: r[1:] for r in rows[1:]}

    def test_looks_of_each_line(self):
        out, rows = self.cut()
        cases = [  # line, (print, ink, resolution, cut)
            ("001-000", ("thermal", "solid", "normal", "clean")),
            ("001-001", ("thermal", "solid", "normal", "loose")),
            ("001-002", ("thermal", "solid", "normal", "loose")),
            ("001-003", ("thermal", "faded", "normal", "clean")),
            ("002-000", ("dotmatrix", "solid", "normal", "clean")),
            ("002-001", ("dotmatrix", "solid", "normal", "clean")),
            ("003-000", ("thermal", "solid", "low", "clean")),
            ("003-001", ("thermal", "solid", "low", "clean")),
        ]
        self.assertEqual(sorted(rows), sorted(name for name, _ in cases))
        for name, looks in cases:
            with self.subTest(line=name):
                self.assertEqual(tuple(rows[name][1:]), looks)
                self.assertEqual(rows[name][0], "eng")

    def test_cut_with_its_margin_and_whole_text(self):
        out, _ = self.cut("--margin", "3")
        with Image.open(os.path.join(out, "001-000.png")) as picture:
            self.assertEqual(picture.size, (181 + 6, 30 + 6))
        with open(os.path.join(out, "001-000.gt.txt"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "TOTAL, RM 12.50\n")

    def test_every_nth_line(self):
        _, rows = self.cut("--every", "3")
        self.assertEqual(sorted(rows), ["001-000", "001-003", "003-000"])

    def test_no_receipts_is_an_error(self):
        with tempfile.TemporaryDirectory() as tmp:
            r = subprocess.run([sys.executable, TOOL, tmp, os.path.join(tmp, "out")], capture_output=True, text=True)
            self.assertNotEqual(r.returncode, 0)
            self.assertIn("no receipts", r.stderr)


if __name__ == "__main__":
    unittest.main()
