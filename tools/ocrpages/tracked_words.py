#!/usr/bin/python3
"""Letter-spaced words made another way than the line model's training lines, and how a reader
splits them.

Words set letter-spaced (German books' emphasis, tracked capitals of headings) should be read as
the words they are. A reader may instead put a space between every letter, or, worse, join some
letters and not others ("E LIMIN ATA"), which nothing after it can mend. Here ImageMagick draws
single words in the faces held back from training (P052, C059, URW Gothic), 12 pt at 300 dpi,
tracked by a few widths in em (`convert -kerning`).

usage:
  tracked_words.py make OUT [--trackings EM,EM,...]
      NAME.png and NAME.gt.txt for each word, and lines.tsv (name, language, look, face, points,
      dpi) as make_lines.py's judging sets have, so that eval_lines.py --rendered reads them; the
      look is "tracked-EM". The same command writes the same files.
  tracked_words.py count EVAL_JSON --lines OUT/lines.tsv
      from an eval_lines.py --out FILE.json run on them, each reader's readings by tracking: joined
      and right, joined and wrong, one letter a piece, or pieces of uneven length.

Needs the Debian package imagemagick (and its fonts-urw-base35 faces).
"""
import argparse
import collections
import json
import os
import subprocess
import sys

FACE_DIR = "/usr/share/fonts/opentype/urw-base35"
FACES = ["P052-Roman", "C059-Roman", "URWGothic-Book"]  # held back from training
POINTS, DPI = 12, 300
BORDER = "12x8"  # pixels of white around the word, as a line cut leaves them
TRACKINGS = [0.2, 0.4, 0.8]
# Words of the Latin-script languages, capitals among them (headings are tracked in capitals).
WORDS = [("ita", "ELIMINATA"), ("eng", "Universal"), ("ita", "completare"), ("deu", "Sicherheit"),
         ("eng", "tracking"), ("deu", "Verantwortung"), ("ita", "PARAMETRI"), ("ita", "esportabile"),
         ("fra", "dimanche"), ("deu", "Ordnung")]
KINDS = ["joined, right", "joined, wrong", "one letter a piece", "uneven pieces"]


def em_pixels():
    return POINTS * DPI / 72.0


def kind_of(reading, truth):
    """How a reading splits a letter-spaced word (one of KINDS)."""
    pieces = reading.split()
    if len(pieces) <= 1:
        return KINDS[0] if reading.strip() == truth else KINDS[1]
    if all(len(p) == 1 for p in pieces):
        return KINDS[2]
    return KINDS[3]


def name_of(face, em, index):
    return "tracked-%s-%s-%02d" % (face, em, index)


def make(args):
    os.makedirs(args.out, exist_ok=True)
    trackings = [float(t) for t in args.trackings.split(",")]
    rows = []
    for face in FACES:
        for em in trackings:
            for index, (language, word) in enumerate(WORDS):
                name = name_of(face, em, index)
                subprocess.run(["convert", "-density", str(DPI), "-font", os.path.join(FACE_DIR, face + ".otf"),
                                "-pointsize", str(POINTS), "-kerning", str(round(em * em_pixels())),
                                "-bordercolor", "white", "-border", BORDER, "label:" + word,
                                "-colorspace", "Gray", "-strip", os.path.join(args.out, name + ".png")],
                               check=True, capture_output=True)
                with open(os.path.join(args.out, name + ".gt.txt"), "w", encoding="utf-8") as f:
                    f.write(word + "\n")
                rows.append("\t".join([name, language, "tracked-%s" % em, face, str(POINTS), str(DPI)]))
    with open(os.path.join(args.out, "lines.tsv"), "w", encoding="utf-8") as f:
        f.write("name\tlanguage\tlook\tface\tpoints\tdpi\n" + "\n".join(rows) + "\n")
    print("%d words in %s" % (len(rows), args.out))


def count(args):
    with open(args.lines, encoding="utf-8") as f:
        looks = {r.split("\t")[0]: r.split("\t")[2] for r in f.read().split("\n")[1:] if r}
    with open(args.eval_json, encoding="utf-8") as f:
        lines = json.load(f)
    readers = [k for k in lines[0] if k not in ("name", "truth")]
    table = collections.defaultdict(collections.Counter)
    for line in lines:
        look = looks.get(line["name"])
        if look is None:
            continue
        for reader in readers:
            table[(reader, look)][kind_of(line[reader], line["truth"])] += 1
    print("| reader | tracking | words | " + " | ".join(KINDS) + " |")
    print("|---|---|---|" + "---|" * len(KINDS))
    for reader, look in sorted(table):
        c = table[(reader, look)]
        print("| %s | %s em | %d | " % (reader, look.split("-", 1)[1], sum(c.values()))
              + " | ".join(str(c[k]) for k in KINDS) + " |")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = p.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make")
    m.add_argument("out")
    m.add_argument("--trackings", default=",".join(str(t) for t in TRACKINGS))
    c = sub.add_parser("count")
    c.add_argument("eval_json")
    c.add_argument("--lines", required=True)
    args = p.parse_args()
    {"make": make, "count": count}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
