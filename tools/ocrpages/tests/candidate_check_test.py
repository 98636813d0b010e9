"""candidate_check.py: a missing build or base is refused with status 2 and its path named, an
unknown step is refused, and the summary marks each figure against main's and counts the readings
that differ, on two tiny readings folders."""
import contextlib
import csv
import io
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import candidate_check  # noqa: E402

F1_HEAD = ["page", "truth_words", "ours_matched", "ours_read_words", "tesseract_matched", "tesseract_read_words",
           "ours_joints", "ours_kept", "tesseract_joints", "tesseract_kept", "keys"]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def receipts(path, rows):
    """receipts_f1.py's receipts.tsv: (page, ours matched, joints kept, keys) a row, 10 words each."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f, delimiter="\t", lineterminator="\n")
        w.writerow(F1_HEAD)
        for page, matched, kept, keys in rows:
            w.writerow([page, 10, matched, 10, 5, 10, 4, kept, 4, 2, keys])


def run(argv):
    err = io.StringIO()
    with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
        try:
            status = candidate_check.main(argv)
        except SystemExit as e:
            status = e.code
    return status, err.getvalue()


class CandidateCheckTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        # a build with the four files judge needs
        self.build = os.path.join(self.dir, "build")
        self.qune = os.path.join(self.build, "tools", "qune-ocr", "qune-ocr")
        for p in (self.qune, os.path.join(self.build, "resources", "kit", "rnn", "lgc.rnn"),
                  os.path.join(self.build, "tools", "qune-nn", "qune-nn"),
                  os.path.join(self.build, "tools", "rnntrain", "rnnfeatures")):
            write(p, "")

    def tearDown(self):
        self.tmp.cleanup()

    def test_arguments_and_missing_inputs_are_refused_naming_the_path(self):
        base, out = os.path.join(self.dir, "base"), os.path.join(self.dir, "out")
        self.assertEqual(run([])[0], 2)
        self.assertEqual(run(["judge", "--qune", self.qune, "--out", out])[0], 2)  # no --base
        cases = [
            (["judge", "--qune", os.path.join(self.dir, "none"), "--base", base, "--out", out],
             os.path.join(self.dir, "none")),
            (["judge", "--qune", self.qune, "--base", base, "--out", out],
             os.path.join(base, "lines", "rcuts-main.tsv")),
            (["summary", "--base", base, "--out", out], os.path.join(base, "lines", "rcuts-main.tsv")),
            (["make", "--qune", self.qune, "--out", base, "--steps", "rcuts,nosuch"], "nosuch"),
        ]
        for argv, named in cases:
            status, err = run(argv)
            self.assertEqual(status, 2, argv)
            self.assertIn(named, err, argv)
        # nothing judged into OUT when the base is missing
        self.assertFalse(os.path.exists(out))

    def test_summary_marks_figures_against_main_and_counts_differing_readings(self):
        base, out = os.path.join(self.dir, "base"), os.path.join(self.dir, "out")
        write(os.path.join(base, "rcuts", "lines.tsv"),
              "name\tlanguage\tprint\tink\tresolution\tcut\n"
              "000-000\teng\tthermal\tsolid\tlow\tclean\n000-009\teng\tdotmatrix\tfaded\thigh\tloose\n")
        write(os.path.join(base, "linesets", "test", "lines.tsv"),
              "name\tlanguage\tlook\ntest-00000\teng\tplain\nnumbers-00000\teng\tplain\n")
        write(os.path.join(base, "lines", "rcuts-main.tsv"),
              "000-000\trnn\t1\t10\t0.1\tTOTAL 1O\n000-000\ttesseract-line\t3\t10\t0.1\tT0TAL\n"
              "000-009\trnn\t0\t10\t0.1\tCASH 5.00\n000-009\ttesseract-line\t0\t10\t0.1\tCASH 5.00\n")
        write(os.path.join(out, "lines", "rcuts.tsv"),
              "000-000\trnn\t0\t10\t0.1\tTOTAL 10\n000-009\trnn\t0\t10\t0.1\tCASH 5.00\n")
        write(os.path.join(base, "lines", "test-main.tsv"),
              "test-00000\trnn\t0\t20\t0.1\tone line\ntest-00000\tours\t0\t20\t0.1\tone line\n"
              "numbers-00000\trnn\t0\t20\t0.1\t12 34\nnumbers-00000\tours\t0\t20\t0.1\t12 34\n")
        write(os.path.join(out, "lines", "test.tsv"),
              "test-00000\trnn\t0\t20\t0.1\tone line\ntest-00000\tours\t0\t20\t0.1\tone line\n"
              "numbers-00000\trnn\t2\t20\t0.1\t12 3A\nnumbers-00000\tours\t0\t20\t0.1\t12 34\n")
        receipts(os.path.join(base, "f1", "receipts.tsv"),
                 [("scanned-000", 8, 4, "scanned/all|scanned/look:thermal"),
                  ("scanned-001", 6, 2, "scanned/all|scanned/look:faded")])
        receipts(os.path.join(out, "f1", "receipts.tsv"),
                 [("scanned-000", 9, 4, "scanned/all|scanned/look:thermal"),
                  ("scanned-001", 5, 2, "scanned/all|scanned/look:faded")])
        receipts(os.path.join(base, "f1d", "receipts.tsv"), [("RC-check-1001", 7, 1, "RC-check/all")])
        receipts(os.path.join(out, "f1d", "receipts.tsv"), [("RC-check-1001", 7, 1, "RC-check/all")])
        for folder, text in (("base", b"TOTAL 10"), ("out", b"TOTAL 1O")):
            write(os.path.join(self.dir, folder, "f1", "scanned-000.ours.txt"), text.decode())
            write(os.path.join(self.dir, folder, "f1", "scanned-001.ours.txt"), "CASH")
        status, err = run(["summary", "--base", base, "--out", out])
        self.assertEqual(status, 0, err)
        with open(os.path.join(out, "summary.md"), encoding="utf-8") as f:
            page = f.read()
        rows = {}
        for line in page.split("\n"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if line.startswith("| ") and len(cells) > 1:
                rows.setdefault(cells[0], []).append(cells[1:])
        # receipt lines: main 5.00 (1 of 20), candidate 0 errors, Tesseract 15.00
        self.assertEqual(rows["all"][0], ["5.00", "0.00 (better)", "15.00"])
        self.assertEqual(rows["print:dotmatrix"][0], ["0.00", "0.00", "0.00"])
        # held-back lines: rnn worse on the numbers only, ours the same
        self.assertEqual(rows["set:numbers"][0], ["0.00", "10.00 (WORSE)", "0.00", "0.00"])
        self.assertEqual(rows["set:test"][0], ["0.00", "0.00", "0.00", "0.00"])
        # receipts: F1 from the summed words; higher is better here
        self.assertEqual(rows["all, word F1"][0], ["2", "70.0", "70.0", "50.0"])
        self.assertEqual(rows["thermal"][0], ["1", "80.0", "90.0 (better)", "50.0"])
        self.assertEqual(rows["faded"][0], ["1", "60.0", "50.0 (WORSE)", "50.0"])
        self.assertEqual(rows["item-price joints kept"][0], ["2", "75.0", "75.0", "50.0"])
        self.assertEqual(rows["RC check"][0], ["1", "70.0", "70.0", "50.0"])
        # the readings that differ, item by item
        self.assertEqual(rows["634 receipt lines (rnn)"][0], ["1", "2"])
        self.assertEqual(rows["held-back line sets (rnn, ours)"][0], ["1", "4"])
        self.assertEqual(rows["shared receipts as pages"][0], ["1", "2"])
        # what was not read is said so, not left out or made up
        self.assertIn("## Page sweep", page)
        self.assertIn("(not timed)", page)
        self.assertEqual(page.count("(not read)"), 2)  # real lines, sweep

    def test_a_step_answering_with_an_allowed_status_lets_the_lane_go_on(self):
        # `sweep.py same` answers 1 when a page reads otherwise; that is a figure, not a failure
        differ = [sys.executable, "-c", "import sys; sys.exit(1)"]
        with open(os.path.join(self.dir, "lane.log"), "w", encoding="utf-8") as log:
            candidate_check.run(differ, log=log, ok=(0, 1))
            with self.assertRaises(RuntimeError):
                candidate_check.run(differ, log=log)
            with self.assertRaises(RuntimeError):
                candidate_check.run([sys.executable, "-c", "import sys; sys.exit(2)"], log=log, ok=(0, 1))


if __name__ == "__main__":
    unittest.main()
