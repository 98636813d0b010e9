#!/usr/bin/python3
"""Where a receipt read as a page loses its text beyond the line model: each printed line of the
scanned receipts (boxes standing level) is looked for in the page's reading and read again alone,
cut by its boxes (3 pixels around, `--layout line`), and its characters' errors are split
between what the page road did and what the line reading does:

- alone: the line read by its box (the line model's own share of the loss);
- page, at its place: the words the page read within the line's box (hOCR word boxes), matched
  within them (a neighbour's word reaching in is no error): above "box", the page road's picture
  of the line (its scale, preparation, neighbours' ink); nothing read there is a line dropped;
- page, whole: the line matched within one line of the reading (the text's lines): above "at its
  place", the line split across zones or merged with another printed line's pieces in between;
- order: of two printed lines one after the other, each held whole by one reading line, whether
  the reading has them in that order.

usage: receipt_losses.py run --qune QUNE_OCR [--scanned DIR] [--out DIR] [--procs N]
       receipt_losses.py table [--rescore] DIR
       receipt_losses.py kinds [--scanned DIR] [--who ours|tesseract] [--list] DIR

The pages (qune-ocr's text and hOCR, Tesseract's `--psm 3` hOCR), the line cuts, their readings
(qune-ocr `--layout line`, Tesseract `--psm 7`) and lines.tsv (one row a printed line with its
measures) go to --out (a temporary folder by default); --rescore measures a kept run again. The
table gives, by look (receipts_f1.py's looks), each measure's character error rate, ours and
Tesseract's, and of the lines read alone within a quarter of their characters how many the page
dropped, misread at their place, split or merged, or held whole; "in order" is the share of
neighbouring printed lines, each held whole, that the reading has in their order. kinds counts a
kept run's split or merged lines by kind, told from the line's pieces (the receipt's boxes within
its box, --scanned as the run's) and its text: three pieces or more, or figures in two words or
more, a table's row or heading; two colons, fields two to a row; one colon, a label and its value
after it; else a label and its amount (--list names each line).
"""
import argparse
import collections
import concurrent.futures
import csv
import os
import re
import sys
import tempfile
import xml.etree.ElementTree

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ocr_compare  # noqa: E402
import reading_order  # noqa: E402
import receipts_f1  # noqa: E402

MARGIN = 3
ENV = dict(os.environ, OMP_THREAD_LIMIT="1")


def printed_line_boxes(lines):
    """[(box, text)] of a receipt's printed lines: its boxes grouped as reading_order groups them,
    each line's box the union of its boxes', its text their texts left to right."""
    out = []
    for bs in reading_order.printed_line_groups([box + (text,) for box, text in lines]):
        union = (min(b[0] for b in bs), min(b[1] for b in bs), max(b[2] for b in bs), max(b[3] for b in bs))
        out.append((union, " ".join(b[4] for b in bs)))
    return out


def fold(text):
    return reading_order.fold(text)


def errors_within(line, text):
    """The fewest edits making the line a substring of text (both folded), capped at its length."""
    distance, _ = reading_order.substring_distance(line, text)
    return min(distance, len(line))


def whole_and_anywhere(line, reading_lines):
    """(errors within the best single reading line, its index; errors anywhere in the reading)."""
    best, where = len(line), None
    for i, r in enumerate(reading_lines):
        e = errors_within(line, r)
        if e < best:
            best, where = e, i
    return best, where, errors_within(line, " ".join(reading_lines))


LINE_CLASSES = ("ocr_line", "ocr_textfloat", "ocr_header", "ocr_caption")


def hocr_lines(text):
    """[[(word, (left, top, right, bottom))]] of an hOCR page's lines, in its order."""
    root = xml.etree.ElementTree.fromstring(text)
    lines = []
    for element in root.iter():
        if element.get("class") in LINE_CLASSES:
            words = []
            for w in element.iter():
                if w.get("class") == "ocrx_word":
                    box = re.search(r"bbox (\d+) (\d+) (\d+) (\d+)", w.get("title", ""))
                    word = "".join(w.itertext()).strip()
                    if box and word:
                        words.append((word, tuple(int(v) for v in box.groups())))
            if words:
                lines.append(words)
    return lines


def at_place(box, lines):
    """The words read whose middles lie within a printed line's box (its height taken to the
    middles of its neighbours' at most by PLACE_SLACK), in the reading's order."""
    slack = PLACE_SLACK * (box[3] - box[1])
    out = []
    for words in lines:
        for word, b in words:
            x, y = (b[0] + b[2]) / 2.0, (b[1] + b[3]) / 2.0
            if box[0] - slack <= x <= box[2] + slack and box[1] - slack <= y <= box[3] + slack:
                out.append(word)
    return " ".join(out)


PLACE_SLACK = 0.0


