"""rule_worth.py's bookkeeping: a rule's worth is the errors its switching off adds, counted per group
of material, items it left as they were aside; the judging split is fixed; receipts compare in
capitals; a rule worth nothing on the judging material is named, whatever it did to the tuning half."""
import contextlib
import io
import json
import os
import sys
import tempfile
import unittest
from types import SimpleNamespace

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import rule_worth  # noqa: E402


def page_of_half(judging):
    """A fonts page in the judging half, or in the tuning half."""
    for k in range(1000):
        name = "p%03d" % k
        if rule_worth.judging_half("fonts", name) == judging:
            return "fonts/" + name
    raise AssertionError("no page of that half")


class RuleWorthTest(unittest.TestCase):
    def test_the_split_is_fixed_and_halves_the_pages(self):
        names = ["p%03d" % k for k in range(400)]
        first = [rule_worth.judging_half("fonts", n) for n in names]
        self.assertEqual(first, [rule_worth.judging_half("fonts", n) for n in names])
        self.assertTrue(150 < sum(first) < 250, sum(first))
        # another set splits otherwise
        self.assertNotEqual(first, [rule_worth.judging_half("groff", n) for n in names])

    def test_receipts_compare_in_capitals_and_lines_fold_the_long_s(self):
        receipt = {"truth": "TOTAL 12.50", "score": "capitals"}
        self.assertEqual(rule_worth.errors_of(receipt, "Total 12.50"), 0)
        self.assertEqual(rule_worth.errors_of(receipt, "Tota1 12.50"), 1)
        line = {"truth": "Das iſt", "score": "line"}
        self.assertEqual(rule_worth.errors_of(line, "Das ist  "), 0)

    def test_worth_counts_what_switching_off_adds_per_group(self):
        judged, tuned = page_of_half(True), page_of_half(False)
        base = {judged: {"errors": 5, "fired": {"helps": 1, "hurts": 1, "idle": 1}, "status": 0, "text": "a"},
                tuned: {"errors": 2, "fired": {"tunes": 2}, "status": 0, "text": "b"},
                "receipts/001": {"errors": 9, "fired": {"helps": 1}, "status": 0, "text": "c"},
                "test-lines/x": {"errors": 3, "fired": {"hurts": 1}, "status": 0, "text": "d"}}
        off = {"helps": {judged: {"errors": 8, "same": False, "status": 0},
                         "receipts/001": {"errors": 10, "same": False, "status": 0}},
               "hurts": {judged: {"errors": 4, "same": False, "status": 0},
                         "test-lines/x": {"errors": 1, "same": False, "status": 0}},
               # changed a reading once, which the errors do not show; and the same text read again
               "idle": {judged: {"errors": 5, "same": True, "status": 0}},
               "tunes": {tuned: {"errors": 9, "same": False, "status": 0}}}
        with tempfile.TemporaryDirectory() as work:
            os.makedirs(os.path.join(work, "off"))
            with open(os.path.join(work, "base.json"), "w") as f:
                json.dump(base, f)
            for name, rows in off.items():
                with open(os.path.join(work, "off", name + ".json"), "w") as f:
                    json.dump(rows, f)
            with open(os.path.join(work, "order.json"), "w") as f:
                json.dump(["helps", "hurts", "idle", "tunes"], f)
            rows = {name: groups for name, groups, _ in rule_worth.worth(work)}
            self.assertEqual(rows["helps"]["judging"], [3, 1])
            self.assertEqual(rows["helps"]["receipts"], [1, 1])
            self.assertEqual(rows["hurts"]["judging"], [-1, 1])
            self.assertEqual(rows["hurts"]["test-lines"], [-2, 1])
            self.assertEqual(rows["idle"]["judging"], [0, 0])
            self.assertEqual(rows["tunes"]["tuning"], [7, 1])
            self.assertEqual(rows["tunes"]["judging"], [0, 0])
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                rule_worth.table(SimpleNamespace(out=work))
            verdict = out.getvalue().split("Worth nothing measurable on the judging material")[1]
            for name, listed in (("helps", False), ("hurts", True), ("idle", True), ("tunes", True)):
                self.assertEqual(name + " (" in verdict, listed, name)


if __name__ == "__main__":
    unittest.main()
