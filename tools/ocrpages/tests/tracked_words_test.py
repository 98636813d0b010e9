"""The letter-spaced words: a reading's split is told apart (joined, one letter a piece, uneven
pieces), every word is drawn tracked by its width in em (its letters further apart by that much),
lines.tsv names every picture, and the same command writes the same files."""
import filecmp
import os
import subprocess
import sys
import tempfile
import unittest

import numpy
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import tracked_words as tw  # noqa: E402

TOOL = os.path.join(os.path.dirname(HERE), "tracked_words.py")
NARROW, WIDE = 0.2, 0.8


def ink_width(path):
    ink = numpy.asarray(Image.open(path).convert("L")) < 128
    columns = numpy.flatnonzero(ink.any(axis=0))
    return int(columns[-1] - columns[0] + 1)


class KindTest(unittest.TestCase):
    def test_kinds(self):
        cases = [
            ("ELIMINATA", "ELIMINATA", "joined, right"),
            ("ELIMlNATA", "ELIMINATA", "joined, wrong"),
            ("", "ELIMINATA", "joined, wrong"),
            ("E L I M I N A T A", "ELIMINATA", "one letter a piece"),
            ("E LIMIN ATA", "ELIMINATA", "uneven pieces"),
            ("c o m pl e t a r e", "completare", "uneven pieces"),
        ]
        for reading, truth, kind in cases:
            with self.subTest(reading=reading):
                self.assertEqual(tw.kind_of(reading, truth), kind)


class DrawnTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.out = [os.path.join(cls.tmp.name, k) for k in ("a", "b")]
        for out in cls.out:
            subprocess.run([sys.executable, TOOL, "make", out, "--trackings", "%s,%s" % (NARROW, WIDE)],
                           check=True, capture_output=True)
        with open(os.path.join(cls.out[0], "lines.tsv"), encoding="utf-8") as f:
            cls.rows = [r.split("\t") for r in f.read().split("\n")[1:] if r]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_every_word_is_listed_with_its_truth(self):
        self.assertEqual(len(self.rows), len(tw.FACES) * 2 * len(tw.WORDS))
        for name, language, look, face, points, dpi in self.rows:
            index = int(name.rsplit("-", 1)[1])
            with open(os.path.join(self.out[0], name + ".gt.txt"), encoding="utf-8") as f:
                self.assertEqual(f.read().strip(), tw.WORDS[index][1])
            self.assertEqual(language, tw.WORDS[index][0])
            self.assertIn(look, ("tracked-%s" % NARROW, "tracked-%s" % WIDE))
            self.assertIn(face, tw.FACES)

    def test_the_letters_stand_apart_by_the_tracking(self):
        # Each gap between two letters grows by the difference of the trackings (a pixel of
        # rounding a gap aside).
        for face in tw.FACES:
            for index, (_, word) in enumerate(tw.WORDS):
                with self.subTest(face=face, word=word):
                    narrow = ink_width(os.path.join(self.out[0], tw.name_of(face, NARROW, index) + ".png"))
                    wide = ink_width(os.path.join(self.out[0], tw.name_of(face, WIDE, index) + ".png"))
                    grown = (WIDE - NARROW) * tw.em_pixels() * (len(word) - 1)
                    self.assertGreater(wide - narrow, grown - len(word))
                    self.assertLess(wide - narrow, grown + len(word))

    def test_the_same_command_writes_the_same_files(self):
        names = sorted(os.listdir(self.out[0]))
        self.assertEqual(names, sorted(os.listdir(self.out[1])))
        _, mismatch, errors = filecmp.cmpfiles(self.out[0], self.out[1], names, shallow=False)
        self.assertEqual((mismatch, errors), ([], []))


if __name__ == "__main__":
    unittest.main()
