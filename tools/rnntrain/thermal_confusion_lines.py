#!/usr/bin/python3
"""Drawn thermal receipt lines that hold the letters the line model confuses on real thermal
receipts (M read N or H, O Q D read 0 and B 8 among capitals, 8 and 9 read 0, % read x or n, @ read
8, the marks after labels lost), each set in one named face family by the scanned maker's thermal
print (make_lines.make_receipt_scan_line, look "thermal", cut tight), so that a face or look that
shows a confusion can be named for the next training mix, and the confusions counted on readings.

Texts are built from the training side of the word lists (never the held-back tenth) and random
figures, in five kinds: "m" (capital words with M or W beside N and H), "capitals" (words with O, Q,
D, B, G, I, L beside a figure group), "figures" (dates, times, prices, phone numbers full of 8, 9,
6 and 0), "signs" (tax rates with % and @, & between figures), "marks" (labels ending in a colon, a
comma, a full stop).

usage: thermal_confusion_lines.py draw OUT [--per N] [--seed S] [--families A,B,...] [--till]
       thermal_confusion_lines.py score READINGS.tsv --lines OUT [--modes rnn,tesseract-line]

draw writes OUT/NAME.png, NAME.gt.txt and OUT/lines.tsv (line_compare.py's list: name, language,
kind, family); read them with `line_compare.py --lines OUT --modes rnn,tesseract-line --fold-case
--readings READINGS.tsv`. score counts, per reading mode, of each watched character of the truths
how many were read as themselves, and the commonest confusions. --till draws the lines in tills'
bitmap faces on the print head's dot raster (till_face.py, every face it has unless --families
names some), at 150 to 200 dpi.
"""
import argparse
import collections
import csv
import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import error_kinds  # noqa: E402
import make_lines  # noqa: E402
import receipt_lines as receipt  # noqa: E402
import till_face  # noqa: E402

KINDS = ("m", "capitals", "figures", "signs", "marks")
# The printers' faces the maker draws and the narrow proportional ones (the real thermal tills' faces
# are narrow, their M's middle strokes short, D squared like O, % a slash between small rings).
FAMILIES = ["DejaVu Sans Mono", "Liberation Mono", "Nimbus Mono PS", "IBM 3270", "OCR B", "Go Mono",
            "Inconsolata", "Liberation Sans Narrow", "Nimbus Sans Narrow", "TeX Gyre Heros Cn"]
WATCHED = "MNHOQDB0869%@&:,."


def words_with(rng, letters, count):
    pool = [w.upper() for w in receipt.words_of("eng", False) if any(c in w.upper() for c in letters)]
    return [rng.choice(pool) for _ in range(count)]


def figures(rng, n, digits="0123456789889960"):
    return "".join(rng.choice(digits) for _ in range(n))


def line_text(rng, kind):
    if kind == "m":
        w = words_with(rng, "M", 2) + words_with(rng, "NH", 1)
        rng.shuffle(w)
        return " ".join(w) + rng.choice(["", " RM %s.%s" % (figures(rng, 2), figures(rng, 2))])
    if kind == "capitals":
        w = words_with(rng, "OQDBGIL", 2)
        code = rng.choice(["%s" % figures(rng, rng.randint(4, 8)), "(%s-%s)" % (figures(rng, 6), rng.choice("DMKVWX")),
                           "QTY %d" % rng.randint(1, 9), "SDN BHD"])
        parts = w + [code]
        rng.shuffle(parts)
        return " ".join(parts)
    if kind == "figures":
        return rng.choice([
            "%02d/%02d/20%s %02d:%02d:%02d" % (rng.randint(1, 28), rng.randint(1, 12), figures(rng, 2),
                                                rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59)),
            "TOTAL RM %s.%s" % (figures(rng, rng.randint(1, 3)), figures(rng, 2)),
            "TEL %s-%s %s" % (figures(rng, 2), figures(rng, 4), figures(rng, 4)),
            "%s %s.%s" % (figures(rng, 12), figures(rng, 2), figures(rng, 2))])
    if kind == "signs":
        return rng.choice([
            "GST @%d%% %s.%s" % (rng.choice([6, 6, 10, 8]), figures(rng, 2), figures(rng, 2)),
            "SR @ %d%% %s.%s" % (rng.choice([6, 0, 10]), figures(rng, 1), figures(rng, 2)),
            "TAX (%d%%): %s.%s" % (rng.choice([6, 10, 0]), figures(rng, 1), figures(rng, 2)),
            "NO. %d&%d, %s" % (rng.randint(1, 9), rng.randint(1, 9), words_with(rng, "AEIOU", 1)[0])])
    w = words_with(rng, "AEIOU", 3)
    return rng.choice(["%s: %s" % (w[0], figures(rng, 6)), "%s, %s." % (w[0], w[1]),
                       "NO. %d, %s %s," % (rng.randint(1, 99), w[0], w[1]), "%s NO: %s" % (w[2], figures(rng, 5))])


