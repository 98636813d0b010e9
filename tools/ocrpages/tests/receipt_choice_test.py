"""The learned choice between the classic and the receipt model's reading: the truth a span is
judged by (the printed stretch nearest both readings, a lone speck not near by its shortness),
and, on a drawn check-part receipt read by qune-ocr (QUNE_OCR), the choice's log-odds the kit
writes are those the training tool computes from the same measures, and a reading the rules
refused is taken exactly where they are over the bound."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import receipt_choice  # noqa: E402

QUNE = os.environ.get("QUNE_OCR", "qune-ocr")
RECEIPT_PAGES = os.path.join(os.path.dirname(HERE), "receipt_pages.py")
WEIGHTS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(HERE))), "kit", "rnn", "rereading", "receipt_choice_weights.h")


class TruthTest(unittest.TestCase):
    def test_both_readings_are_judged_against_one_stretch(self):
        cases = [
            # classic, reading, printed lines, (classic edits, reading edits), why
            ('"', "chande", ["tel: 04", "change"], (6, 1), "a lone speck is no nearer for its shortness"),
            ("ka}]![':;an perl!1l]l}sfr!a1(", "kawasan perindustr[aa4 balakong,",
             ["no. 3, jalan", "kawasan perindustrian balakong,"], (26, 3), "an address read as marks"),
            ("total 52.00", "tota1 52.0o", ["cash 100.00", "total 52.00"], (0, 2), "the classic text right"),
            ("52.00", "52.00", ["item 1 52.00"], (0, 0), "a price of a row, alike"),
        ]
        for classic, reading, truths, edits, why in cases:
            self.assertEqual(receipt_choice.edits_against_truth(classic, reading, truths), edits, why)


class KitAgreesTest(unittest.TestCase):
    def test_the_kits_log_odds_are_the_tools_and_decide_refused_readings(self):
        txt = open(WEIGHTS, encoding="utf-8").read()
        weights = [float(v) for v in re.findall(r"^\s+(\S+), //", txt, re.M)]
        bias = float(re.search(r"RECEIPT_CHOICE_BIAS = (\S+);", txt).group(1))
        bound = float(re.search(r"RECEIPT_CHOICE_BOUND = (\S+);", txt).group(1))
        self.assertEqual(len(weights), len(receipt_choice.NAMES))
        with tempfile.TemporaryDirectory() as tmp:
            corpus = os.path.join(tmp, "rc")
            subprocess.run([sys.executable, RECEIPT_PAGES, corpus, "--count", "3", "--parts", "check"], check=True,
                           stdout=subprocess.DEVNULL, timeout=300)
            rows = []
            for page in sorted(f for f in os.listdir(corpus) if f.endswith(".jpg")):
                rows += receipt_choice.harvest_one(QUNE, os.path.join(corpus, page), os.path.join(tmp, "w"))
        weighed = [r for r in rows if r["choiceLogOdds"] is not None]
        self.assertTrue(weighed, "no span of receipt print read again on three drawn receipts")
        for r in weighed:
            mine = sum(w * f for w, f in zip(weights, receipt_choice.features(r))) + bias
            self.assertAlmostEqual(mine, r["choiceLogOdds"], delta=1e-4, msg=r["folder"])
            # A reading of the classic text's characters, spaces aside, is no change to take.
            changes = r["classic"].replace(" ", "") != r["recurrent"].replace(" ", "")
            if not r["accepted"] and changes:
                self.assertEqual(r["takenByChoice"], bool(r["recurrent"]) and r["choiceLogOdds"] > bound, r["folder"])
        self.assertTrue(any(r["takenByChoice"] for r in weighed), "the choice took nothing")


if __name__ == "__main__":
    unittest.main()
