"""The causes receipt_word_losses.py gives the words one reading loses and the other holds, on a
small kept run of one receipt, the letters its alignment pairs and the kinds it sorts them in."""
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import receipt_word_losses  # noqa: E402

FIELDS = ["line", "receipt", "n", "box", "chars", "ours_box", "ours_place", "ours_read", "ours_anywhere",
          "ours_whole", "ours_where", "tesseract_box", "tesseract_place", "tesseract_read", "tesseract_anywhere",
          "tesseract_whole", "tesseract_where", "keys", "text", "ours_box_text", "ours_place_text",
          "tesseract_box_text", "tesseract_place_text"]
KEYS = "scanned/all|scanned/look:thermal"

# (truth line, ours alone, ours at its place, ours read there, ours' errors in one page line,
#  Tesseract at its place, the cause of the words ours loses, those words)
LINES = [
    ("TAMAN DAYA", "TAMAN DAYA", "", 0, 10, "taman daya", "dropped", ["taman", "daya"]),
    ("SDN BHD", "SDN BHD", "sdnbhd", 1, 0, "sdn bhd", "space", ["sdn", "bhd"]),
    ("COME AGAIN", "COME AGAIN", "cone again", 1, 1, "come again", "page picture", ["come"]),
    ("NUMBER 8", "NUNBER 0", "nunber 0", 1, 2, "number 8", "letters", ["number", "8"]),
    ("TOTAL 9.00", "TOTAL 9.00", "total", 1, 5, "total 9.00", "split", ["9.00"]),
    ("CASH 10.00", "CASH 10.00", "cash 10.00", 1, 0, "cash 10.00", None, []),
    ("JOHOR BAHRU", "JOHOR BAHRU", "j0hor bahru", 1, 1, "johor bahru", "choice", ["johor"]),
]


def write_run(folder, page_extra=""):
    receipt = "scanned-900"
    rows, ours_page, tess_page = [], [], []
    for n, (text, alone, place, read, whole, tess, _, _) in enumerate(LINES):
        chars = len(text)
        rows.append({"line": "900-%03d" % n, "receipt": receipt, "n": n, "box": "0,%d,100,%d" % (20 * n, 20 * n + 15),
                     "chars": chars, "ours_box": 0, "ours_place": 0 if read else chars, "ours_read": read,
                     "ours_anywhere": 0, "ours_whole": whole, "ours_where": n, "tesseract_box": 0,
                     "tesseract_place": 0, "tesseract_read": 1, "tesseract_anywhere": 0, "tesseract_whole": 0,
                     "tesseract_where": n, "keys": KEYS, "text": text, "ours_box_text": alone,
                     "ours_place_text": place, "tesseract_box_text": tess, "tesseract_place_text": tess})
        ours_page.append(place)
        tess_page.append(tess)
    with open(os.path.join(folder, "lines.tsv"), "w", encoding="utf-8") as f:
        f.write("\t".join(FIELDS) + "\n")
        for r in rows:
            f.write("\t".join(str(r[k]) for k in FIELDS) + "\n")
    with open(os.path.join(folder, receipt + ".ours.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(ours_page) + page_extra + "\n")
    with open(os.path.join(folder, receipt + ".tesseract.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(tess_page) + "\n")
    # The page's refused re-reading of the JOHOR line: the classic engine's words kept.
    line = os.path.join(folder, "debug", receipt, "roviv_posprocessing", "line_id_6")
    os.makedirs(line)
    with open(os.path.join(line, "rnn_reading.txt"), "w", encoding="utf-8") as f:
        f.write("rnn: JOHOR BAHRU\nmean 0.9 least 0.6\nreceipt print\nrefused\n")
    with open(os.path.join(line, "vek_solution.txt"), "w", encoding="utf-8") as f:
        f.write("J0HOR BAHRU")


class ReceiptWordLossesTest(unittest.TestCase):
    def test_each_lost_word_gets_its_lines_cause(self):
        with tempfile.TemporaryDirectory() as folder:
            write_run(folder)
            causes, _, listing, held = receipt_word_losses.losses(folder, "thermal", os.path.join(folder, "debug"))
            got = sorted((cause, word) for who, cause, _, _, word, _ in listing if who == "ours")
            want = sorted((cause, w) for *_, cause, words in LINES for w in words)
            self.assertEqual(got, want)
            # Tesseract holds every word: ours holds none it loses.
            self.assertEqual(sum(causes["tesseract"].values()), 0)
            self.assertEqual(held["tesseract"], sum(len(t[0].split()) for t in LINES))

    def test_a_word_read_elsewhere_on_the_page_is_no_loss(self):
        with tempfile.TemporaryDirectory() as folder:
            write_run(folder, page_extra="\n9.00")
            causes, _, listing, _ = receipt_word_losses.losses(folder, "thermal", None)
            self.assertEqual(causes["ours"]["elsewhere"], 1)
            self.assertNotIn("9.00", [w for *_, w, _ in listing])
            # Without the debug folder the refused re-reading is unknown: the word is the picture's.
            self.assertIn(("page picture", "johor"), [(c, w) for _, c, _, _, w, _ in listing])

    def test_another_look_is_left_out(self):
        with tempfile.TemporaryDirectory() as folder:
            write_run(folder)
            causes, _, listing, held = receipt_word_losses.losses(folder, "dot-matrix", None)
            self.assertEqual((listing, sum(held.values())), ([], 0))

    def test_alignment_pairs(self):
        cases = [("number", "nunber", [("m", "n")]),      # narrow M read N
                 ("johor", "j0hor", [("o", "0")]),
                 ("m", "rn", [("m", "rn")]),              # one letter read as two: one pair
                 ("6%", "6", [("%", "")]),
                 ("bill", "bi11", [("ll", "11")]),
                 ("total", "total", []),
                 ("", "x", [("", "x")])]
        for truth, read, want in cases:
            with self.subTest(truth=truth, read=read):
                self.assertEqual(receipt_word_losses.alignment_pairs(truth, read), want)

    def test_letter_kinds(self):
        cases = [("number", "nunb,r", "M read N, H or RN"),    # the M before the lost e
                 ("johor", "j0hor", "capital letters read as figures"),
                 ("sdn", "son", "D read O"),
                 ("0.80", "0.00", "figures read as other figures"),
                 ("6%", "6x", "% @ & misread"),
                 ("time:", "time", "marks . , : ; ' lost or changed"),
                 ("jaya,", "jaya.", "marks . , : ; ' lost or changed"),
                 ("90ml", "9oml", "figures read as letters"),
                 ("the", "ihe", "other letters")]
        for word, read, kind in cases:
            with self.subTest(word=word, read=read):
                self.assertEqual(receipt_word_losses.letter_kind(word, read), kind)


if __name__ == "__main__":
    unittest.main()
