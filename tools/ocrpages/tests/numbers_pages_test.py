"""The numbers page set's tokens and their scoring: each language writes a token its own way, every
token a page lists stands in its truth, and a token counts as read only where it stands alone."""
import os
import random
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import numbers_pages  # noqa: E402
import numbers_score  # noqa: E402


class TokenTest(unittest.TestCase):
    def test_language_conventions(self):
        cases = [
            ("eng", "number", ","), ("deu", "number", "."), ("fra", "number", " "), ("swe", "number", " "),
            ("eng", "percent", "."), ("ita", "percent", ","), ("rus", "price", "руб."), ("swe", "price", " kr"),
            ("fra", "percent", " %"), ("deu", "time", " Uhr"),
        ]
        for language, kind, mark in cases:
            rng = random.Random(5)
            tokens = [numbers_pages.token(rng, kind, language) for _ in range(20)]
            self.assertTrue(any(mark in t for t in tokens), (language, kind, tokens))

    def test_every_kind_in_every_language(self):
        for language in numbers_pages.LANGUAGES:
            rng = random.Random(language)
            for kind in numbers_pages.KINDS:
                t = numbers_pages.token(rng, kind, language)
                self.assertTrue(t and t == t.strip() and "  " not in t, (language, kind, t))

    def test_alone(self):
        cases = [
            ("12/05", "on 12/05 at", 1), ("12/05", "on 112/05 at", 0), ("12/05", "on 12/051 at", 0),
            ("12/05", "(12/05).", 1), ("3º", "el 3º día", 1), ("v1.2.3", "v1.2.3.4", 0), ("1.2", "v1.2", 0),
            ("2.3", "1.2.3", 0), ("12,50 €", "a 12,50 €.", 1),
            ("P/N 12", "P/N 12 and P/N 12", 2), ("a@b.org", "x.a@b.org", 0), ("a@b.org", "to a@b.org.", 1), ("24 V", "24 Volt", 0),
        ]
        for token, text, count in cases:
            self.assertEqual(numbers_score.count_alone(token, text), count, (token, text))


class PageTest(unittest.TestCase):
    def test_tokens_stand_in_the_truth(self):
        with tempfile.TemporaryDirectory(prefix="numbers-pages-") as out:
            sys.argv = ["numbers_pages.py", out, "--only", "0,3,9"]
            numbers_pages.main()
            stems = [n[:-len(".tokens.tsv")] for n in os.listdir(out) if n.endswith(".tokens.tsv")]
            self.assertEqual(len(stems), 3)
            for stem in stems:
                with open(os.path.join(out, stem + ".txt"), encoding="utf-8") as f:
                    truth = " ".join(f.read().split())
                with open(os.path.join(out, stem + ".tokens.tsv"), encoding="utf-8") as f:
                    tokens = [line.rstrip("\n").split("\t") for line in f]
                self.assertGreater(len(tokens), 20, stem)
                for kind, t in tokens:
                    self.assertIn(kind, numbers_pages.KINDS + ["list-quantity", "list-price"])
                    self.assertGreaterEqual(numbers_score.count_alone(t, truth), 1, (stem, t))


if __name__ == "__main__":
    unittest.main()