def score_rows(out, rows):
    """Each printed line's measures from its readings alone and the pages' hOCR kept in out;
    writes out/lines.tsv."""
    pages = {}
    for row in rows:
        line = fold(row["text"])
        row["chars"] = len(line)
        box = tuple(int(v) for v in row["box"].split(","))
        for who in ("ours", "tesseract"):
            if (row["receipt"], who) not in pages:
                with open(os.path.join(out, "%s.%s.hocr" % (row["receipt"], who)), "rb") as f:
                    pages[row["receipt"], who] = hocr_lines(f.read())
            hocr = pages[row["receipt"], who]
            page_lines = [fold(" ".join(w for w, _ in words)) for words in hocr]
            text_path = os.path.join(out, "%s.%s.txt" % (row["receipt"], who))
            if os.path.exists(text_path):  # the text's lines, where they are not the hOCR's (a table's rows)
                with open(text_path, encoding="utf-8") as f:
                    page_lines = [fold(r) for r in f.read().split("\n") if r.strip()]
            place = fold(at_place(box, hocr))
            row[who + "_box"] = min(len(line), ocr_compare.edit_distance(line, fold(row[who + "_box_text"])))
            # Within what was read there: a neighbour's word reaching into the box is no error.
            row[who + "_place"] = errors_within(line, place)
            row[who + "_read"] = int(bool(place))
            whole, where, anywhere = whole_and_anywhere(line, page_lines)
            row[who + "_whole"], row[who + "_where"], row[who + "_anywhere"] = whole, where, anywhere
            row[who + "_place_text"] = place
    fields = ["line", "receipt", "n", "box", "chars"] + ["%s_%s" % (who, k) for who in ("ours", "tesseract")
                                                         for k in ("box", "place", "read", "anywhere", "whole",
                                                                   "where")]
    fields += ["keys", "text", "ours_box_text", "ours_place_text", "tesseract_box_text", "tesseract_place_text"]
    with open(os.path.join(out, "lines.tsv"), "w", encoding="utf-8", newline="") as f:
        wr = csv.DictWriter(f, fields, delimiter="\t", lineterminator="\n", extrasaction="ignore")
        wr.writeheader()
        wr.writerows(rows)


def cmd_run(args):
    out = args.out or tempfile.mkdtemp(prefix="receipt-losses-")
    os.makedirs(out, exist_ok=True)
    qune = os.path.abspath(args.qune)
    scanned = args.scanned or receipts_f1.scanned_folder()
    jobs, rows, pages = [], [], []
    for key, picture, _, keys in receipts_f1.scanned_items(scanned):
        stem = key[len("scanned-"):]
        pages.append((key, picture))
        lines = receipts_f1.read_csv_lines(os.path.join(scanned, stem + ".csv"))
        grey = numpy.asarray(Image.open(picture).convert("L"))
        h, w = grey.shape
        for n, (box, text) in enumerate(printed_line_boxes(lines)):
            cut = (max(0, box[0] - MARGIN), max(0, box[1] - MARGIN), min(w, box[2] + 1 + MARGIN),
                   min(h, box[3] + 1 + MARGIN))
            if cut[2] - cut[0] < 2 or cut[3] - cut[1] < 2 or not fold(text):
                continue
            name = "%s-%03d" % (stem, n)
            path = os.path.join(out, name + ".png")
            Image.fromarray(grey[cut[1]:cut[3], cut[0]:cut[2]]).save(path)
            rows.append({"line": name, "receipt": key, "n": n, "text": text, "keys": "|".join(keys),
                         "box": box})
            jobs.append((name, path))

    def read_line(job):
        name, path = job
        ours = ocr_compare.run([qune, "--lang", "eng", "--layout", "line"] + args.option + [path], env=ENV)[0]
        tess = ocr_compare.run(["tesseract", path, "stdout", "--psm", "7", "-l", "eng"], env=ENV)[0]
        return name, ours.stdout.decode("utf-8", "replace"), tess.stdout.decode("utf-8", "replace")

    def read_page(page):
        key, picture = page
        ours = ocr_compare.run([qune, "--lang", "eng", "--format", "hocr"] + args.option + [picture], env=ENV)[0]
        text = ocr_compare.run([qune, "--lang", "eng"] + args.option + [picture], env=ENV)[0]
        tess = ocr_compare.run(["tesseract", picture, "stdout", "--psm", "3", "-l", "eng", "hocr"], env=ENV)[0]
        with open(os.path.join(out, key + ".ours.txt"), "wb") as f:
            f.write(text.stdout)
        for who, result in (("ours", ours), ("tesseract", tess)):
            with open(os.path.join(out, "%s.%s.hocr" % (key, who)), "wb") as f:
                f.write(result.stdout)
        return key, hocr_lines(ours.stdout), hocr_lines(tess.stdout)

    readings, read_pages = {}, {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.procs)) as pool:
        for key, ours, tess in pool.map(read_page, pages):
            read_pages[key, "ours"], read_pages[key, "tesseract"] = ours, tess
        for name, ours, tess in pool.map(read_line, jobs):
            readings[name] = (ours, tess)
    for row in rows:
        row["box"] = ",".join(str(v) for v in row["box"])
        row["ours_box_text"], row["tesseract_box_text"] = (" ".join(t.split()) for t in readings[row["line"]])
    score_rows(out, rows)
    print_table(out)


HELD = 0.25  # a line is held by a reading line when its errors there are within this share of it


