"""The look of receipt print, told from the ink of every line of a page before any line model
reads them: qune-ocr reads drawn receipts of the check part's faces (never learned from) with the
receipt model at once, every line once whole on the receipt road, and book pages drawn by Pango
with the general model, their look measured on every line and found unlike a receipt's; a row
split into its item and its price (or joined back) does not turn a page's look either way; the
measuring tool refuses what is not a binary PBM picture and tells a picture without enough ink
apart. QUNE_OCR and RECEIPT_PRINT_FEATURES name the programs."""
import io
import os
import re
import subprocess
import sys
import tempfile
import unittest

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import receipt_pages  # noqa: E402
import receipt_print  # noqa: E402

QUNE = os.environ.get("QUNE_OCR", "qune-ocr")
FEATURES = os.environ.get("RECEIPT_PRINT_FEATURES", "receipt_print_features")
PANGO_PAGES = os.path.join(os.path.dirname(HERE), "pango_pages.py")
LOOK = re.compile(r"receipt print look (-?[0-9.e+-]+) on (\d+) lines spanning (-?[0-9.e+-]+) line heights(, read with "
                  r"the receipt model)?")
COUNTS = re.compile(r"re-reading: lines (\d+) read (\d+) replaced \d+; words \d+ read (\d+) replaced \d+; "
                    r"second views (\d+) won \d+ taken \d+(?:; lines read sure (\d+))?")
FULL_SAMPLE = 6


