"""The line road's learned choice between the general and the receipt model: the shares a reading
is measured by, and, on drawn receipt lines read by qune-ocr (QUNE_OCR) with both models, the
log-odds the tool tells are those the training tool computes from the same readings, the receipt
model's reading printed exactly where they are over the bound."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import line_model_choice  # noqa: E402
import refit_line_road  # noqa: E402

QUNE = os.environ.get("QUNE_OCR", "qune-ocr")
TREE = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
WEIGHTS = os.path.join(TREE, "tools", "qune-ocr", "line_model_choice_weights.h")
BOX_LINES = os.path.join(TREE, "tools", "rnntrain", "receipt_box_lines.py")
# The told probabilities carry six decimals: the log-odds computed from them differ by rounding.
TOLD_ROUNDING = 2e-3


class SharesTest(unittest.TestCase):
    def test_a_readings_shares(self):
        cases = [
            # text, (letters and figures, odd marks, thin strokes, figures, capitals of the letters), why
            ("TOTAL 52.00", (9 / 10, 0, 0, 4 / 10, 1), "a price row: capitals and figures, the point no letter"),
            ("case modification", (1, 0, 3 / 16, 0, 0), "book print: small letters, thin strokes counted"),
            ("|[l1!]", (2 / 6, 4 / 6, 4 / 6, 1 / 6, 0), "marks read off a stamp"),
            ("ÉTÉ été ΣΩ жЖ", (1, 0, 0, 0, 6 / 10), "capitals of Latin-1, Greek and Cyrillic"),
            ("", (0, 0, 0, 0, 0), "nothing read"),
            ("A\tB\n", (1, 0, 0, 0, 1), "tabs and line breaks are spaces"),
        ]
        for text, want, why in cases:
            got = line_model_choice.shares(text)
            for g, w in zip(got, want):
                self.assertAlmostEqual(g, w, msg="%r: %s (%s)" % (text, why, got))

    def test_the_share_of_another_scripts_letters(self):
        cases = [("ΟΔΥΣΣΕΥΣ.", 1.0), ("Das Urteil", 0.0), ("είr ουκ ένδον", 10 / 11), ("жЖ 12", 1.0), ("4.20", 0.0)]
        for text, want in cases:
            self.assertAlmostEqual(line_model_choice.greek_or_cyrillic(text), want, msg=text)

    def test_a_readings_words(self):
        cases = [
            # text, (sums, words of small letters alone), mean run of letters, why
            ("TOTAL RM 12.00", (1 / 3, 0), 3.5, "a price row"),
            ("RM12.00 7.00SR 1,50 $3.99", (1, 0), 2, "sums with a currency or a tax code, a comma"),
            ("1234.00SRX 12.000 ABCD1.00 12.0", (0, 0), 3.5, "three marks after, three figures, four before, one figure"),
            ("case modification über και", (0, 1), 5.75, "prose of small letters in three scripts"),
            ("a Das l'homme", (0, 0), 2.5, "one letter, a capital, a mark: no small words"),
            ("", (0, 0), 0, "nothing read"),
        ]
        for text, want, run, why in cases:
            got = line_model_choice.word_shares(text)
            for g, w in zip(got, want):
                self.assertAlmostEqual(g, w, msg="%r: %s (%s)" % (text, why, got))
            self.assertAlmostEqual(line_model_choice.letter_run_length(text), run, msg="%r: %s" % (text, why))

    def test_one_weight_a_measure(self):
        weights, _, _ = line_model_choice.read_weights(WEIGHTS)
        row = dict(general="A", generalP=0.5, receipt="B", receiptP=0.5)
        self.assertEqual(len(weights), len(line_model_choice.features(row)))
        self.assertEqual(len(weights), len(line_model_choice.NAMES))


class KitTest(unittest.TestCase):
    def test_the_kits_log_odds_and_choice_are_the_tools(self):
        weights = line_model_choice.read_weights(WEIGHTS)
        with tempfile.TemporaryDirectory() as tmp:
            lines = os.path.join(tmp, "lines")
            subprocess.run([sys.executable, BOX_LINES, lines, "--tune", "2", "--procs", "1"], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            names = [l.split("\t")[0] for l in open(os.path.join(lines, "lines.tsv"), encoding="utf-8").read().split("\n")[1:] if l]
            told = kept_receipt = 0
            for name in names[::2]:
                row = line_model_choice.read_line(QUNE, None, lines, name, "eng", True)
                if row is None:  # not one band of ink: read as a region, by the general model
                    continue
                told += 1
                z = line_model_choice.log_odds(weights, row)
                self.assertAlmostEqual(z, row["logOdds"], delta=TOLD_ROUNDING, msg=name)
                if abs(z - weights[2]) > TOLD_ROUNDING:
                    self.assertEqual(row["kept"], "receipt" if z > weights[2] else "general", name)
                out = subprocess.run([QUNE, "--engine", "rnn", "--layout", "line", os.path.join(lines, name + ".png"), "-"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
                reading = " ".join(out.decode("utf-8").split())
                self.assertEqual(reading, " ".join(row[row["kept"]].split()), name)
                kept_receipt += row["kept"] == "receipt"
            self.assertGreater(told, 10)
            # Drawn receipt lines: the receipt model's reading is kept on some, not on none.
            self.assertGreater(kept_receipt, 0)


class WithoutTest(unittest.TestCase):
    """A fit without the receipt model's sureness: those weights nought in the header, so a receipt
    model less sure of every line moves no line's log-odds; the same rows fitted with it lean on it."""

    SURENESS = ["receipt probability", "log doubt ratio (general over receipt)"]

    def test_a_fit_without_the_receipt_models_sureness(self):
        rows = []
        for k in range(40):
            # The receipt reading wins where its model is surer: what a fit with the measure learns.
            wins = k % 2 == 0
            rows.append(dict(set="tune" if k % 4 < 2 else "rcbcuts", general="TOTAL 1%d.50" % k, generalP=0.8,
                             receipt="TOTAL %d.50" % k, receiptP=0.95 if wins else 0.6, truthLength=10,
                             generalEdits=2 if wins else 0, receiptEdits=0 if wins else 2))
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "rows.jsonl")
            with open(path, "w", encoding="utf-8") as f:
                f.write("".join(json.dumps(r) + "\n" for r in rows))
            fitted = {}
            for name, without in (("with", []), ("without", self.SURENESS)):
                out = os.path.join(tmp, name + ".h")
                subprocess.run([sys.executable, os.path.join(os.path.dirname(HERE), "line_model_choice.py"), "train",
                                "--rows", path, "--out", out, "--bound", "0.5"] +
                               [x for m in without for x in ("--without", m)],
                               check=True, stdout=subprocess.DEVNULL)
                fitted[name] = line_model_choice.read_weights(out)
                header = open(out, encoding="utf-8").read()
                self.assertEqual("Fitted without" in header, bool(without), name)
            sure = [line_model_choice.NAMES.index(m) for m in self.SURENESS]
            self.assertTrue(all(fitted["without"][0][k] == 0.0 for k in sure))
            self.assertGreater(fitted["with"][0][sure[0]], 0.0)
            for r in rows[:4]:
                less_sure = dict(r, receiptP=r["receiptP"] - 0.05)
                self.assertEqual(line_model_choice.log_odds(fitted["without"], r),
                                 line_model_choice.log_odds(fitted["without"], less_sure))
                self.assertGreater(line_model_choice.log_odds(fitted["with"], r),
                                   line_model_choice.log_odds(fitted["with"], less_sure))

    def test_an_unknown_measure_is_refused(self):
        r = subprocess.run([sys.executable, os.path.join(os.path.dirname(HERE), "line_model_choice.py"), "train",
                            "--rows", os.devnull, "--out", os.devnull, "--without", "receipt sureness"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"--without", r.stderr)


class RefitBoundTest(unittest.TestCase):
    """The refit's bound: the fewest edits over all tuning rows, the book rows ("tune") no worse
    than the general model alone, of equals the highest."""

    @staticmethod
    def row(kind, odds, length, general, receipt):
        # With the general probability's weight 1 and the others 0, a row's log-odds is its generalP.
        return dict(set=kind, general="A", receipt="B", generalP=odds, receiptP=0.5, truthLength=length,
                    generalEdits=general, receiptEdits=receipt)

    def test_the_bound_weighs_book_and_receipt_lines(self):
        weights = ([1.0] + [0.0] * (len(line_model_choice.NAMES) - 1), 0.0, 0.0)
        cases = [
            # rows (set, log-odds, length, general edits, receipt edits), bound, why
            ([("tune", 0.1, 1000, 100, 140), ("rcbcuts", 0.6, 100, 50, 10), ("tune-boxcut", -1.0, 100, 20, 5)], 0.5,
             "a book line the receipt model loses on holds the bound over it, a receipt line won keeps it under"),
            ([("tune", 0.1, 10000, 100, 101), ("rcbcuts", 0.6, 100, 50, 10), ("tune-boxcut", 0.05, 100, 30, 0)], 0.5,
             "the book lines lose not one character for the receipt lines' gain, however many they hold"),
            ([("tune", 0.1, 10000, 100, 96), ("rcbcuts", 0.6, 100, 50, 10), ("tune-boxcut", 0.05, 100, 30, 0)], 0.0,
             "a book line the receipt model reads better lets the bound under it"),
            ([("tune", 3.0, 1000, 10, 20), ("rcbcuts", 2.0, 100, 5, 10)], refit_line_road.LAST_BOUND,
             "the receipt model wins nowhere: the general reading kept everywhere"),
        ]
        for rows, want, why in cases:
            got = refit_line_road.best_bound(weights, [self.row(*r) for r in rows])
            self.assertAlmostEqual(got[0], want, msg=why)

    def test_every_book_set_counts_together(self):
        weights = ([1.0] + [0.0] * (len(line_model_choice.NAMES) - 1), 0.0, 0.0)
        cases = [
            # rows, book sets, bound, why
            ([("tune-between", 0.1, 1000, 100, 140), ("rcbcuts", 0.6, 100, 50, 10)], refit_line_road.BOOK_SETS, 0.5,
             "the lines between are book lines as the every 2nd are"),
            ([("tune-num", 0.6, 1000, 100, 101), ("rcbcuts", 0.6, 100, 50, 10)], refit_line_road.BOOK_SETS, 0.5,
             "a set not named a book set may lose a character for the receipt lines' gain"),
            ([("tune-num", 0.6, 1000, 100, 101), ("rcbcuts", 0.6, 100, 50, 10)],
             refit_line_road.BOOK_SETS + ("tune-num",), refit_line_road.LAST_BOUND,
             "a set of more book lines holds the bound as the tuning lines do"),
            ([("tune", 0.1, 1000, 100, 103), ("tune-ell", 0.2, 1000, 100, 96), ("groff-tune", 0.6, 100, 50, 10)],
             refit_line_road.BOOK_SETS, 0.0, "the book sets together read no worse, one may lose what another wins"),
        ]
        for rows, books, want, why in cases:
            got = refit_line_road.best_bound(weights, [self.row(*r) for r in rows], books)
            self.assertAlmostEqual(got[0], want, msg=why)


if __name__ == "__main__":
    unittest.main()