def cmd_draw(args):
    # The word lists' sentences the maker caches, kept out of the working folder.
    with tempfile.TemporaryDirectory(prefix="thermal-confusions-") as cache:
        make_lines.CACHE = cache
        draw(args)


def draw(args):
    os.makedirs(args.out, exist_ok=True)
    families = args.families.split(",") if args.families else \
        (list(till_face.TUNE_FACES + till_face.CHECK_FACES) if args.till else FAMILIES)
    rows = []
    for fi, family in enumerate(families):
        for ki, kind in enumerate(KINDS):
            for n in range(args.per):
                rng = random.Random("%d-%d-%d-%d" % (args.seed, fi, ki, n))
                for _ in range(20):
                    text = line_text(rng, kind)
                    if args.till:
                        dpi = rng.randint(150, 200)
                        picture = till_face.line_picture(text, family, rng, dpi)
                        line = dict(picture=picture, text=text, dpi=dpi) if picture is not None else None
                        if line is not None:
                            break
                        continue
                    line = make_lines.make_receipt_scan_line("thermal-confusions", 0, rng, False, "thermal", False,
                                                             dpi_band=(120, 200), text=text, family=family)
                    if line is not None:
                        break
                else:
                    continue
                name = "%s-%s-%02d" % (family.replace(" ", "_"), kind, n)
                line["picture"].save(os.path.join(args.out, name + ".png"))
                with open(os.path.join(args.out, name + ".gt.txt"), "w", encoding="utf-8") as f:
                    f.write(line["text"] + "\n")
                rows.append((name, "eng", kind, family, "%d" % line["dpi"]))
    with open(os.path.join(args.out, "lines.tsv"), "w", encoding="utf-8") as f:
        f.write("name\tlanguage\tkind\tfamily\tdpi\n")
        for r in rows:
            f.write("\t".join(r) + "\n")
    print("%d lines in %s" % (len(rows), args.out))


def aligned(truth, read):
    """For each character of truth, the characters of read it aligns with ("" where deleted)."""
    out = list(truth)
    for t, _, tc, rc in error_kinds.align(read, truth):
        if tc:
            out[t] = rc
    return out


def cmd_score(args):
    kinds = {}
    with open(os.path.join(args.lines, "lines.tsv"), encoding="utf-8") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            kinds[row["name"]] = (row["kind"], row["family"])
    seen = collections.defaultdict(collections.Counter)      # (mode, character) -> read as
    by_family = collections.defaultdict(lambda: [0, 0])       # (mode, family) -> [watched right, watched]
    with open(args.readings, encoding="utf-8") as f:
        for r in csv.reader(f, delimiter="\t"):
            if len(r) < 6 or r[0] not in kinds or r[1] not in args.modes.split(","):
                continue
            name, mode, text = r[0], r[1], " ".join(r[5:]) if len(r) > 6 else r[5]
            with open(os.path.join(args.lines, name + ".gt.txt"), encoding="utf-8") as g:
                truth = " ".join(g.read().split()).upper()
            read = " ".join(text.split()).upper()
            for c, got in zip(truth, aligned(truth, read)):
                if c in WATCHED:
                    seen[mode, c][got] += 1
                    by_family[mode, kinds[name][1]][1] += 1
                    by_family[mode, kinds[name][1]][0] += got == c
    modes = args.modes.split(",")
    print("| character | " + " | ".join("%s: read right, commonest misreadings" % m for m in modes) + " |")
    print("|---|" + "---|" * len(modes))
    for c in WATCHED:
        cells = []
        for m in modes:
            counts = seen[m, c]
            total = sum(counts.values())
            wrong = ", ".join(["%s %d" % (g or "lost", k) for g, k in counts.most_common() if g != c][:3])
            cells.append("%d of %d%s" % (counts[c], total, " (" + wrong + ")" if wrong else ""))
        print("| %s | %s |" % (c, " | ".join(cells)))
    print("\n| family | " + " | ".join("%s: watched characters right" % m for m in modes) + " |")
    print("|---|" + "---|" * len(modes))
    for family in sorted({f for _, f in kinds.values()}):
        print("| %s | %s |" % (family, " | ".join("%d of %d" % tuple(by_family[m, family]) for m in modes)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    d = sub.add_parser("draw")
    d.add_argument("out")
    d.add_argument("--per", type=int, default=6, help="lines of each kind and family")
    d.add_argument("--seed", type=int, default=1)
    d.add_argument("--families")
    d.add_argument("--till", action="store_true", help="tills' bitmap faces on the head's dot raster")
    d.set_defaults(run=cmd_draw)
    s = sub.add_parser("score")
    s.add_argument("readings")
    s.add_argument("--lines", required=True)
    s.add_argument("--modes", default="rnn,tesseract-line")
    s.set_defaults(run=cmd_score)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
