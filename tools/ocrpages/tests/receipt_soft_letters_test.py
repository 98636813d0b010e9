"""Receipts scanned at a low resolution and read enlarged by qune-ocr: their print stays text
however badly the engine's trial reading reads its soft letters (letters run together into words
at 72 dpi), rather than being dropped as a picture. QUNE_OCR names the program."""
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import reading_order  # noqa: E402
import receipt_pages  # noqa: E402
from receipt_rows_test import read  # noqa: E402  (qune-ocr's text lines of a picture, QUNE_OCR's)


class SoftLettersTest(unittest.TestCase):
    def test_print_of_a_low_resolution_scan_stays_text(self):
        # Each case: a drawn receipt (seed, layout, look) and printed lines of it the page once
        # dropped as a picture. 52003: a strip at 72 dpi, its centred footer's words run together
        # into boxes; 52: a till's receipt at 96 dpi, its totals' labels and values run together.
        cases = [(52003, "strip", ["thermal", "low resolution"],
                  ["Exchange within 7 days with receipt", "THANK YOU", "PLEASE COME AGAIN"]),
                 (52, "till", None, ["Rounding : 0.00", "Total Amount : 138.65", "Cash : 150.00"])]
        with tempfile.TemporaryDirectory(prefix="receipt-soft-") as folder:
            for seed, layout, look, kept_lines in cases:
                data, _, _, _, _ = receipt_pages.scanned_receipt(seed, receipt_pages.TUNE_FACES, layout=layout,
                                                                 look=look)
                path = os.path.join(folder, "receipt-%d.jpg" % seed)
                with open(path, "wb") as f:
                    f.write(data)
                lines = read(path)
                text = reading_order.fold(" ".join(lines))
                for kept_line in kept_lines:
                    with self.subTest(seed=seed, line=kept_line):
                        self.assertIsNotNone(reading_order.find_piece(reading_order.fold(kept_line), text), lines)


if __name__ == "__main__":
    unittest.main()
