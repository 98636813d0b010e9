"""Drawn receipts read as pages by qune-ocr: an item and its price, a label and its value, across
the strip's wide gap come out on one line of the text (on strips and on tills' receipts), and the
print beside a pen's loops, under a stamp's frame or running on past a stamp's ring is read
rather than dropped with them. QUNE_OCR names the program."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import reading_order  # noqa: E402
import receipt_pages  # noqa: E402

QUNE = os.environ.get("QUNE_OCR", "qune-ocr")


def drawn(seed, folder, layout="strip"):
    """The tune part's receipt of `seed`: its picture's path and its truth lines, each a list of
    the pieces set apart on the strip."""
    data, _, _, texts, _ = receipt_pages.scanned_receipt(seed, receipt_pages.TUNE_FACES, layout=layout)
    path = os.path.join(folder, "receipt-%s-%04d.jpg" % (layout, seed))
    with open(path, "wb") as f:
        f.write(data)
    return path, [t[4].split("\t") for t in texts]


def read(path):
    run = subprocess.run([QUNE, "--lang", "eng", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if run.returncode != 0:
        raise AssertionError("qune-ocr status %d: %s" % (run.returncode, run.stderr.decode(errors="replace")))
    return [line for line in run.stdout.decode("utf-8").split("\n") if line.strip()]


class ReceiptRowsTest(unittest.TestCase):
    def test_rows_across_the_gap_and_print_beside_a_pen(self):
        # seed 8: a dot-matrix strip whose values beside the date, the cashier and the totals
        # stand in blocks of two rows each, beside labels of one row (read as a column of labels,
        # then a column of values); seed 38: a signature's loops over the footer's first line,
        # zoned with it, so that the footer and the line under it were dropped as a picture.
        cases = [(8, 3, None), (38, 8, "Exchange within 7 days with receipt")]
        with tempfile.TemporaryDirectory(prefix="receipt-rows-") as folder:
            for seed, least_joints, kept_line in cases:
                with self.subTest(seed=seed):
                    path, truth = drawn(seed, folder)
                    lines = read(path)
                    judged, kept = reading_order.joints(truth, lines)
                    self.assertGreaterEqual(judged, least_joints, lines)
                    self.assertEqual(kept, judged, lines)
                    if kept_line:
                        self.assertIsNotNone(reading_order.find_piece(reading_order.fold(kept_line),
                                                                      reading_order.fold(" ".join(lines))), lines)

    def test_rows_under_and_past_a_stamp_stay_text(self):
        # seed 95: a stamp's frame over the end of one item row and over the next row's
        # quantity; its thin outline was taken for a line chart's curve, the zone of the six item
        # rows round it for the chart, and the rows under it for the chart's labels: all dropped.
        # Seeds 21 and 114: a stamp's ring half the strip wide, a figure, and the totals over or
        # under it running on past it to the strip's edge, dropped as its labels.
        cases = [(95, ["MASSAGE UPDRAFT RACKETS INMATES 20", "GGG-408G CONTINENT CRAZED CACOPHONY",
                       "ENGAGING HAVENS CURVING 2ML", "4 PC 4.80 19.20"]),
                 (21, ["TOTAL RM 221.86"]), (114, ["CASH 110.00", "CHANGE 54.67"])]
        with tempfile.TemporaryDirectory(prefix="receipt-rows-") as folder:
            for seed, kept_lines in cases:
                path, _ = drawn(seed, folder)
                lines = read(path)
                text = reading_order.fold(" ".join(lines))
                for kept_line in kept_lines:
                    with self.subTest(seed=seed, line=kept_line):
                        self.assertIsNotNone(reading_order.find_piece(reading_order.fold(kept_line), text), lines)

    def test_tills_rows_join_across_the_gap(self):
        # Tills' receipts, seed 47: item names of like lengths and a quantity's row ending at the
        # price column were taken for a column of prose, their prices read after all the items;
        # seed 27: labels over their values at a tab stop, one of them a date and a time, read as
        # a column of labels, then one of values.
        cases = [(47, ["6", "RELIABLE GLASSING TEETOTAL", "GROWNUPS UPROOTING THIEVES"]),
                 (27, ["Member:", "Date:", "Cashier:"])]
        with tempfile.TemporaryDirectory(prefix="receipt-rows-") as folder:
            for seed, firsts in cases:
                path, truth = drawn(seed, folder, layout="till")
                lines = read(path)
                for first in firsts:
                    with self.subTest(seed=seed, line=first):
                        pieces = [t for t in truth if t[0] == first and len(t) > 1]
                        self.assertEqual(len(pieces), 1, truth)
                        judged, kept = reading_order.joints(pieces, lines)
                        self.assertGreaterEqual(judged, 1, lines)
                        self.assertEqual(kept, judged, lines)


if __name__ == "__main__":
    unittest.main()