def print_table(out):
    with open(os.path.join(out, "lines.tsv"), encoding="utf-8") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    groups = collections.defaultdict(list)
    for r in rows:
        for k in r["keys"].split("|"):
            groups[k].append(r)
    print("Of the printed lines read alone within a quarter of their characters (\"held alone\"), "
          "those the page: read nothing at (dropped), read at their place worse than that (misread), "
          "read there but not within one of its lines (split or merged), held whole.\n")
    print("| group | lines | chars | who | CER alone | CER at its place | CER in one page line | held alone | "
          "dropped | misread | split or merged | held whole | in order |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for key in sorted(groups, key=lambda k: (k != "scanned/all", k)):
        rs = groups[key]
        chars = sum(int(r["chars"]) for r in rs)
        for who in ("ours", "tesseract"):
            def rate(field):
                return "%.1f %%" % (100.0 * sum(int(r["%s_%s" % (who, field)]) for r in rs) / max(1, chars))

            def held(r, field):
                return int(r["%s_%s" % (who, field)]) <= HELD * int(r["chars"])
            alone = [r for r in rs if held(r, "box")]
            dropped = [r for r in alone if not int(r[who + "_read"])]
            misread = [r for r in alone if int(r[who + "_read"]) and not held(r, "place")]
            split = [r for r in alone if int(r[who + "_read"]) and held(r, "place") and not held(r, "whole")]
            whole = [r for r in alone if held(r, "whole")]
            pairs = in_order = 0
            by_receipt = collections.defaultdict(list)
            for r in rs:
                by_receipt[r["receipt"]].append(r)
            for lines in by_receipt.values():
                lines.sort(key=lambda r: int(r["n"]))
                for a, b in zip(lines, lines[1:]):
                    if held(a, "whole") and held(b, "whole") and a[who + "_where"] != b[who + "_where"]:
                        pairs += 1
                        in_order += int(a[who + "_where"]) < int(b[who + "_where"])
            print("| %s | %d | %d | %s | %s | %s | %s | %d | %d | %d | %d | %d | %s |" % (
                key, len(rs), chars, who, rate("box"), rate("place"), rate("whole"), len(alone), len(dropped),
                len(misread), len(split), len(whole), "%.1f %% of %d" % (100.0 * in_order / max(1, pairs), pairs)))


KINDS = ("a table's row or heading", "fields two to a row", "a label and its value after a colon",
         "a label and its amount")


def line_kind(pieces, text):
    """The kind of a printed line of `pieces` boxes and `text` (KINDS)."""
    figures = sum(1 for w in text.split() if re.search(r"[0-9]", w))
    if pieces >= 3 or figures >= 2:
        return KINDS[0]
    colons = text.count(":")
    return KINDS[1] if colons >= 2 else KINDS[2] if colons == 1 else KINDS[3]


def print_kinds(out, scanned, who, listing):
    with open(os.path.join(out, "lines.tsv"), encoding="utf-8") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    boxes, kinds = {}, collections.defaultdict(list)
    for r in rows:
        chars = int(r["chars"])

        def held(field):
            return int(r["%s_%s" % (who, field)]) <= HELD * chars
        if not (held("box") and int(r[who + "_read"]) and held("place") and not held("whole")):
            continue
        stem = r["receipt"][len("scanned-"):]
        if stem not in boxes:
            boxes[stem] = receipts_f1.read_csv_lines(os.path.join(scanned, stem + ".csv"))
        l, t, rt, b = (int(v) for v in r["box"].split(","))
        pieces = sum(1 for bx, _ in boxes[stem] if bx[0] >= l and bx[2] <= rt and bx[1] >= t and bx[3] <= b)
        kinds[line_kind(pieces, r["text"])].append(r)
    print("| kind | split or merged (%s) |" % who)
    print("|---|---|")
    for k in KINDS:
        print("| %s | %d |" % (k, len(kinds[k])))
    print("| all | %d |" % sum(len(v) for v in kinds.values()))
    if listing:
        for k in KINDS:
            for r in kinds[k]:
                print("%s\t%s\t%s" % (k, r["line"], r["text"]))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="command", required=True)
    r = sub.add_parser("run")
    r.add_argument("--qune", required=True)
    r.add_argument("--scanned")
    r.add_argument("--out")
    r.add_argument("--procs", type=int, default=3)
    r.add_argument("--option", action="append", default=[])
    t = sub.add_parser("table")
    t.add_argument("dir")
    t.add_argument("--rescore", action="store_true")
    k = sub.add_parser("kinds")
    k.add_argument("dir")
    k.add_argument("--scanned")
    k.add_argument("--who", choices=("ours", "tesseract"), default="ours")
    k.add_argument("--list", action="store_true")
    a = p.parse_args()
    if a.command == "run":
        cmd_run(a)
    elif a.command == "kinds":
        print_kinds(a.dir, a.scanned or receipts_f1.scanned_folder(), a.who, a.list)
    else:
        if a.rescore:
            with open(os.path.join(a.dir, "lines.tsv"), encoding="utf-8") as f:
                score_rows(a.dir, list(csv.DictReader(f, delimiter="\t")))
        print_table(a.dir)


if __name__ == "__main__":
    main()
