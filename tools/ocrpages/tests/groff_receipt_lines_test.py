"""The groff receipt lines: a receipt row's pieces stand where a till sets them, every row of a
sheet is cut by its own box (Tesseract reads the grey route's rows as their truths), looks, faces
and resolutions follow the sheet's number, and the same command writes the same files."""
import hashlib
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import groff_receipt_lines as grl  # noqa: E402
from ocr_compare import edit_distance  # noqa: E402

TOOL = os.path.join(os.path.dirname(HERE), "groff_receipt_lines.py")
GREY = [k for k, r in enumerate(grl.ROUTES) if r[0] == "grey-300"][0]
# Sheets of the grey route at 300 dpi (Courier and Helvetica Bold among them), one of pale thermal
# ink at 150 dpi and one bitonal.
SHEETS = [GREY * len(grl.TUNE_FACES), GREY * len(grl.TUNE_FACES) + 3, 7, 31]


def tesseract(path):
    r = subprocess.run(["tesseract", path, "-", "--psm", "7", "-l", "eng"], capture_output=True, text=True,
                       env=dict(os.environ, OMP_THREAD_LIMIT="1"))
    return " ".join(r.stdout.split())


class PiecesTest(unittest.TestCase):
    def test_a_rows_pieces(self):
        cases = [
            # kind, parts, width, pieces (text, first column), why
            ("pair", ["TOTAL", "12.00"], 32, [("TOTAL", 0), ("12.00", 27)], "the sum flush right"),
            ("pair", ["A LONG ITEM NAME THAT RUNS ON", "123.00"], 32, [("A LONG ITEM NAME THAT RUNS ON", 0),
                                                                      ("123.00", 30)], "a long name pushes the sum on"),
            ("pair", ["ITEM", ""], 40, [("ITEM", 0)], "an item whose price is on the next row"),
            ("centre", ["THANK YOU"], 41, [("THANK YOU", 16)], "a centred row"),
            ("columns", ["", "2 PC", "3.50", "7.00"], 40, [("2 PC", 16), ("3.50", 24), ("7.00", 36)],
             "cells set to their stops' right"),
            ("placed", [("Date:", 0.0, "l", 1.0, False), ("9.90", 1.0, "r", 1.0, False)], 42,
             [("Date:", 0), ("9.90", 38)], "placed pieces on their sides of the stop"),
            ("rule", [], 40, [], "a rule holds no text"),
        ]
        for kind, parts, width, want, why in cases:
            self.assertEqual(grl.pieces_of(kind, parts, width), want, why)


    def test_a_tills_labels(self):
        cases = [("TOTAL SALES (EXCLUDING GST)", "Total Sales (EXCLUDING GST)"), ("CASH  RM12.00", "Cash  RM12.00"),
                 ("TAX INVOICE", "TAX Invoice"), ("Item Qty", "Item Qty"), ("", "")]
        for text, want in cases:
            self.assertEqual(grl.label_case(text), want, text)


class GroffReceiptLinesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.out = [os.path.join(cls.tmp.name, k) for k in ("a", "b")]
        for out in cls.out:
            subprocess.run([sys.executable, TOOL, out, "--only", ",".join(map(str, SHEETS)), "--procs", "2"],
                           check=True, capture_output=True)
        with open(os.path.join(cls.out[0], "lines.tsv"), encoding="utf-8") as f:
            cls.rows = [r.split("\t") for r in f.read().split("\n")[1:] if r]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_looks_faces_and_resolutions_follow_the_sheet(self):
        self.assertGreater(len(self.rows), 15 * len(SHEETS))
        sheets = set()
        for name, language, look, face, points, dpi, piece in self.rows:
            sheet = int(name.split("-")[1])
            sheets.add(sheet)
            route = grl.ROUTES[(sheet // len(grl.TUNE_FACES)) % len(grl.ROUTES)]
            self.assertEqual(look, "groff-" + route[0], name)
            self.assertEqual(face, "groff " + grl.TUNE_FACES[sheet % len(grl.TUNE_FACES)][1], name)
            self.assertEqual(int(dpi), round(grl.spl.PRINT_DPI * route[1]), name)
            self.assertIn(piece, ("row", "cell"), name)
        self.assertEqual(sheets, set(SHEETS))
        self.assertEqual({r[6] for r in self.rows}, {"row", "cell"})

    def test_cuts_hold_their_own_row(self):
        # The grey route at 300 dpi: each cut reads as its own truth, not as a neighbour's.
        errors = chars = 0
        for name, language, look, *_ in self.rows:
            if look != "groff-grey-300":
                continue
            with open(os.path.join(self.out[0], name + ".gt.txt"), encoding="utf-8") as f:
                truth = f.read().strip()
            errors += edit_distance(tesseract(os.path.join(self.out[0], name + ".png")).upper(), truth.upper())
            chars += len(truth)
        self.assertGreater(chars, 400)
        self.assertLess(errors, 0.08 * chars)

    def test_the_same_command_writes_the_same_files(self):
        def digest(folder):
            out = {}
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), "rb") as f:
                    out[name] = hashlib.sha256(f.read()).hexdigest()
            return out
        self.assertEqual(digest(self.out[0]), digest(self.out[1]))


if __name__ == "__main__":
    unittest.main()
