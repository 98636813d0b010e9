#!/usr/bin/python3
"""Receipts read as pages by qune-ocr and by Tesseract (--psm 3) in one run, one thread each: the
page's order-free word F1 (words as a multiset, case folded) of both engines and their processor
seconds, by receipt look; beside it whether the printed lines came out whole and in reading order
(reading_order.py): the word F1 of the words matched in order, the share of the joints between a
line's pieces (an item and its price) kept in one line, and the share of the prices (words
ending in a decimal point and two digits) found.

usage: receipts_f1.py run --qune QUNE_OCR [--resources DIR] [--out DIR] [--procs N]
                          [--scanned DIR] [--corpus DIR ...] [--option=OPTION ...] [--tesseract-from DIR]
       receipts_f1.py table [--rescore] DIR
       receipts_f1.py looks [--scanned DIR]

--scanned is the folder of scanned receipts (NNN.jpg with NNN.csv: eight corner coordinates, then
the line's text; boxes standing level are one printed line), ../shared/data/receipts-scanned by
default; --corpus a folder drawn by receipt_pages.py (pages.tsv: picture, truth, part, look; a
truth line's pieces apart by tabs), whose tune and check parts are reported apart. run keeps
every reading and truth in DIR (a temporary folder by default) and prints the table;
--tesseract-from takes Tesseract's readings of an earlier run's DIR instead of reading again
(the same pictures: the peer's seconds then come from that run). table prints a kept run's table
again (--rescore measures its kept readings again first); looks lists the scanned receipts'
looks and the measures they come from.

Looks of a scanned receipt, measured on its picture within its line boxes (a receipt may have
several): "dot-matrix", letters made of dots (more than 1.8 pieces of ink a character, specks not
counted); "thermal", every other print; "faded", the ink pale
against the paper; "loose cut", a strip on a larger scanned sheet (its lines cover a small share of
the picture's width); "low resolution", line boxes under 22 pixels high.
"""
import argparse
import concurrent.futures
import csv
import glob
import os
import re
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ocr_compare  # noqa: E402
import reading_order  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ENV = dict(os.environ, OMP_THREAD_LIMIT="1")

# Look rules (see the module's text). Heights are the line boxes' median, in pixels.
LOW_RESOLUTION_HEIGHT = 22
FADED_CONTRAST = 130     # the paper's grey (its 90th percentile) less the darkest ink's (its 2nd)
LOOSE_CUT_WIDTH = 0.5    # the lines' span over the picture's width
DOT_MATRIX_PIECES = 1.8  # pieces of ink a character, not counting specks
SPECK_DIVISOR = 12.0     # a speck is smaller than a square of the line's height over this


def scanned_folder():
    folder = HERE
    while True:
        candidate = os.path.join(folder, "shared", "data", "receipts-scanned")
        if os.path.isdir(candidate) or os.path.dirname(folder) == folder:
            return candidate
        folder = os.path.dirname(folder)


def read_csv_lines(path):
    """(box, text) of every line: the box as (left, top, right, bottom) of its four corners."""
    lines = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for row in f:
            fields = row.rstrip("\r\n").split(",")
            if len(fields) < 9:
                continue
            try:
                xy = [int(v) for v in fields[:8]]
            except ValueError:
                continue
            xs, ys = xy[0::2], xy[1::2]
            lines.append(((min(xs), min(ys), max(xs), max(ys)), ",".join(fields[8:])))
    return lines


def otsu(values):
    hist = np.bincount(values, minlength=256).astype(np.float64)
    total = hist.sum()
    if total == 0:
        return 128
    levels = np.arange(256)
    w0 = np.cumsum(hist)
    m0 = np.cumsum(hist * levels)
    w1 = total - w0
    with np.errstate(divide="ignore", invalid="ignore"):
        between = (m0[-1] * w0 / total - m0) ** 2 / (w0 * w1)
    between[~np.isfinite(between)] = 0
    return int(np.argmax(between))