def report(path, counts=None):
    """(mean look log-odds, lines measured, chosen by the look) of qune-ocr's re-reading report;
    `counts` takes its counts by name."""
    run = subprocess.run([QUNE, "--report-rereading", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         timeout=300)
    err = run.stderr.decode(errors="replace")
    if run.returncode != 0:
        raise AssertionError("qune-ocr status %d: %s" % (run.returncode, err))
    m = LOOK.search(err)
    if not m:
        raise AssertionError("no look in the report: " + err)
    c = COUNTS.search(err)
    if not c:
        raise AssertionError("no counts in the report: " + err)
    if counts is not None:
        counts.update(lines=int(c.group(1)), lines_read=int(c.group(2)), words_read=int(c.group(3)),
                      second_views=int(c.group(4)), sure=None if c.group(5) is None else int(c.group(5)))
    return float(m.group(1)), int(m.group(2)), m.group(4) is not None


def cut_of(ink, box):
    """(left edge, the ink of a line's box cropped to its inked columns), None where it holds none."""
    x0, y0, x1, y1 = box
    part = ink[max(0, y0):y1, max(0, x0):x1]
    columns = np.flatnonzero(part.any(axis=0))
    if part.size == 0 or columns.size == 0:
        return None
    return max(0, x0) + int(columns[0]), part[:, columns[0]:columns[-1] + 1]


def split_at_widest_gap(cut):
    """A line cut into the two pieces either side of its widest run of blank columns (an item and
    its price, as zoning may set them apart), None where it has no gap."""
    x0, part = cut
    inked = part.any(axis=0)
    best, at, run = 0, None, 0
    for x, v in enumerate(inked):
        run = 0 if v else run + 1
        if run > best:
            best, at = run, x
    if at is None:
        return None
    left, right = part[:, :at - best + 1], part[:, at + 1:]
    if not left.any() or not right.any():
        return None
    return (x0, left), (x0 + at + 1, right)


def page_look(folder, lines):
    """The kit's look of a page of these (left edge, ink) lines, by the measuring tool's --page."""
    args = [FEATURES, "--page"]
    for i, (x0, part) in enumerate(lines):
        path = os.path.join(folder, "line-%03d.pbm" % i)
        receipt_print.write_pbm(path, part)
        args += [str(x0), path]
    out = subprocess.run(args, capture_output=True, text=True, timeout=60, check=True).stdout.split()
    values = dict(zip(out[0::2], out[1::2]))
    return {"look": float(values["look"]), "lines": int(values["lines"]), "span": float(values["span"]),
            "receipt-print": values["receipt-print"] == "1"}


class ReceiptPrintLookTest(unittest.TestCase):
    def test_receipts_read_with_the_receipt_model_book_pages_not(self):
        with tempfile.TemporaryDirectory(prefix="receipt-look-") as folder:
            for seed in (1006, 1016, 1038):  # thermal and dot-matrix strips, the check part's faces
                with self.subTest(receipt=seed):
                    data, _, _, _, _ = receipt_pages.scanned_receipt(seed, receipt_pages.CHECK_FACES)
                    path = os.path.join(folder, "receipt-%04d.jpg" % seed)
                    with open(path, "wb") as f:
                        f.write(data)
                    counts = {}
                    _, lines, chosen = report(path, counts)
                    self.assertGreaterEqual(lines, 5)
                    self.assertTrue(chosen)
                    # The receipt road: every line read once whole by the receipt model, no word
                    # group read alone, most lines' one reading standing as read.
                    self.assertIsNotNone(counts["sure"], counts)
                    self.assertEqual(counts["lines_read"], counts["lines"], counts)
                    self.assertEqual(counts["words_read"], 0, counts)
                    self.assertGreater(2 * counts["sure"], counts["lines"], counts)
                    self.assertLessEqual(counts["second_views"], counts["lines"] - counts["sure"], counts)
            pages = os.path.join(folder, "pages")
            subprocess.run([sys.executable, PANGO_PAGES, pages, "--only", "1,3"], check=True,
                           stdout=subprocess.DEVNULL, timeout=300)
            pictures = sorted(p for p in os.listdir(pages) if p.endswith((".png", ".jpg")))
            self.assertEqual(len(pictures), 2, pictures)
            for name in pictures:
                with self.subTest(page=name):
                    counts = {}
                    look, lines, chosen = report(os.path.join(pages, name), counts)
                    # Every line with ink enough is measured, not a sample of those in doubt.
                    self.assertGreater(lines, FULL_SAMPLE)
                    self.assertLessEqual(lines, counts["lines"])
                    self.assertLess(look, 0)
                    self.assertFalse(chosen)
                    # A book page keeps the usual road: no line stands on the receipt road, and
                    # lines the classic engine is sure of are not read again.
                    self.assertIsNone(counts["sure"], counts)
                    self.assertLess(counts["lines_read"], counts["lines"], counts)

    def test_a_row_split_or_joined_does_not_turn_the_look(self):
        with tempfile.TemporaryDirectory(prefix="receipt-look-") as folder:
            pages = []
            for seed in (1003, 1006, 1016, 1021, 1038):  # thermal and dot-matrix, the check part's faces
                data, dpi, strip, texts, _ = receipt_pages.scanned_receipt(seed, receipt_pages.CHECK_FACES)
                grey = np.asarray(Image.open(io.BytesIO(data)).convert("L"))
                sx, sy = grey.shape[1] / strip.shape[1], grey.shape[0] / strip.shape[0]
                rows = []
                for x0, y0, x1, y1, text in texts:
                    box = (int(x0 * sx), int(y0 * sy), int(np.ceil(x1 * sx)), int(np.ceil(y1 * sy)))
                    rows.append((box, "\t" in text))
                pages.append(("receipt %d" % seed, grey, rows, True))
            book = os.path.join(folder, "book")
            subprocess.run([sys.executable, PANGO_PAGES, book, "--only", "1", "--boxes"], check=True,
                           stdout=subprocess.DEVNULL, timeout=300)
            name = [p for p in os.listdir(book) if p.endswith(".lines.tsv")][0]
            grey = np.asarray(Image.open(os.path.join(book, name[:-len(".lines.tsv")] + ".png")).convert("L"))
            boxes = [tuple(int(v) for v in line.split("\t")[:4]) for line in open(os.path.join(book, name))
                     if line.strip() and line.split("\t")[0].lstrip("-").isdigit()]
            pages.append(("book page", grey, [(b, True) for b in boxes], False))
            for label, grey, rows, receipt in pages:
                ink = receipt_print.otsu_bits(grey)
                cuts = [cut_of(ink, box) for box, _ in rows]
                cuts = [c for c in cuts if c]
                pieces = [(split_at_widest_gap(c) if two else None) for c, (_, two) in zip(cuts, rows)]
                splittable = [i for i, p in enumerate(pieces) if p]
                self.assertGreaterEqual(len(splittable), 3, label)
                whole = page_look(folder, cuts)
                self.assertEqual(whole["receipt-print"], receipt, (label, whole))
                # One row, another, a third of them: each split into its two pieces, or, read the
                # other way, the split pieces joined back into their row. (Every row of a receipt
                # split is no small change: its rows no longer look like a receipt's.)
                for chosen in ([splittable[0]], [splittable[len(splittable) // 2]], splittable[::3]):
                    with self.subTest(page=label, split=len(chosen)):
                        lines = []
                        for i, c in enumerate(cuts):
                            lines += list(pieces[i]) if i in chosen else [c]
                        split = page_look(folder, lines)
                        # A piece too short to tell (a price of four figures) is not measured.
                        self.assertGreaterEqual(split["lines"], whole["lines"] - len(chosen), (whole, split))
                        self.assertEqual(split["receipt-print"], receipt, (whole, split))

    def test_the_recipe_tool_tells_the_look_as_the_kit_does(self):
        # receipt_print.py fits and judges the look from the measuring tool's measures and the
        # header the kit is built with: its line model and its look over a page's lines must be
        # the kit's, or a refit is judged on another model than the one that reads.
        header = os.path.join(HERE, "..", "..", "..", "kit", "rnn", "rereading", "receipt_print_weights.h")
        weights = receipt_print.read_header(header)
        with tempfile.TemporaryDirectory(prefix="receipt-look-") as folder:
            for seed in (1006, 1021):
                data, _, strip, texts, _ = receipt_pages.scanned_receipt(seed, receipt_pages.CHECK_FACES)
                grey = np.asarray(Image.open(io.BytesIO(data)).convert("L"))
                sx, sy = grey.shape[1] / strip.shape[1], grey.shape[0] / strip.shape[0]
                ink = receipt_print.otsu_bits(grey)
                cuts = [cut_of(ink, (int(x0 * sx), int(y0 * sy), int(np.ceil(x1 * sx)), int(np.ceil(y1 * sy))))
                        for x0, y0, x1, y1, _ in texts]
                cuts = [c for c in cuts if c]
                kit = page_look(folder, cuts)
                rows = []
                for i in range(len(cuts)):
                    out = subprocess.run([FEATURES, os.path.join(folder, "line-%03d.pbm" % i)], capture_output=True,
                                         text=True, timeout=60, check=True).stdout.split("\t")
                    if len(out) == receipt_print.FEATURES + 1:
                        rows.append([float(v) for v in out[1:]])
                with self.subTest(receipt=seed):
                    self.assertEqual(len(rows), kit["lines"])
                    odds = receipt_print.line_log_odds(weights, np.array(rows))
                    self.assertAlmostEqual(receipt_print.lines_print_look(odds), kit["look"], delta=1e-3)

    def test_the_measuring_tool_refuses_what_is_no_pbm(self):
        with tempfile.TemporaryDirectory(prefix="receipt-look-") as folder:
            blank = os.path.join(folder, "blank.pbm")
            with open(blank, "wb") as f:
                f.write(b"P4\n# a comment\n16 8\n" + bytes(16))
            stripes = os.path.join(folder, "stripes.pbm")  # eight letters of 2 by 8 pixels, 2 apart
            with open(stripes, "wb") as f:
                f.write(b"P4\n32 8\n" + bytes([0xCC, 0xCC, 0xCC, 0xCC]) * 8)
            cases = [(b"P5\n4 4\n255\n" + bytes(16), None), (b"P4\n16 8\n" + bytes(3), None),
                     (b"P4\n0 8\n", None), (b"", None)]
            for i, (content, _) in enumerate(cases):
                path = os.path.join(folder, "bad%d.pbm" % i)
                with open(path, "wb") as f:
                    f.write(content)
                with self.subTest(content=content[:12]):
                    run = subprocess.run([FEATURES, path], capture_output=True, text=True, timeout=60)
                    self.assertEqual(run.returncode, 1)
                    self.assertIn("is not a binary PBM picture", run.stderr)
                    self.assertEqual(run.stdout, "")
            # A page's lines come in pairs of a left edge and a picture.
            for args, message in (([stripes], "pairs of a left edge"), (["x", stripes], "is no left edge"),
                                  (["-4", stripes], "is no left edge"), (["0", blank + "x"], "is not a binary PBM")):
                with self.subTest(page=args):
                    run = subprocess.run([FEATURES, "--page"] + args, capture_output=True, text=True, timeout=60)
                    self.assertEqual(run.returncode, 1)
                    self.assertIn(message, run.stderr)
                    self.assertEqual(run.stdout, "")
            run = subprocess.run([FEATURES, "--page", "0", blank], capture_output=True, text=True, timeout=60,
                                 check=True)
            self.assertEqual(run.stdout, "look 0.000000 lines 0 span 0.000000 receipt-print 0\n")
            run = subprocess.run([FEATURES, blank, stripes], capture_output=True, text=True, timeout=60, check=True)
            rows = [line.split("\t") for line in run.stdout.splitlines()]
            self.assertEqual(rows[0], [blank, "-"])
            self.assertEqual(rows[1][0], stripes)
            self.assertEqual(len(rows[1]), 21)
            values = [float(v) for v in rows[1][1:]]
            self.assertAlmostEqual(values[1], 2 / 8, places=6)  # the letters' median width in heights
            self.assertAlmostEqual(values[8], 16 / 30, places=6)  # 16 of the 30 columns from ink to ink
            self.assertAlmostEqual(sum(values[11:19]), 1.0, places=6)  # the ink down the rows, in shares


if __name__ == "__main__":
    unittest.main()
