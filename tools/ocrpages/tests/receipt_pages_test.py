"""The drawn receipts' line boxes (receipt_pages.py --boxes): each box, in the scanned picture's
pixels, holds that line's print (dark ink near each of its ends), also on a business till's strip
and a counter till's items rows laid askew on the glass, the paper between lines lies outside every
box, and a receipt cut loose on a sheet gets no boxes; in the office scan's look the boxes hold
their print as well, the scan is made at 72 to 200 dpi with its paper clipped white, and thermal
print stands on the head's dots; the pale, narrow and thin looks hold their boxes too, leave the
paper grey, and print the same receipt as the plain look; a pen's ticks beside rows stand at the
rows' starts, taller than their letters, and leave the rest of the strip and its truth unchanged."""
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
        # The strip turned on the glass: each box is round its line's turned corners. The rows
        # layout's items hold rows of one piece (a name's second row) and of two to six.
        for layout in ("office", "rows", "fields"):
            with self.subTest(layout=layout):
                self.boxes_hold_their_lines_print(["--layout", layout, "--skew", "1.5"])

    def test_boxes_hold_their_lines_print_in_the_grey_narrow_and_thin_looks(self):
        # The narrow look squeezes the print across: the boxes must be squeezed with it.
        self.boxes_hold_their_lines_print(["--parts", "grey-tune", "--look", "thermal,condensed,thin print",
                                           "--look", "thermal,condensed,grey scan",
                                           "--look", "dot-matrix,condensed,grey scan,high resolution"])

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
                # Pale print on grey paper has little contrast: the ink is told against its own.
                contrast = paper - int(numpy.percentile(grey, 0.5))
                near, dark = min(40, contrast * 3 // 10), min(80, contrast * 6 // 10)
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
                            self.assertLess(int(end.min()), paper - near)
                    covered[y0:y1 + 1, x0:x1 + 1] = True
                # The dark ink of the picture lies in the boxes (a barcode's bars and rules aside).
                ink = grey < paper - dark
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


class GreyNarrowThinTest(unittest.TestCase):
    def test_pale_print_on_grey_paper_left_unstretched(self):
        for seed in range(190001, 190005):
            data, dpi, _, _, looks = receipt_pages.scanned_receipt(seed, receipt_pages.SCAN_TUNE_FACES,
                                                                   look=["thermal", "grey scan"])
            with self.subTest(seed=seed):
                self.assertIn(dpi, range(72, 201))
                self.assertEqual("low resolution" in looks, dpi < 120)
                grey = numpy.asarray(Image.open(io.BytesIO(data)).convert("L"))
                paper = numpy.percentile(grey, 75)
                self.assertTrue(150 <= paper <= 240, paper)
                # The darkest ink stays grey, short of black, and apart from the paper.
                self.assertGreater(numpy.percentile(grey, 0.5), 20)
                self.assertLess(numpy.percentile(grey, 0.5), paper - 25)

    def test_a_whole_sheet_at_a_documents_resolution(self):
        data, dpi, _, _, looks = receipt_pages.scanned_receipt(190001, receipt_pages.SCAN_TUNE_FACES,
                                                               look=["thermal", "high resolution"])
        self.assertIn(dpi, (300, 400, 600))
        self.assertEqual(tuple(round(v) for v in Image.open(io.BytesIO(data)).info["dpi"]), (dpi, dpi))
        self.assertNotIn("low resolution", looks)

    def test_narrow_print_squeezes_the_lines_not_the_receipt(self):
        plain = receipt_pages.render_receipt(190002, receipt_pages.SCAN_TUNE_FACES, look=["thermal"], marks=False)
        narrow = receipt_pages.render_receipt(190002, receipt_pages.SCAN_TUNE_FACES, look=["thermal", "condensed"],
                                              marks=False)
        thin = receipt_pages.render_receipt(190002, receipt_pages.SCAN_TUNE_FACES, look=["thermal", "thin print"],
                                            marks=False)
        self.assertEqual([t[4] for t in plain[1]], [t[4] for t in narrow[1]])
        squeeze = narrow[0].shape[1] / plain[0].shape[1]
        self.assertTrue(0.6 <= squeeze <= 0.86, squeeze)
        self.assertEqual(plain[0].shape[0], narrow[0].shape[0])
        for (a0, _, a1, _, _), (b0, _, b1, _, _) in zip(plain[1], narrow[1]):
            self.assertAlmostEqual(b1 - b0, (a1 - a0) * squeeze, delta=2)
        # Hairline print: the same lines with less ink.
        self.assertEqual(plain[1], thin[1])
        ink = lambda strip: float((strip.astype(numpy.int16).mean(axis=2) < 128).mean())
        self.assertLess(ink(thin[0]), 0.8 * ink(plain[0]))
        self.assertGreater(ink(thin[0]), 0.2 * ink(plain[0]))

    def test_the_looks_print_the_same_receipt(self):
        plain = receipt_pages.scanned_receipt(190003, receipt_pages.SCAN_TUNE_FACES, look=["thermal"])
        grey = receipt_pages.scanned_receipt(190003, receipt_pages.SCAN_TUNE_FACES, look=["thermal", "grey scan"])
        self.assertEqual(plain[3], grey[3])
        self.assertEqual(plain[2].shape, grey[2].shape)


class TicksTest(unittest.TestCase):
    def test_ticks_beside_rows_leave_the_print_and_the_truth_as_they_were(self):
        # The pen's ticks stand at the start of rows of two pieces or more holding figures, a line
        # height or so wide, joined to the row's first letter; elsewhere the strip is unchanged.
        plain = receipt_pages.render_receipt(250002, receipt_pages.TUNE_FACES, layout="rows")
        ticked = receipt_pages.render_receipt(250002, receipt_pages.TUNE_FACES, layout="rows", ticked=True)
        self.assertEqual(plain[1], ticked[1])
        self.assertIn("ticked", ticked[2])
        self.assertNotIn("ticked", plain[2])
        changed = numpy.abs(plain[0].astype(numpy.int16) - ticked[0].astype(numpy.int16)).max(axis=2) > 40
        self.assertTrue(changed.any())
        beside = numpy.zeros(changed.shape, dtype=bool)
        starts = []
        for x0, y0, x1, y1, text in ticked[1]:
            if len(text.split("\t")) >= 2 and any(c.isdigit() for c in text):
                lh = y1 - y0
                beside[max(0, int(y0 - 1.2 * lh)):int(y1 + 0.5 * lh), 0:int(x0 + 0.5 * lh)] = True
                starts.append((x0, y0, y1))
        self.assertFalse((changed & ~beside).any())
        # Each tick is taller than the letters beside it and reaches the row's first letter.
        rows_ticked = [(x0, y0, y1) for x0, y0, y1 in starts if changed[y0:y1, :x0].any()]
        self.assertGreater(len(rows_ticked), 1)
        for x0, y0, y1 in rows_ticked:
            ys = numpy.nonzero(changed[max(0, int(y0 - 1.2 * (y1 - y0))):int(y1 + 0.5 * (y1 - y0)), :x0 + 1].any(axis=1))[0]
            self.assertGreater(ys.max() - ys.min(), 1.2 * (y1 - y0))
            self.assertTrue(changed[:, x0:x0 + int(0.3 * (y1 - y0)) + 1].any())


if __name__ == "__main__":
    unittest.main()
