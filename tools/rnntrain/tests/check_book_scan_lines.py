#!/usr/bin/python3
"""The bookscan lines (modern print set at the printer's resolution with its neighbours, scanned
and cut by its box): their shards draw them beside the earlier mixes' lines and leave every
earlier shard as it was; they keep to the training faces (italics, condensed faces, blackletter
for German alone), come out the same when drawn twice, are as high as the scanner's resolution
makes the line, and carry their labels' text (Tesseract reads the grey ones in plain faces).

usage: check_book_scan_lines.py
Exit 0 on success, 1 on a failure, 77 when python3-gi, numpy, PIL or tesseract is missing.
"""
import math
import os
import re
import shutil
import sys
import tempfile

try:
    import numpy
    import gi  # noqa: F401
    import PIL  # noqa: F401
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)
if not shutil.which("tesseract"):
    print("skipped: no tesseract")
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import make_lines as m  # noqa: E402

from checks import check, distance, exit_status, tesseract_line  # noqa: E402

HELD = set(m.HELD_BACK_LGC + m.HELD_BACK_LATIN + m.OLD_BOOK_HELD_BACK_LGC + m.OLD_BOOK_HELD_BACK_LATIN
           + m.FRAKTUR_HELD_BACK + m.RECEIPT_MONO_HELD_BACK + m.RECEIPT_PROPORTIONAL_HELD_BACK)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        m.CACHE = os.path.join(tmp, "corpus")
        os.makedirs(m.CACHE)
        # Earlier shards draw as they did (the bookscan shards come after every other kind).
        check(m.make_line("train", 600, 4)["text"] == "MASTERCARD: jealous", "a receipt shard's line is drawn as before")
        check(m.make_line("train", m.FIRST_RECEIPT_SCAN_SHARD, 0)["text"] == "ABANDONED ENERGIZE SUPERMARKET",
              "a scanned receipt shard's line is drawn as before")
        # The validation shard draws bookscan lines alone; a training shard about half of them and
        # the rest as the earlier mixes draw theirs (never a receipt line).
        val = [d for d in (m.make_line("val", m.BOOK_SCAN_VAL_SHARD, n) for n in range(30)) if d]
        check(len(val) >= 25 and all(d.get("kind") == "bookscan" for d in val),
              "the validation shard draws bookscan lines alone (%d of 30)" % len(val))
        train = [(n, d) for n, d in ((n, m.make_line("train", m.FIRST_BOOK_SCAN_SHARD, n)) for n in range(80)) if d]
        scans = [(n, d) for n, d in train if d.get("kind") == "bookscan"]
        others = [d for _, d in train if d.get("kind") != "bookscan"]
        check(0.35 * len(train) <= len(scans) <= 0.75 * len(train),
              "about half a training shard's lines are bookscan lines (%d of %d)" % (len(scans), len(train)))
        check(others and all(d.get("kind") in (None, "habit") for d in others),
              "the other lines rehearse the earlier mixes (%s)" % sorted({str(d.get("kind")) for d in others}))
        # Faces: training faces only, italics and condensed faces among them, blackletter for German.
        drawn = scans + [(None, d) for d in val]
        families = {d["family"] for _, d in drawn}
        check(not families & HELD, "no held-back face is drawn (%s)" % sorted(families & HELD))
        check(any("Italic" in d["face"] or "Oblique" in d["face"] for _, d in drawn), "italic faces are drawn")
        condensed = set(m.CONDENSED_FAMILIES) | {"Liberation Sans Narrow", "Nimbus Sans Narrow"}
        check(any(d["family"] in condensed or "Condensed" in d["face"] for _, d in drawn), "condensed faces are drawn")
        check(all(d["language"] == "deu" for _, d in drawn if d["family"] in m.FRAKTUR_FAMILIES),
              "blackletter sets German alone")
        # Drawn twice, a line is the same picture.
        n, first = scans[2]
        again = m.make_line("train", m.FIRST_BOOK_SCAN_SHARD, n)
        check(first["text"] == again["text"] and first["picture"].tobytes() == again["picture"].tobytes(),
              "the same line drawn twice is the same picture")
        # A tight box is the line's height at the scanner's resolution and a few pixels, and what a
        # turned line rises along its length (its box is grown to hold the turned ink).
        tight = [d for _, d in drawn if not d["look"].endswith("-loose")]
        rise = math.tan(math.radians(m.BOOK_SCAN_TURN))
        within = [d["picture"].size[1] <= d["points"] / 72.0 * d["dpi"] * 1.6 + 12 + d["picture"].size[0] * rise
                  for d in tight]
        check(all(within), "a tight box is the line's height and a few pixels (%s)" %
              [(d["picture"].size[1], d["points"], d["dpi"]) for d, ok in zip(tight, within) if not ok])
        check(all(150 <= d["dpi"] <= 400 for _, d in drawn), "lines are scanned at 150 to 400 dpi")
        bitonal = [d for _, d in drawn if "bitonal" in d["look"]]
        check(bitonal and all(set(numpy.unique(numpy.asarray(d["picture"]))) <= {0, 255} for d in bitonal),
              "a bitonal scan is black and white")
        # The second mix keeps the first mix's lines as they were and adds quotes, letter-spaced words
        # (labelled unspaced: the label is the text as written) and old-style figures.
        check(m.make_line("train", m.FIRST_BOOK_SCAN_SHARD, scans[0][0])["text"] == scans[0][1]["text"],
              "the first bookscan mix draws as before")
        second = [d for d in (m.make_line("val", m.BOOK_SCAN_VAL_SHARD_2, n) for n in range(60)) if d]
        kinds = {k for d in second for k in ("quotes", "spaced", "onum") if "-" + k in d["look"]}
        check(kinds == {"quotes", "spaced", "onum"}, "the second mix draws quotes, spaced words and old-style figures (%s)"
              % sorted(kinds))
        check(all("  " not in d["text"] for d in second if "-spaced" in d["look"]), "a spaced line's label is unspaced")
        check(all(d["family"] in m.ONUM_FAMILIES for d in second if "-onum" in d["look"]),
              "old-style figures are drawn in the faces that have them")
        # The third mix leaves the second as it was (a line of each recorded before the third was
        # added) and tracks its spaced words over the habits' range: tracked capitals, headings
        # tracked alone, fax rows; its old-style figures keep to the Latin-script lines.
        check(m.make_line("val", m.BOOK_SCAN_VAL_SHARD_2, 0)["text"].startswith("CONSIDERE ADICIONAR DN0S0 1771")
              and m.make_line("val", m.BOOK_SCAN_VAL_SHARD_2, 1)["text"].startswith("de fermer le fichier temporaire"),
              "the second bookscan mix draws as before")
        third = [d for d in (m.make_line("val", m.BOOK_SCAN_VAL_SHARD_3, n) for n in range(120)) if d]
        looks = {k for d in third for k in ("quotes", "onum", "spaced-alone", "spaced-running", "fax-spaced")
                 if "-" + k in d["look"]}
        check(looks == {"quotes", "onum", "spaced-alone", "spaced-running", "fax-spaced"},
              "the third mix draws quotes, old-style figures, spaced headings, spaced words in running text and "
              "fax rows (%s)" % sorted(looks))
        spaced = [d for d in third if "-spaced" in d["look"]]
        check(0.2 * len(third) <= len(spaced) <= 0.5 * len(third),
              "about a third of the mix is spaced (%d of %d)" % (len(spaced), len(third)))
        check(not any(re.search(r"(^|\s)\w( \w){2,}(\s|$)", d["text"]) for d in spaced),
              "a spaced line's label is the words as written, not a letter a piece")
        check(any(re.search(r"[A-ZÄÖÜÉ]{4}", d["text"]) for d in spaced), "tracked capitals are drawn")
        fax = [d for d in third if "-fax" in d["look"]]
        check(all(d["dpi"] == m.FAX_DPI and set(numpy.unique(numpy.asarray(d["picture"]))) <= {0, 255} for d in fax),
              "a fax line is a 200 dpi line of black and white")
        check(all(d["language"] not in ("ell", "rus") and d["family"] in m.ONUM_FAMILIES
                  for d in third if "-onum" in d["look"]), "old-style figures are drawn in Latin lines in their faces")
        # The grey lines of plain faces at 220 dpi and more carry their labels' text.
        plain = [d for _, d in drawn if d["look"] == "bookscan" and d["dpi"] >= 220
                 and d["family"] not in m.FRAKTUR_FAMILIES and d["language"] not in ("ell", "rus")][:10]
        errors = chars = 0
        for k, d in enumerate(plain):
            read = tesseract_line(d["picture"], tmp, "line-%d" % k, d["language"])  # Tesseract names them as we do
            errors += distance(read.replace(" ", ""), d["text"].replace(" ", ""))
            chars += len(d["text"].replace(" ", ""))
        check(len(plain) >= 6 and errors <= 0.1 * chars,
              "tesseract reads the grey lines close to their labels (%d errors in %d characters, %d lines)"
              % (errors, chars, len(plain)))
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
