"""The groff page set's truth: groff's intermediate output read back into lines (a table of
fragments), and whole pages typeset by groff whose truth Poppler's pdftotext confirms."""
import collections
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import groff_pages  # noqa: E402
from ocr_compare import edit_distance  # noqa: E402
from pango_pages import catalog_prose  # noqa: E402

# Times Roman at 10 points: "W" is 944 units of 1000 wide, "o" 500, "r" 333, "d" 500.
FONT = "x font 5 TR\nf5\ns10000\n"


def sheet(body, before=""):
    """Intermediate output of two sheets: `before` on the first, `body` on the second."""
    return "x T ps\nx res 72000 1 1\np1\n" + FONT + before + "\np2\n" + FONT + "V100000\nH72000\n" + body + "\n"


class IntermediateOutputTest(unittest.TestCase):
    glyphs = groff_pages.Glyphs()

    def test_fragments(self):
        cases = [
            ("a word space mark", "tab\nwh2500\ntcd\nn12000 0", ["ab cd"]),
            # A named glyph leaves the pen; the motion after it is its own width, not a gap.
            ("a ligature and the motion after it", "tsuf\nCfi\nh5560\ntx\nn12000 0", ["suffix"]),
            ("a kern pulls the pen back", "tW\nH80640\ntord\nn12000 0", ["Word"]),
            ("a small kern forward is no space", "tW\nH82440\ntord\nn12000 0", ["Word"]),
            ("a table cell's gap is a space", "tord\nh15000\ntOther\nn12000 0", ["ord Other"]),
            ("accents, dashes and quotes by name", "tfa\nC,c\nh4440\nCu0061_0300\nh4440\nwh2500\nClq\nh4440\ntx\nCrq\n"
             "h4440\nwh2500\nCem\nwh12500\ntend\nn12000 0", ["façà “x” — end"]),
            ("a hyphen at the line's end, then the next line", "thy\nChy\nh3330\nn12000 0\nV112000\nH72000\ntphen\n"
             "n12000 0", ["hy-", "phen"]),
            ("a raised footnote mark stays on its word", "tfile.\ns7000\nV95500\nt1\nws10000\nh2500\ntnext\n"
             "n12000 0", ["file.1 next"]),
            ("drawing and device commands are no text", "x X devtag:.col 1\nDl 109740 0\ntx\nn2000 0", ["x"]),
            # .UL goes back to its word's start and draws the rule under it, which leaves the pen at
            # the rule's end: the next word starts there.
            ("a drawn rule moves the pen", "tunder\nH72000\nDl 30000 0\ntw\nH109220\ntord\nn12000 0",
             ["under word"]),
        ]
        for name, body, lines in cases:
            with self.subTest(name):
                self.assertEqual(groff_pages.lines_of(sheet(body), 2, self.glyphs), lines)

    def test_only_the_chosen_sheet(self):
        text = sheet("tsecond\nn12000 0", before="V100000\nH72000\ntfirst\nn12000 0")
        self.assertEqual(groff_pages.lines_of(text, 1, self.glyphs), ["first"])
        self.assertEqual(groff_pages.lines_of(text, 2, self.glyphs), ["second"])

    def test_unknown_output_is_an_error(self):
        for name, body in [("a glyph no font names", "Cnosuchglyph\nn12000 0"),
                           ("a command it cannot read", "tx\nQ12\nn12000 0")]:
            with self.subTest(name), self.assertRaises(ValueError):
                groff_pages.lines_of(sheet(body), 2, self.glyphs)


class TypesetPagesTest(unittest.TestCase):
    """Pages typeset by groff: their truth against the PostScript's text as Poppler reads it."""

    def test_truth_agrees_with_pdftotext(self):
        glyphs = groff_pages.Glyphs()
        # One column and two, a table, justified with hyphens and ragged, serif, sans and monospaced.
        for number in (0, 2, 7, 21, 30):
            spec = groff_pages.page_spec(number)
            with self.subTest(number=number), tempfile.TemporaryDirectory(prefix="groff-test-") as folder:
                ps, truth = groff_pages.typeset(spec, catalog_prose(spec["language"]), glyphs, folder)
                pdf = os.path.join(folder, "page.pdf")
                subprocess.run(["ps2pdf", "-sPAPERSIZE=a5", ps, pdf], check=True)
                # In the order the page draws its text, as the truth is.
                read = subprocess.run(["pdftotext", "-raw", "-f", "2", "-l", "2", pdf, "-"], check=True,
                                      stdout=subprocess.PIPE).stdout.decode("utf-8").split()
                ours = " ".join(truth).split()
                self.assertGreater(len(ours), 150)
                # Letters in reading order: a glyph lost or doubled, or a column out of order, shows here.
                a, b = "".join(ours), "".join(read)
                self.assertLessEqual(edit_distance(a, b), 0.005 * len(b), (a[:300], b[:300]))
                # Words: a gap between table cells missed, or a word cut by a glyph's width, shows here
                # (pdftotext itself joins a page number's dashes and parts a word at a wide kern).
                common = sum((collections.Counter(ours) & collections.Counter(read)).values())
                self.assertGreater(2 * common / (len(ours) + len(read)), 0.97)

    def test_an_option_is_no_output_folder(self):
        script = os.path.join(os.path.dirname(HERE), "groff_pages.py")
        with tempfile.TemporaryDirectory(prefix="groff-test-") as folder:
            for args, status in [(["--help"], 0), (["--only", "3"], 2), ([], 2), (["-x"], 2)]:
                with self.subTest(args=args):
                    run = subprocess.run([sys.executable, script] + args, cwd=folder, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE)
                    self.assertEqual(run.returncode, status)
                    self.assertIn(b"usage:", run.stderr)
                    self.assertEqual(os.listdir(folder), [])
            run = subprocess.run([sys.executable, script, os.path.join(folder, "out"), "--only", "99"],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertNotEqual(run.returncode, 0)
            self.assertIn(b"--only takes numbers", run.stderr)

    def test_missing_programs_are_named(self):
        script = os.path.join(os.path.dirname(HERE), "groff_pages.py")
        with tempfile.TemporaryDirectory(prefix="groff-test-") as folder:
            out = os.path.join(folder, "out")
            run = subprocess.run([sys.executable, script, out], env=dict(os.environ, PATH=folder),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertNotEqual(run.returncode, 0)
            for program in (b"groff", b"gs", b"pdftoppm"):
                self.assertIn(program, run.stderr)
            self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
