"""The look of receipt print, told from the ink of a page's doubtful lines before any line model
reads them: qune-ocr reads drawn receipts of the check part's faces (never learned from) with the
receipt model at once, every line once whole on the receipt road, and book pages drawn by Pango with the general model, their look measured
on a full sample and found unlike a receipt's; the measuring tool refuses what is not a binary PBM
picture and tells a picture without enough ink apart. QUNE_OCR and RECEIPT_PRINT_FEATURES name
the programs."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import receipt_pages  # noqa: E402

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
                    self.assertEqual(lines, FULL_SAMPLE)
                    self.assertLess(look, 0)
                    self.assertFalse(chosen)
                    # A book page keeps the usual road: no line stands on the receipt road, and
                    # lines the classic engine is sure of are not read again.
                    self.assertIsNone(counts["sure"], counts)
                    self.assertLess(counts["lines_read"], counts["lines"], counts)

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