def pieces(ink, least):
    """Connected pieces (8-connected) of the ink of at least `least` pixels, by runs of each row."""
    parent, size = [], []

    def find(a):
        while parent[a] != a:
            parent[a] = parent[parent[a]]
            a = parent[a]
        return a

    previous = []
    for row in ink:
        d = np.diff(np.concatenate(([0], row.astype(np.int8), [0])))
        current = []
        for a, b in zip(np.flatnonzero(d == 1).tolist(), np.flatnonzero(d == -1).tolist()):
            label = len(parent)
            parent.append(label)
            size.append(b - a)
            for pa, pb, pl in previous:
                if pa <= b and pb >= a:
                    ra, rb = find(label), find(pl)
                    if ra != rb:
                        parent[ra] = rb
                        size[rb] += size[ra]
            current.append((a, b, label))
        previous = current
    return sum(1 for i in range(len(parent)) if parent[i] == i and size[i] >= least)


def measure_looks(picture, lines):
    """The measures of a scanned receipt and its looks."""
    grey = np.asarray(Image.open(picture).convert("L"))
    h, w = grey.shape
    heights, contrasts = [], []
    ink_pieces = characters = 0
    left, right = w, 0
    for (x0, y0, x1, y1), text in lines:
        x0, y0, x1, y1 = max(0, x0), max(0, y0), min(w, x1), min(h, y1)
        if x1 - x0 < 4 or y1 - y0 < 4 or not text.strip():
            continue
        left, right = min(left, x0), max(right, x1)
        box = grey[y0:y1, x0:x1]
        heights.append(y1 - y0)
        paper = float(np.percentile(box, 90))
        contrasts.append(paper - float(np.percentile(box, 2)))
        ink_pieces += pieces(box < otsu(box.ravel()), max(2.0, ((y1 - y0) / SPECK_DIVISOR) ** 2))
        characters += len(text.replace(" ", ""))
    m = {"height": float(np.median(heights)) if heights else 0.0,
         "contrast": float(np.median(contrasts)) if contrasts else 0.0,
         "pieces": ink_pieces / float(characters) if characters else 0.0,
         "span": (right - left) / float(w) if right > left else 0.0}
    looks = ["dot-matrix" if m["pieces"] > DOT_MATRIX_PIECES else "thermal"]
    if m["contrast"] < FADED_CONTRAST:
        looks.append("faded")
    if m["span"] < LOOSE_CUT_WIDTH:
        looks.append("loose cut")
    if m["height"] < LOW_RESOLUTION_HEIGHT:
        looks.append("low resolution")
    return m, looks


def scanned_items(folder):
    """(key, picture, truth text, group keys) of the scanned receipts."""
    items = []
    for picture in sorted(glob.glob(os.path.join(folder, "*.jpg"))):
        stem = os.path.splitext(os.path.basename(picture))[0]
        csv_path = os.path.join(folder, stem + ".csv")
        if not os.path.exists(csv_path):
            continue
        lines = read_csv_lines(csv_path)
        _, looks = measure_looks(picture, lines)
        keys = ["scanned/all"] + ["scanned/look:" + k for k in looks]
        printed = reading_order.printed_lines([box + (text,) for box, text in lines])
        items.append(("scanned-" + stem, picture, "\n".join("\t".join(p) for p in printed), keys))
    return items


def corpus_items(folder):
    """(key, picture, truth text, group keys) of a folder drawn by receipt_pages.py."""
    items = []
    name = os.path.basename(os.path.normpath(folder))
    with open(os.path.join(folder, "pages.tsv"), encoding="utf-8") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            with open(os.path.join(folder, row["truth"]), encoding="utf-8") as t:
                truth = t.read()
            part = row["part"]
            keys = ["%s-%s/all" % (name, part)] + ["%s-%s/look:%s" % (name, part, k)
                                                   for k in row["look"].split(",") if k]
            stem = os.path.splitext(row["picture"])[0]
            items.append(("%s-%s" % (name, stem), os.path.join(folder, row["picture"]), truth, keys))
    return items


def folded_words(text):
    return ocr_compare.normalise(text).casefold()


def score(text, truth):
    return ocr_compare.matched_words(folded_words(truth), folded_words(text))


PRICE = re.compile(r"\d[.,]\d\d$")


