"""The drawn receipts' line boxes (receipt_pages.py --boxes): each box, in the scanned picture's
pixels, holds that line's print (dark ink near each of its ends), also on a business till's strip
laid askew on the glass, the paper between lines lies outside every box, and a receipt cut loose
on a sheet gets no boxes; in the office scan's look the boxes hold their print as well, the scan
is made at 72 to 200 dpi with its paper clipped white, and thermal print stands on the head's dots."""
import csv
import io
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
import receipt_pages  # noqa: E402
import receipts_f1  # noqa: E402


class ReceiptBoxesTest(unittest.TestCase):
    def test_boxes_hold_their_lines_print(self):
        self.boxes_hold_their_lines_print([])

    def test_boxes_hold_their_lines_print_in_the_office_scan(self):
        # The office scan picks its own resolution: the boxes must follow it.
        self.boxes_hold_their_lines_print(["--parts", "scan-tune", "--look", "thermal,office scan",
                                           "--look", "thermal,faded,office scan"])

    def test_boxes_hold_their_lines_print_on_a_business_tills_strip_laid_askew(self):
        # The strip turned on the glass: each box is round its line's turned corners.
        self.boxes_hold_their_lines_print(["--layout", "office", "--skew", "1.5"])

    def boxes_hold_their_lines_print(self, options):
        with tempfile.TemporaryDirectory(prefix="receipt-boxes-") as out:
            subprocess.run([sys.executable, TOOL, out, "--count", "6", "--parts", "tune", "--boxes",
                            "--without-marks"] + options, check=True, timeout=300)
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



class OfficeScanTest(unittest.TestCase):
    def test_scanned_at_an_office_resolution_with_the_paper_clipped(self):
        for seed in range(130001, 130007):
            data, dpi, _, _, looks = receipt_pages.scanned_receipt(seed, receipt_pages.SCAN_TUNE_FACES,
                                                                   look=["thermal", "office scan"])
            with self.subTest(seed=seed):
                self.assertIn(dpi, range(72, 201))
                picture = Image.open(io.BytesIO(data))
                self.assertEqual(tuple(round(v) for v in picture.info["dpi"]), (dpi, dpi))
                self.assertEqual("low resolution" in looks, dpi < 120)
                grey = numpy.asarray(picture.convert("L"))
                # The levels are stretched until the paper is white (the JPEG's noise aside).
                self.assertGreaterEqual(numpy.percentile(grey, 75), 245)
                self.assertLess(numpy.percentile(grey, 0.5), 80)

    def test_thermal_print_stands_on_the_heads_dots(self):
        def whole_dots(strip):
            h, w = (strip.shape[0] // 2) * 2, (strip.shape[1] // 2) * 2
            blocks = strip[:h, :w].astype(numpy.int16).reshape(h // 2, 2, w // 2, 2, 3)
            return float((blocks.max(axis=(1, 3)) == blocks.min(axis=(1, 3))).all(axis=-1).mean())
        head, _, _, _ = receipt_pages.render_receipt(130001, receipt_pages.SCAN_TUNE_FACES,
                                                     look=["thermal", "office scan"], marks=False)
        smooth, _, _, _ = receipt_pages.render_receipt(130001, receipt_pages.SCAN_TUNE_FACES, look=["thermal"],
                                                       marks=False)
        self.assertEqual(whole_dots(head), 1.0)
        # The same print drawn smooth has edges between the dots (so the measure can fail).
        self.assertLess(whole_dots(smooth), 1.0)

    def test_the_look_prints_the_same_receipt(self):
        # The look draws from its own seeds: the receipt's lines and boxes are the plain look's.
        plain = receipt_pages.scanned_receipt(130001, receipt_pages.SCAN_TUNE_FACES, look=["thermal"])
        office = receipt_pages.scanned_receipt(130001, receipt_pages.SCAN_TUNE_FACES, look=["thermal", "office scan"])
        self.assertEqual(plain[3], office[3])
        self.assertEqual(plain[2].shape, office[2].shape)


if __name__ == "__main__":
    unittest.main()
