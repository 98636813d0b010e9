"""The printed-line measures: the bit-parallel search agrees with the plain table, a receipt read
column by column keeps no joint while one read line by line keeps them all, scanned line
boxes group into the printed lines they stand on, and where receipt_losses.py finds a printed
line in a page's reading."""
import os
import random
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import reading_order  # noqa: E402
import receipt_losses  # noqa: E402


def plain_substring_distance(pattern, text):
    """The table: the pattern's rows, the text's columns, the first row free (a start anywhere)."""
    previous = [0] * (len(text) + 1)
    for i, c in enumerate(pattern, 1):
        current = [i]
        for j, t in enumerate(text, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (c != t)))
        previous = current
    return min(previous)


def plain_lcs(a, b):
    if not a or not b:
        return 0
    if a[0] == b[0]:
        return 1 + plain_lcs(a[1:], b[1:])
    return max(plain_lcs(a[1:], b), plain_lcs(a, b[1:]))


class ReadingOrderTest(unittest.TestCase):
    def test_search_is_the_tables(self):
        cases = [("", "abc"), ("abc", ""), ("abc", "xxabcxx"), ("4.80", "inciting teemed 480"),
                 ("a" * 70, "b" * 5 + "a" * 69 + "c")]
        rng = random.Random(3)
        for _ in range(300):
            cases.append(("".join(rng.choice("ab. ") for _ in range(rng.randint(1, 12))),
                          "".join(rng.choice("abc. ") for _ in range(rng.randint(0, 40)))))
        for pattern, text in cases:
            distance, end = reading_order.substring_distance(pattern, text)
            self.assertEqual(distance, plain_substring_distance(pattern, text), (pattern, text))
            if pattern and distance < len(pattern):
                # The substring ending there is as near as the distance says.
                self.assertEqual(min(plain_substring_distance(pattern, text[k:end]) for k in range(end + 1)),
                                 distance, (pattern, text))

    def test_order_matched_is_the_longest_common_subsequence(self):
        rng = random.Random(5)
        for _ in range(200):
            a = [rng.choice("abcd") for _ in range(rng.randint(0, 8))]
            b = [rng.choice("abcde") for _ in range(rng.randint(0, 8))]
            self.assertEqual(reading_order.order_matched(a, b), plain_lcs(a, b), (a, b))

    def test_joints(self):
        truth = [["TOTAL", "RM 552.40"], ["CASH", "570.00"], ["CHANGE", "17.60"], ["Have a nice day"],
                 ["Date:", "09/02/2023", "17:41:59"]]
        cases = [
            ("line by line", ["Total RM 552.40", "CASH 570.0O", "CHANGE 17.60", "Have a nice day",
                              "Date: 09/02/2023 17:41:59"], (5, 5)),
            ("items, then prices", ["TOTAL", "CASH", "CHANGE", "Date:", "RM 552.40", "570.00", "17.60",
                                    "09/02/2023 17:41:59"], (5, 1)),
            ("price before its item", ["RM 552.40 TOTAL", "570.00 CASH", "17.60 CHANGE",
                                       "Date: 09/02/2023 17:41:59"], (5, 2)),
            # A piece not read at all is no judge of where the line was cut.
            ("prices lost", ["TOTAL", "CASH", "CHANGE", "Date: 09/02/2023"], (1, 1)),
            ("nothing read", [], (0, 0)),
        ]
        for name, read, expected in cases:
            self.assertEqual(reading_order.joints(truth, read), expected, name)

    def test_a_repeated_piece_is_found_after_the_first(self):
        truth = [["1 PC", "3.50", "3.50"]]
        self.assertEqual(reading_order.joints(truth, ["1 pc 3.50 3.50"]), (2, 2))
        # Found in two lines, the price tells nothing.
        self.assertEqual(reading_order.joints(truth, ["1 pc 3.50", "3.50"]), (0, 0))
        self.assertEqual(reading_order.joints(truth, ["1 pc 3.50", "9.99"]), (2, 1))

    def test_short_pieces_are_not_judged(self):
        self.assertEqual(reading_order.joints([["*", "9.00"], ["RM", "QTY"]], ["9.00", "*", "RM", "QTY"]), (0, 0))

    def test_printed_lines_of_scanned_boxes(self):
        boxes = [(50, 372, 96, 390, "DATE:"), (165, 372, 342, 389, "25/12/2018 8:13:39 PM"),
                 (245, 639, 293, 658, "TOTAL:"), (190, 864, 309, 880, "EXCHANGEABLE"),
                 (97, 845, 401, 860, "GOODS SOLD ARE NOT RETURNABLE OR"),
                 (412, 639, 442, 654, "9.00"), (48, 396, 117, 415, "CASHIER:"), (164, 397, 215, 413, "MANIS"),
                 # A line a little turned: its right end stands higher than its left.
                 (20, 1000, 80, 1020, "SUB"), (300, 994, 360, 1014, "12.00")]
        self.assertEqual(reading_order.printed_lines(boxes),
                         [["DATE:", "25/12/2018 8:13:39 PM"], ["CASHIER:", "MANIS"], ["TOTAL:", "9.00"],
                          ["GOODS SOLD ARE NOT RETURNABLE OR"], ["EXCHANGEABLE"], ["SUB", "12.00"]])


