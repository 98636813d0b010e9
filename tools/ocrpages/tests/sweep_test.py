"""The sweep's page comparison: its fast edit distance agrees with the table's on texts with
Unicode, repeats and empty sides, and cmp tells a better page from a worse one."""
import contextlib
import io
import os
import random
import sys
import tempfile
import unittest
from types import SimpleNamespace

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import ocr_compare  # noqa: E402
import sweep  # noqa: E402


class SweepTest(unittest.TestCase):
    def test_distance_is_the_tables(self):
        cases = [("", ""), ("", "abc"), ("abc", ""), ("kitten", "sitting"), ("für ſie", "fur sie"),
                 ("a" * 70, "a" * 69 + "b"), ("ab" * 40, "ba" * 40)]
        rng = random.Random(7)
        for _ in range(400):
            cases.append(("".join(rng.choice("ab ſ") for _ in range(rng.randint(0, 90))),
                          "".join(rng.choice("abc") for _ in range(rng.randint(0, 90)))))
        for a, b in cases:
            self.assertEqual(sweep.levenshtein(a, b), ocr_compare.edit_distance(a, b), (a, b))

    def test_replacements_count_the_summary_whatever_follows_it(self):
        for tail in ("", "; second views 3 won 1 taken 0"):
            stderr = ("qune-ocr: re-read words: Tbe cat \t=> The cat\n"
                      "qune-ocr: re-reading: lines 11 read 2 replaced 1; words 135 read 10 replaced 4%s\n" % tail)
            c = ocr_compare.replacements(stderr.encode("utf-8"), "The cat sat")
            self.assertEqual((c["lines"], c["lines_read"], c["lines_replaced"], c["words"], c["words_read"],
                              c["words_replaced"], c["right"]), (11, 2, 1, 135, 10, 4, 1), tail)

    def test_cmp_tells_better_from_worse(self):
        with tempfile.TemporaryDirectory() as work:
            for run, errors in (("old", (5, 2, 0)), ("new", (3, 4, 0))):
                os.makedirs(os.path.join(work, run))
                with open(os.path.join(work, run, "pages.tsv"), "w", encoding="utf-8") as f:
                    f.write("set\tpage\tstatus\tseconds\tcharacters\terrors\tmatched\ttruth_words\tread_words\tkeys\n")
                    for page, e in zip("abc", errors):
                        f.write("s\t%s\t0\t0.1\t100\t%d\t9\t10\t10\ts/all\n" % (page, e))
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                sweep.cmp(SimpleNamespace(old=os.path.join(work, "old"), new=os.path.join(work, "new"), top=10))
            text = out.getvalue()
            self.assertIn("better: 1 pages, -2 errors", text)
            self.assertIn("worse: 1 pages, +2 errors", text)
            self.assertIn("s/a", text.split("worse")[0])
            self.assertIn("s/b", text.split("worse")[1])

    def test_same_tells_other_bytes_and_other_words(self):
        # (page, first run's text, second run's text, second run's log, the same bytes, the same words)
        pages = [
            ("a", "one two\n\nthree\n", "one two\n\nthree\n", "", True, True),
            ("b", "one two\nthree\n", "one\ttwo\n\nthree\n\n", "", False, True),
            ("c", "one two\n", "one too\n", "", False, False),
            ("d", "one two\n", "two one\n", "", False, False),
            # The program's road told a photograph: its reading is the --find-page one's.
            ("p", "flat reading\n", "found page\n", "qune15_road: photograph, declared 72 dpi\n", False, True),
            ("p--find-page", "found page\n", "found page\n", "", True, True),
            # Not told a photograph: no such reading stands for it.
            ("q", "flat reading\n", "found page\n", "qune15_road: flat page\n", False, False),
            ("q--find-page", "found page\n", "found page\n", "", True, True),
        ]
        with tempfile.TemporaryDirectory() as work:
            for side in ("a", "b"):
                os.makedirs(os.path.join(work, side, "s"))
                with open(os.path.join(work, side, "pages.tsv"), "w", encoding="utf-8") as f:
                    f.write("set\tpage\tstatus\tseconds\tcharacters\terrors\tmatched\ttruth_words\tread_words\tkeys\n")
                    for page, first, second, log, _, _ in pages:
                        f.write("s\t%s\t0\t0.1\t10\t0\t1\t1\t1\ts/all\n" % page)
                        with open(os.path.join(work, side, "s", page + ".txt"), "w", encoding="utf-8") as t:
                            t.write(first if side == "a" else second)
                        with open(os.path.join(work, side, "s", page + ".log"), "w", encoding="utf-8") as t:
                            t.write("" if side == "a" else log)
            for words in (False, True):
                out = io.StringIO()
                with contextlib.redirect_stdout(out):
                    status = sweep.same(SimpleNamespace(a=os.path.join(work, "a"), b=os.path.join(work, "b"),
                                                        words=words, top=100))
                listed = {line.split()[0] for line in out.getvalue().splitlines()[1:]}
                expected = {"s/" + p[0] for p in pages if not p[5 if words else 4]}
                self.assertEqual(listed, expected, words)
                self.assertEqual(status, 1 if expected else 0)


if __name__ == "__main__":
    unittest.main()