def line_scores(text, truth):
    """The measures of printed lines kept whole and in reading order, of one reading: words matched
    in order, joints judged and kept, prices in the truth and found (order-free)."""
    truth_words, read_words = folded_words(truth).split(), folded_words(text).split()
    judged, kept = reading_order.joints([line.split("\t") for line in truth.split("\n")], text.split("\n"))
    prices = [w for w in truth_words if PRICE.search(w)]
    counts = ocr_compare.word_counts(" ".join(read_words))
    found = 0
    for w in prices:
        if counts.get(w, 0) > 0:
            counts[w] -= 1
            found += 1
    return {"in_order": reading_order.order_matched(truth_words, read_words), "joints": judged, "kept": kept,
            "prices": len(prices), "prices_found": found}


def read_both(args, items, out):
    qune = os.path.abspath(args.qune)
    resources = args.resources
    if not resources:
        guess = os.path.join(os.path.dirname(qune), "..", "..", "resources", "kit")
        resources = os.path.abspath(guess) if os.path.isdir(guess) else None
    ours_command = [qune] + (["--resources", resources] if resources else []) + list(args.option) + ["--lang", "eng"]
    earlier = load(args.tesseract_from) if args.tesseract_from else {}

    def one(item):
        key, picture, truth, keys = item
        row = {"page": key, "keys": "|".join(keys)}
        jobs = [("ours", ours_command + [picture])]
        if key in earlier:
            with open(os.path.join(args.tesseract_from, key + ".tesseract.txt"), encoding="utf-8") as f:
                text = f.read()
            with open(os.path.join(out, key + ".tesseract.txt"), "w", encoding="utf-8") as f:
                f.write(text)
            row.update({"tesseract_" + k: earlier[key]["tesseract_" + k]
                        for k in ("status", "seconds", "matched", "read_words")})
        else:
            jobs.append(("tesseract", ["tesseract", picture, "stdout", "--psm", "3", "-l", "eng"]))
        for who, command in jobs:
            result, seconds = ocr_compare.run(command, env=ENV, timeout=900)
            text = result.stdout.decode("utf-8", "replace")
            with open(os.path.join(out, "%s.%s.txt" % (key, who)), "w", encoding="utf-8") as f:
                f.write(text)
            if who == "ours":
                with open(os.path.join(out, key + ".ours.log"), "wb") as f:
                    f.write(result.stderr)
            matched, truth_words, read_words = score(text, truth)
            row.update({who + "_status": result.returncode, who + "_seconds": "%.3f" % seconds,
                        who + "_matched": matched, who + "_read_words": read_words, "truth_words": truth_words})
        with open(os.path.join(out, key + ".truth.txt"), "w", encoding="utf-8") as f:
            f.write(truth)
        add_line_scores(row, out)
        return row

    rows = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.procs)) as pool:
        for row in pool.map(one, items):
            rows.append(row)
            if int(row["ours_status"]) != 0:
                print("%s: qune-ocr status %s" % (row["page"], row["ours_status"]), file=sys.stderr)
    write_rows(out, rows)


LINE_FIELDS = ("in_order", "joints", "kept", "prices_found")


def add_line_scores(row, out):
    """The printed-line measures of a row's two readings, from the readings and truth kept in out."""
    key = row["page"]
    with open(os.path.join(out, key + ".truth.txt"), encoding="utf-8") as f:
        truth = f.read()
    for who in ("ours", "tesseract"):
        with open(os.path.join(out, "%s.%s.txt" % (key, who)), encoding="utf-8") as f:
            scores = line_scores(f.read(), truth)
        row.update({"%s_%s" % (who, k): scores[k] for k in LINE_FIELDS})
        row["prices"] = scores["prices"]


def write_rows(out, rows):
    fields = ["page", "ours_status", "ours_seconds", "ours_matched", "ours_read_words", "tesseract_status",
              "tesseract_seconds", "tesseract_matched", "tesseract_read_words", "truth_words", "prices"]
    fields += ["%s_%s" % (who, k) for who in ("ours", "tesseract") for k in LINE_FIELDS] + ["keys"]
    with open(os.path.join(out, "receipts.tsv"), "w", encoding="utf-8", newline="") as f:
        w = csv.DictWriter(f, fields, delimiter="\t", lineterminator="\n")
        w.writeheader()
        w.writerows(rows)


def load(folder):
    with open(os.path.join(folder, "receipts.tsv"), encoding="utf-8") as f:
        return {r["page"]: r for r in csv.DictReader(f, delimiter="\t")}


def share(part, whole, of=False):
    if not whole:
        return "-"
    return "%.1f %%" % (100.0 * part / whole) + (" of %d" % whole if of else "")


