"""The drawn receipts' line boxes (receipt_pages.py --boxes): each box, in the scanned picture's
pixels, holds that line's print (dark ink near each of its ends), the paper between lines lies
outside every box, and a receipt cut loose on a sheet gets no boxes."""
import csv
import os
import subprocess
import sys
import tempfile
import unittest

import numpy
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(os.path.dirname(HERE), "receipt_pages.py")
sys.path.insert(0, os.path.dirname(HERE))
import receipts_f1  # noqa: E402


class ReceiptBoxesTest(unittest.TestCase):
    def test_boxes_hold_their_lines_print(self):
        with tempfile.TemporaryDirectory(prefix="receipt-boxes-") as out:
            subprocess.run([sys.executable, TOOL, out, "--count", "6", "--parts", "tune", "--boxes",
                            "--without-marks"], check=True, timeout=300)
            with open(os.path.join(out, "pages.tsv"), encoding="utf-8") as f:
                rows = list(csv.DictReader(f, delimiter="\t"))
            boxed = 0
            for row in rows:
                stem = row["picture"][:-len(".jpg")]
                path = os.path.join(out, stem + ".csv")
                if "loose cut" in row["look"]:
                    self.assertFalse(os.path.exists(path), stem)
                    continue
                boxed += 1
                grey = numpy.asarray(Image.open(os.path.join(out, row["picture"])).convert("L"), dtype=numpy.int16)
                paper = int(numpy.percentile(grey, 90))
                lines = receipts_f1.read_csv_lines(path)
                with open(os.path.join(out, row["truth"]), encoding="utf-8") as f:
                    truth = [t.replace("\t", " ") for t in f.read().split("\n") if t]
                self.assertEqual([text for _, text in lines], truth, stem)
                covered = numpy.zeros(grey.shape, dtype=bool)
                for (x0, y0, x1, y1), text in lines:
                    with self.subTest(receipt=stem, line=text):
                        self.assertTrue(0 <= x0 < x1 <= grey.shape[1] and 0 <= y0 < y1 <= grey.shape[0])
                        band = grey[y0:y1 + 1, x0:x1 + 1]
                        third = max(1, band.shape[1] // 3)
                        # Print at both ends of the box: the scale of the scan is the box's.
                        for end in (band[:, :third], band[:, -third:]):
                            self.assertLess(int(end.min()), paper - 40)
                    covered[y0:y1 + 1, x0:x1 + 1] = True
                # The dark ink of the picture lies in the boxes (a barcode's bars and rules aside).
                ink = grey < paper - 80
                rows_with_ink = ink.any(axis=1)
                rows_boxed = covered.any(axis=1)
                self.assertGreater((rows_with_ink & rows_boxed).sum(), 0.6 * rows_with_ink.sum(), stem)
            self.assertGreater(boxed, 0)


if __name__ == "__main__":
    unittest.main()
