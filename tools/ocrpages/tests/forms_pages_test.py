"""The forms page set: how its leaders and separator lines are scored, and its truth against what
the pages show (Poppler's reading of groff's pages; the rows as drawn on Pango's)."""
import collections
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import forms_pages  # noqa: E402
import groff_pages  # noqa: E402
from ocr_compare import fold_rules, normalise  # noqa: E402
from pango_pages import catalog_prose  # noqa: E402


class FoldRulesTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("leader dots to an amount", "Total ........ 12.50", "Total 12.50"),
            ("spaced leader dots", "Contents . . . . . 7", "Contents 7"),
            ("a separator of equals", "==========", ""),
            ("a rule read as underscores", "Name: ______", "Name:"),
            ("dashes with single spaces", "- - - - -", ""),
            ("an ellipsis stays", "and so on...", "and so on..."),
            ("a dash and a double dash stay", "a - b -- c", "a - b -- c"),
            ("mixed marks stay", "-.-.-.-", "-.-.-.-"),
            ("a decimal number stays", "1.2.3.4", "1.2.3.4"),
        ]
        for name, text, folded in cases:
            with self.subTest(name):
                self.assertEqual(normalise(fold_rules(text)), folded)


def words_of(lines):
    return normalise(fold_rules(" ".join(lines))).split()


class TruthTest(unittest.TestCase):
    glyphs = groff_pages.Glyphs()

    def pages(self, renderer):
        for number in range(forms_pages.PAGES):
            spec = forms_pages.page_spec(number)
            if spec["renderer"] == renderer and spec["variant"] == 0:
                yield spec

    def test_groff_truth_agrees_with_pdftotext(self):
        kinds = set()
        for spec in self.pages("groff"):
            kinds.add(spec["kind"])
            prose = catalog_prose(spec["language"])
            with self.subTest(kind=spec["kind"]), tempfile.TemporaryDirectory(prefix="forms-test-") as folder:
                source = os.path.join(folder, "page.ms")
                with open(source, "w", encoding="utf-8") as f:
                    f.write(forms_pages.groff_source(spec, prose))
                pdf = os.path.join(folder, "page.pdf")
                ps = subprocess.run(["groff", "-ms", "-t", "-k", "-Tps", "-dpaper=a5", "-P-pa5", source], check=True,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
                subprocess.run(["ps2pdf", "-sPAPERSIZE=a5", "-", pdf], input=ps, check=True)
                read = subprocess.run(["pdftotext", "-raw", "-f", "1", "-l", "1", pdf, "-"], check=True,
                                      stdout=subprocess.PIPE).stdout.decode("utf-8").split("\n")
                _, truth = forms_pages.groff_page(spec, prose, self.glyphs)
                ours, theirs = words_of(forms_pages.page_truth(truth)), words_of(read)
                self.assertGreater(len(ours), 20)
                common = sum((collections.Counter(ours) & collections.Counter(theirs)).values())
                self.assertGreater(2 * common / (len(ours) + len(theirs)), 0.97, (ours[:60], theirs[:60]))
        self.assertEqual(kinds, set(forms_pages.KINDS))

    def test_pango_rows_in_reading_order(self):
        for spec in self.pages("pango"):
            prose = catalog_prose(spec["language"])
            with self.subTest(kind=spec["kind"]):
                _, truth = forms_pages.pango_page(spec, prose)
                truth = forms_pages.page_truth(truth)
                p = forms_pages.Picks(prose, spec["number"])
                if spec["kind"] in ("grid", "hrules"):
                    rows = [" ".join(r) for r in forms_pages.table_rows(p, spec["number"])]
                elif spec["kind"] == "receipt":
                    rows = [" ".join([e[0]] + list(e[2:])) for e in forms_pages.receipt_lines(p, spec["number"], 32)
                            if e[1] != "rule"]
                else:
                    rows = []
                # Each row a line of its own, the rows in the order drawn.
                at = [truth.index(r) for r in rows]
                self.assertEqual(at, sorted(at))
                for line in truth:
                    self.assertEqual(normalise(fold_rules(line)), line)

    def test_the_same_page_twice(self):
        spec = forms_pages.page_spec(5)
        prose = catalog_prose(spec["language"])
        a, b = (forms_pages.pango_page(dict(spec), prose) for _ in range(2))
        self.assertEqual(a[1], b[1])
        self.assertTrue((a[0] == b[0]).all())


if __name__ == "__main__":
    unittest.main()