def print_table(folder):
    rows = load(folder)
    groups = {}
    summed = ["truth_words", "prices"] + ["%s_%s" % (who, k) for who in ("ours", "tesseract")
                                          for k in ("matched", "read_words", "seconds") + LINE_FIELDS]
    for r in rows.values():
        for g in r["keys"].split("|"):
            s = groups.setdefault(g, dict.fromkeys(summed + ["n"], 0))
            s["n"] += 1
            for k in summed:
                s[k] += float(r[k])
    print("| group | receipts | words | word F1 ours | word F1 Tesseract | in-order F1 ours | in-order F1 Tesseract "
          "| joints kept ours | joints kept Tesseract | prices | prices found ours | prices found Tesseract "
          "| s/receipt ours | s/receipt Tesseract | time ratio |")
    print("|---" * 15 + "|")
    for g in sorted(groups, key=lambda k: (k.split("/")[0], not k.endswith("/all"), k)):
        s = groups[g]

        def f1(who, matched):
            return 100 * ocr_compare.word_f1(s["%s_%s" % (who, matched)], s["truth_words"], s[who + "_read_words"])

        ours, theirs = f1("ours", "matched"), f1("tesseract", "matched")
        print("| %s%s | %d | %d | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %s | %s | %d | %s | %s "
              "| %.2f | %.2f | %.2f |" % (
                  g, " **" if ours < theirs else "", s["n"], s["truth_words"], ours, theirs,
                  f1("ours", "in_order"), f1("tesseract", "in_order"),
                  share(s["ours_kept"], s["ours_joints"], True),
                  share(s["tesseract_kept"], s["tesseract_joints"], True),
                  s["prices"], share(s["ours_prices_found"], s["prices"]),
                  share(s["tesseract_prices_found"], s["prices"]), s["ours_seconds"] / s["n"],
                  s["tesseract_seconds"] / s["n"],
                  s["ours_seconds"] / s["tesseract_seconds"] if s["tesseract_seconds"] else 0.0))
    failed = sorted(k for k, r in rows.items() if int(r["ours_status"]) != 0)
    if failed:
        print("qune-ocr failed on: " + ", ".join(failed))


def cmd_run(args):
    items = []
    if not args.no_scanned:
        items += scanned_items(args.scanned or scanned_folder())
    for folder in args.corpus:
        items += corpus_items(folder)
    if not items:
        sys.exit("no receipts")
    out = args.out or tempfile.mkdtemp(prefix="receipts-f1-")
    os.makedirs(out, exist_ok=True)
    read_both(args, items, out)
    print("readings in " + out)
    print_table(out)


def cmd_looks(args):
    folder = args.scanned or scanned_folder()
    print("receipt\theight\tcontrast\tpieces\tspan\tlooks")
    for picture in sorted(glob.glob(os.path.join(folder, "*.jpg"))):
        stem = os.path.splitext(os.path.basename(picture))[0]
        m, looks = measure_looks(picture, read_csv_lines(os.path.join(folder, stem + ".csv")))
        print("%s\t%.0f\t%.0f\t%.2f\t%.2f\t%s" % (stem, m["height"], m["contrast"], m["pieces"], m["span"],
                                                 ",".join(looks)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="verb", required=True)
    r = sub.add_parser("run")
    r.add_argument("--qune", required=True)
    r.add_argument("--resources")
    r.add_argument("--out")
    r.add_argument("--procs", type=int, default=4)
    r.add_argument("--scanned")
    r.add_argument("--no-scanned", action="store_true")
    r.add_argument("--corpus", action="append", default=[])
    r.add_argument("--option", action="append", default=[])
    r.add_argument("--tesseract-from")
    t = sub.add_parser("table")
    t.add_argument("dir")
    t.add_argument("--rescore", action="store_true")
    lk = sub.add_parser("looks")
    lk.add_argument("--scanned")
    a = parser.parse_args()
    if a.verb == "run":
        cmd_run(a)
    elif a.verb == "table":
        if a.rescore:
            rows = list(load(a.dir).values())
            for row in rows:
                add_line_scores(row, a.dir)
            write_rows(a.dir, rows)
        print_table(a.dir)
    else:
        cmd_looks(a)


if __name__ == "__main__":
    main()