class ReceiptLossesTest(unittest.TestCase):
    """Where a printed line is found in a page's reading: the words read within its box (a
    neighbour's word reaching in costs nothing, one missing costs its letters), the one line of
    the reading holding it, and a line split over two lines held by none."""
    HOCR = (b'<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml"><body>'
            b'<div class="ocr_page"><div class="ocr_carea">'
            b'<span class="ocr_line" title="bbox 10 10 200 30"><span class="ocrx_word" title="bbox 10 10 60 30">'
            b'CASH</span> <span class="ocrx_word" title="bbox 300 12 360 30">20.00</span></span>'
            b'<span class="ocr_line" title="bbox 10 40 200 60"><span class="ocrx_word" title="bbox 10 40 90 60">'
            b'CHANGE</span></span></div>'
            b'<div class="ocr_carea"><span class="ocr_textfloat" title="bbox 300 40 360 60">'
            b'<span class="ocrx_word" title="bbox 300 40 360 60">5.90</span></span></div></div></body></html>')

    def test_words_at_a_lines_place_and_its_reading_line(self):
        lines = receipt_losses.hocr_lines(self.HOCR)
        self.assertEqual([[w for w, _ in words] for words in lines], [["CASH", "20.00"], ["CHANGE"], ["5.90"]])
        self.assertEqual(receipt_losses.at_place((0, 8, 400, 32), lines), "CASH 20.00")
        self.assertEqual(receipt_losses.at_place((0, 38, 400, 62), lines), "CHANGE 5.90")
        self.assertEqual(receipt_losses.at_place((0, 100, 400, 120), lines), "")
        reading = ["cash 20.00", "change", "5.90"]
        cases = [("held whole", "CASH 20.00", 0, 0, 0), ("split over two lines", "CHANGE 5.90", 5, 1, 0),
                 ("a letter wrong", "CASH 20.08", 1, 0, 1)]
        for name, text, whole, where, anywhere in cases:
            with self.subTest(name):
                line = receipt_losses.fold(text)
                self.assertEqual(receipt_losses.whole_and_anywhere(line, reading), (whole, where, anywhere))

    def test_a_receipts_boxes_make_its_printed_lines(self):
        lines = [((50, 372, 96, 390), "DATE:"), ((165, 372, 342, 389), "25/12/2018"), ((48, 396, 117, 415), "CASHIER:")]
        self.assertEqual(receipt_losses.printed_line_boxes(lines),
                         [((50, 372, 342, 390), "DATE: 25/12/2018"), ((48, 396, 117, 415), "CASHIER:")])

    def test_a_split_lines_kind_from_its_pieces_and_text(self):
        cases = [("three pieces", 3, "Item Qty Price", receipt_losses.KINDS[0]),
                 ("figures in two words", 2, "SR 6.00 0.36", receipt_losses.KINDS[0]),
                 ("two colons", 2, "Date: 01/02/2018 Time:", receipt_losses.KINDS[1]),
                 ("one colon", 2, "Cashier: ADMIN", receipt_losses.KINDS[2]),
                 ("a label and its amount", 2, "SUBTOTAL RM96.20", receipt_losses.KINDS[3])]
        for name, pieces, text, kind in cases:
            with self.subTest(name):
                self.assertEqual(receipt_losses.line_kind(pieces, text), kind)


if __name__ == "__main__":
    unittest.main()
