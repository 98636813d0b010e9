"""The layout page set's truth: the reading order it promises, and a drop capital joined to its word."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import layout_pages  # noqa: E402
from forms_pages import Picks  # noqa: E402
from pango_pages import catalog_prose  # noqa: E402


def drawn(number):
    spec = layout_pages.page_spec(number)
    spec["declared"] = spec["dpi"]
    prose = catalog_prose(spec["language"])
    sheet = layout_pages.Sheet(spec)
    picks = Picks(prose, number)
    layout_pages.DRAW[spec["kind"]](sheet, picks, spec["variant"])
    return spec, picks, layout_pages.page_truth(sheet.truth)


def first_words(text, n=4):
    return " ".join(text.split()[:n])


class TruthOrderTest(unittest.TestCase):
    def pages(self, kind):
        return [n for n in range(layout_pages.PAGES) if layout_pages.page_spec(n)["kind"] == kind]

    def test_sidebar_is_read_in_its_column_turn(self):
        sides = set()
        for number in self.pages("sidebar"):
            spec, picks, truth = drawn(number)
            left = spec["variant"] % 2 == 1
            sides.add(left)
            main = truth.index(next(t for t in truth if t.startswith(first_words(picks.sentence(0), 2))))
            # The sidebar's title may wrap: its first line opens the title.
            title = next(i for i, t in enumerate(truth) if picks.title(12, 3).startswith(t))
            with self.subTest(number=number, left=left):
                self.assertEqual(title < main, left)
        self.assertEqual(sides, {True, False})

    def test_drop_capital_joins_its_word(self):
        for number in self.pages("running"):
            spec, picks, truth = drawn(number)
            with self.subTest(number=number):
                # The running header, then the paragraph the capital opens, whole from its first letter.
                self.assertTrue(truth[1].startswith(first_words(picks.sentence(0))), truth[:2])

    def test_pull_quote_between_the_bands(self):
        for number in self.pages("pullquote"):
            spec, picks, truth = drawn(number)
            quote = picks.sentence(20)
            at = next(i for i, t in enumerate(truth) if first_words(quote, 2) in t)
            with self.subTest(number=number):
                self.assertGreater(at, 10)
                self.assertLess(at, len(truth) - 10)

    def test_figure_words_stay_out_of_the_truth(self):
        # The chart's legend words are set in lower case; the prose's sentences start upper case,
        # so a legend word alone on a truth line is a figure label that leaked into it.
        for number in self.pages("chart"):
            spec, picks, truth = drawn(number)
            legend = {w.lower() for w in picks.words(5, 3, shortest=4, longest=9)}
            with self.subTest(number=number):
                self.assertFalse([t for t in truth if t in legend])


if __name__ == "__main__":
    unittest.main()
