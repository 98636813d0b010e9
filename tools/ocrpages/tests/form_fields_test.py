"""Typed text on a form's fill-in lines and a ledger's amounts, read by qune-ocr: the value set on
its rule (or with its descenders through it) is read, right after its label, each item on the
line of its amount, and tick boxes are no text. QUNE_OCR names the program."""
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import forms_pages  # noqa: E402
import groff_pages  # noqa: E402
import ocr_compare  # noqa: E402
from PIL import Image  # noqa: E402

QUNE = os.environ.get("QUNE_OCR", "qune-ocr")
FIELDS = [("Name:", "Anna Berg"), ("Street:", "Wide gypsy way"), ("Phone:", "14-0407")]
ITEMS = [("2 x Coffee", "4.20"), ("1 x Bread", "2.15"), ("3 x Apples", "1.95"), ("TOTAL", "8.30")]
CHOICES = ["Open", "DOOM", "HOLD", "1900"]


def sheet(dpi, face, points=11):
    spec = dict(number=1, kind="form", renderer="pango", font="seen", face=face, groff_family=None, family="prop",
                dpi=dpi, declared=dpi, look="clean", points=points, language="eng", variant=0, columns=1)
    return forms_pages.Sheet(spec)


def read(s, folder, name):
    path = os.path.join(folder, name + ".png")
    Image.fromarray(forms_pages.degrade(s.spec, s.grey()), "L").save(path, dpi=(s.dpi, s.dpi))
    run = subprocess.run([QUNE, "--lang", "eng", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if run.returncode != 0:
        raise AssertionError("qune-ocr status %d: %s" % (run.returncode, run.stderr.decode(errors="replace")))
    return [" ".join(line.split()) for line in run.stdout.decode("utf-8").split("\n") if line.strip()]


class FormFieldsTest(unittest.TestCase):
    def test_values_on_their_fill_in_lines(self):
        # The rule at the value's baseline or a little under it: the letters stand on it, the
        # descenders of J, p, g and y cross it. On a worn copy only some letters touch the rule.
        cases = [(drop, dpi, "DejaVu Sans", 11, "clean") for drop in (0.0, 0.5, 1.0, 2.0) for dpi in (200, 300)]
        cases += [(0.0, 200, "Gentium Basic", 9, "copied")]
        with tempfile.TemporaryDirectory(prefix="form-fields-") as folder:
            for drop, dpi, face, points, look in cases:
                with self.subTest(drop=drop, dpi=dpi, face=face, points=points, look=look):
                    s = sheet(dpi, face, points)
                    s.spec["look"] = look
                    y = s.margin
                    _, h, baseline = s.line_of("Hg")[1:]
                    for label, value in FIELDS:
                        s.text(s.margin, y, label)
                        x = s.margin + 1.2 * dpi
                        s.text(x + s.pt(4), y, value)
                        s.rule(x, y + baseline + s.pt(drop), s.margin + s.text_width, y + baseline + s.pt(drop))
                        y += 2 * h
                    text = " ".join(read(s, folder, "fields-%g-%d-%s" % (drop, dpi, look)))
                    for label, value in FIELDS:
                        if look == "clean":
                            self.assertIn(label + " " + value, text)
                        elif value[0].isalpha():  # kept, not lost with the worn rule
                            self.assertIn(value, text)

    def test_items_on_the_lines_of_their_amounts(self):
        with tempfile.TemporaryDirectory(prefix="form-fields-") as folder:
            for dpi, face in [(200, "Liberation Mono"), (300, "Liberation Mono"), (300, "DejaVu Sans")]:
                with self.subTest(dpi=dpi, face=face):
                    s = sheet(dpi, face)
                    y = s.margin
                    _, h, _ = s.line_of("Hg")[1:]
                    left, right = s.margin + 0.6 * dpi, s.margin + 3.4 * dpi
                    for item, amount in ITEMS:
                        s.text(left, y, item)
                        s.text(right, y, amount, align="right")
                        y += 1.15 * h
                    lines = read(s, folder, "ledger-%d-%s" % (dpi, face.replace(" ", "")))
                    for item, amount in ITEMS:
                        self.assertIn(item + " " + amount, lines)

    def test_a_table_of_columns_is_read_row_by_row(self):
        # A receipt's items in columns (a code, its quantity, price, amount and tax code) that the
        # zoning takes for a table without rules: each row is written as one line of the text, its
        # cells left to right, as the row is printed; the hOCR keeps each cell's line its own box,
        # in the same order.
        rows = [("ITEM", "QTY", "PRICE", "AMOUNT", "TAX"), ("100140", "4", "24.00", "96.00", "SR"),
                ("100152", "2", "13.50", "27.00", "SR"), ("100217", "10", "3.20", "32.00", "ZR"),
                ("100398", "6", "8.75", "52.50", "SR"), ("100425", "3", "5.10", "15.30", "SR")]
        stops = [0.0, 1.1, 1.7, 2.5, 3.3]
        with tempfile.TemporaryDirectory(prefix="form-fields-") as folder:
            for dpi, face in [(200, "Liberation Mono"), (300, "DejaVu Sans")]:
                with self.subTest(dpi=dpi, face=face):
                    s = sheet(dpi, face, 10)
                    _, h, _ = s.line_of("Hg")[1:]
                    y = s.margin
                    for row in rows:
                        for k, cell in enumerate(row):
                            s.text(s.margin + stops[k] * dpi, y, cell)
                        y += 1.3 * h
                    name = "columns-%d-%s" % (dpi, face.replace(" ", ""))
                    self.assertEqual(read(s, folder, name), [" ".join(row) for row in rows])
                    run = subprocess.run([QUNE, "--lang", "eng", "--format", "hocr", os.path.join(folder, name + ".png")],
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, check=True)
                    root = xml.etree.ElementTree.fromstring(run.stdout)
                    lines = [" ".join("".join(w.itertext()) for w in line.iter() if w.get("class") == "ocrx_word")
                             for line in root.iter() if line.get("class") == "ocr_line"]
                    self.assertEqual(lines, [cell for row in rows for cell in row])

    def test_a_barcode_under_the_totals_is_no_text(self):
        # A receipt's barcode between its amounts and its footer: its bars stand on one baseline
        # at one height, as a row of letters does, and were read as a line of l's and I's; the
        # amounts over it and the footer under it were taken for its labels.
        with tempfile.TemporaryDirectory(prefix="form-fields-") as folder:
            for dpi, face in [(200, "Liberation Mono"), (300, "DejaVu Sans")]:
                with self.subTest(dpi=dpi, face=face):
                    s = sheet(dpi, face)
                    y = s.margin
                    _, h, _ = s.line_of("Hg")[1:]
                    left, right = s.margin, s.margin + 2.8 * dpi
                    for item, amount in ITEMS:
                        s.text(left, y, item)
                        s.text(right, y, amount, align="right")
                        y += 1.4 * h
                    x, module = left + 0.3 * dpi, max(1.0, dpi / 100.0)
                    for k in range(60):  # bars one to three modules wide, gaps of one or two
                        bar = module * (1 + k * 7 % 3)
                        s.ctx.rectangle(x, y, bar, 0.35 * dpi)
                        x += bar + module * (1 + k * 5 % 2)
                    s.ctx.fill()
                    y += 0.35 * dpi + h
                    s.text(left, y, "THANK YOU PLEASE COME AGAIN")
                    lines = read(s, folder, "barcode-%d-%s" % (dpi, face.replace(" ", "")))
                    printed = [item + " " + amount for item, amount in ITEMS]
                    self.assertEqual(lines[:len(printed)], printed)
                    # Nothing else but the footer (which the page road loses under a barcode
                    # still, as it did before).
                    self.assertEqual([line for line in lines[len(printed):] if line != "THANK YOU PLEASE COME AGAIN"],
                                     [])

    def test_tick_boxes_are_no_text(self):
        # Empty and ticked squares before each choice vanish; the choices' square-looking
        # letters and digits stay.
        with tempfile.TemporaryDirectory(prefix="form-fields-") as folder:
            for dpi, face, look, size in [(200, "DejaVu Sans", "clean", 0.75), (300, "Liberation Serif", "clean", 0.75),
                                          (300, "DejaVu Sans Mono", "copied", 1.0),
                                          (200, "Liberation Sans", "copied", 0.9)]:
                with self.subTest(dpi=dpi, face=face, look=look, size=size):
                    s = sheet(dpi, face)
                    s.spec["look"] = look
                    _, h, baseline = s.line_of("Hg")[1:]
                    y = s.margin
                    s.text(s.margin, y, "Tick what holds for the machine")
                    y += 2 * h
                    side = s.pt(s.spec["points"] * size)
                    x = s.margin
                    for k, word in enumerate(CHOICES):
                        s.box(x, y + baseline - side, side, side)
                        if k % 2 == 1:
                            s.rule(x, y + baseline - side, x + side, y + baseline)
                            s.rule(x + side, y + baseline - side, x, y + baseline)
                        w, _, _ = s.text(x + side + s.pt(4), y, word)
                        x += side + w + s.pt(16)
                    lines = read(s, folder, "ticks-%d-%s-%s" % (dpi, face.replace(" ", ""), look))
                    self.assertIn(" ".join(CHOICES), lines)

    def test_a_frame_touching_its_text_keeps_the_letters(self):
        # A boxed paragraph whose descenders touch the frame's bottom and whose frame touches the
        # descenders of the line above: the letters touching it are read with the rest.
        words = "Validatable things: many empty typed lines, a proxy server"
        with tempfile.TemporaryDirectory(prefix="form-fields-") as folder:
            for dpi, look in [(200, "copied"), (300, "clean")]:
                with self.subTest(dpi=dpi, look=look):
                    s = sheet(dpi, "DejaVu Serif")
                    s.spec["look"] = look
                    _, h, baseline = s.line_of("Hg")[1:]
                    y = s.margin
                    s.text(s.margin, y, "Quietly typed paragraph above the box, surely")
                    top = y + baseline + s.pt(1.5)
                    for k in range(2):
                        s.text(s.margin + s.pt(4), top + s.pt(2) + k * h, words)
                    bottom = top + s.pt(2) + h + baseline + s.pt(1.5)
                    s.box(s.margin, top, s.text_width, bottom - top)
                    text = " ".join(read(s, folder, "frame-%d-%s" % (dpi, look)))
                    self.assertIn("Quietly typed paragraph above the box, surely", text)
                    self.assertEqual(text.count(words), 2, text)

    def test_descenders_on_a_frame_are_read_with_their_words(self):
        # Paragraphs boxed by groff (.B1/.B2) in Helvetica, set so that the frame hugs them: the
        # descenders of a box's last line stand on or cross its bottom rule, and those of the line
        # above a box touch its top; one box holds three lines (a frame not far longer than it is
        # tall). Each line is read whole, and the frame's sides leave no mark.
        paragraphs = [(["Plain words stand above the first box here."], True),
                      (["Jumping pygmy goats graze on hilly groups of bumpy grass."], False),
                      (["Quietly typing happy people keep going up the gloomy way."], True),
                      (["Every angry puppy begged for a piggyback ride to the gym,", "jiggling a big soggy rag happily,",
                        "and a gaggle of pygmy dogs yapping gaily."],
                       False)]
        with tempfile.TemporaryDirectory(prefix="form-fields-") as folder:
            for points, dpi in [(11, 300), (10, 300), (11, 200)]:
                with self.subTest(points=points, dpi=dpi):
                    source = [".nr PS %d" % points, ".nr VS %d" % (points + 2), ".nr PO 0.6i", ".nr LL 4.4i",
                              ".nr HM 0.6i", ".nr PD 0", ".fam H", ".ds CH", ".na"]
                    for words, plain in paragraphs:
                        text = [".LP", "\n.br\n".join(words)]
                        source += text if plain else [".B1"] + text + [".B2"]
                    ps_path, _ = groff_pages.run_groff("\n".join(source + [""]), folder)
                    path = os.path.join(folder, "frames-%d-%d.png" % (points, dpi))
                    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r%d" % dpi,
                                    "-sPAPERSIZE=a5", "-dFIXEDMEDIA", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                                    "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" + path, ps_path], check=True)
                    run = subprocess.run([QUNE, "--lang", "eng", path], stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, timeout=300)
                    self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace"))
                    lines = [" ".join(line.split()) for line in run.stdout.decode("utf-8").split("\n") if line.strip()]
                    self.assertEqual(lines, [line for words, _ in paragraphs for line in words])

    def test_leader_dots_are_no_letters(self):
        # A table of contents set by groff with dot leaders, bold entries and plain ones, on a
        # page too short for the classic engine to learn the dots' shape from many lines. Avant
        # Garde's dots are narrow and upright, like a short stroke: read as strokes, a leader
        # left a row of "1 1 1" or "li li". Each entry's line ends in its page number alone once
        # leaders are folded (a word or the number may be misread; nothing is left of the leader).
        entries = [("\\f[B]%s\\f[P]", "1. Afficher une permutation", "47"), ("%s", "Requis", "5.51"),
                   ("%s", "Arguments", "4.20"), ("\\f[B]%s\\f[P]", "2. Les fichiers", "26"),
                   ("\\h'1.5m'%s", "2.1 Deux chaînes doivent être", "29")]
        with tempfile.TemporaryDirectory(prefix="form-fields-") as folder:
            for family, points, dpi in [("A", 11, 300), ("A", 10, 200), ("A", 9, 300), ("H", 10, 300)]:
                with self.subTest(family=family, points=points, dpi=dpi):
                    source = [".nr PS %d" % points, ".nr VS %d" % (points + 5), ".nr PO 0.6i", ".nr LL 4.6i",
                              ".nr HM 0.6i", ".fam %s" % family, ".ds CH", ".LP", ".nf", ".ta \\n[.l]uR", ".tc ."]
                    source += [(form % entry) + "\t" + page for form, entry, page in entries]
                    source += [".tc", ".fi", ""]
                    ps_path, _ = groff_pages.run_groff("\n".join(source), folder)
                    path = os.path.join(folder, "leaders-%s-%d-%d.png" % (family, points, dpi))
                    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r%d" % dpi,
                                    "-sPAPERSIZE=a5", "-dFIXEDMEDIA", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                                    "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" + path, ps_path], check=True)
                    run = subprocess.run([QUNE, "--lang", "fra", path], stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, timeout=300)
                    self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace"))
                    lines = [" ".join(ocr_compare.fold_rules(line).split())
                             for line in run.stdout.decode("utf-8").split("\n") if line.strip()]
                    self.assertEqual(len(lines), len(entries), lines)
                    for line, (_, entry, page) in zip(lines, entries):
                        # A word misread or cut in two is no leader left over.
                        self.assertLessEqual(len(line.split()), len(entry.split()) + 3, line)
                        self.assertLessEqual(len(line.split()[-1]), len(page) + 1, line)

if __name__ == "__main__":
    unittest.main()
