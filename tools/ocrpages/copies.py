#!/usr/bin/python3
"""Copies of the sweep's pages as other devices hand them over, and each page's copy scored beside
its original: the same page read worse as a copy is a fault of the engine's road, not of the page.

usage: copies.py bits ROOT OUT [--level 128]
       copies.py half ROOT OUT
       copies.py cmp ORIGINAL_RUN COPY_RUN [--top N]

bits writes every page whose look a black-and-white scan keeps readable as a 1-bit PNG (a fixed
level, as a scanner's or a fax's bilevel mode cuts it), its declared resolution kept. half writes
every page drawn at 150 to 400 dpi and declaring it at half its size in grey (pixels averaged in
2x2 blocks, as a scanner set to half the resolution gives them), declaring half the resolution.
Both lay OUT out as ROOT (each set's pages.tsv and truths), so `sweep.py run --pages OUT` reads
them; the same command writes the same files. cmp lists each page's errors in the copy's run
beside the original's run (runs of `sweep.py run`), the pages the copy reads worse first.
"""
import argparse
import csv
import os
import shutil
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sweep  # noqa: E402

# Looks a fixed level destroys, or that are not a scan's: light falling off across the page,
# photographs, dark or coloured paper, pages already halftoned or bilevel.
NOT_BILEVEL = {"uneven", "shadow", "photo", "photo-find-page", "faded", "oldpaper", "colour", "inverted",
               "inverted-heading", "dithered", "fax"}
# Looks whose resolution is what is being tested, and photographs.
NOT_HALVED = {"photo", "photo-find-page", "dpi100", "dpi600"}


def pages_of(root):
    for name in sorted(os.listdir(root)):
        listing = os.path.join(root, name, "pages.tsv")
        if os.path.isfile(listing):
            with open(listing, encoding="utf-8") as f:
                reader = csv.DictReader(f, delimiter="\t")
                yield name, reader.fieldnames, list(reader)


def write_set(out, name, fields, rows):
    with open(os.path.join(out, name, "pages.tsv"), "w", encoding="utf-8", newline="") as f:
        w = csv.DictWriter(f, fieldnames=fields, delimiter="\t", lineterminator="\n")
        w.writeheader()
        w.writerows(rows)


def copy_truth(root, out, name, picture, new_picture):
    src = os.path.join(root, name, os.path.splitext(picture)[0] + ".txt")
    shutil.copyfile(src, os.path.join(out, name, os.path.splitext(new_picture)[0] + ".txt"))


def declared_dpi(picture, row):
    dpi = picture.info.get("dpi")
    if dpi and dpi[0] > 1:
        return int(round(dpi[0]))
    return int(row["declared"])


def make(args, keep, convert, halve=False):
    total = 0
    for name, fields, rows in pages_of(args.root):
        kept = []
        os.makedirs(os.path.join(args.out, name), exist_ok=True)
        for row in rows:
            if not keep(row):
                continue
            picture = row["picture"]
            new_picture = os.path.splitext(picture)[0] + ".png"
            os.makedirs(os.path.dirname(os.path.join(args.out, name, new_picture)), exist_ok=True)
            with Image.open(os.path.join(args.root, name, picture)) as image:
                image.load()
                copy, dpi = convert(image, row)
            copy.save(os.path.join(args.out, name, new_picture), dpi=(dpi, dpi))
            copy_truth(args.root, args.out, name, picture, new_picture)
            row = dict(row, picture=new_picture)
            if halve:
                row["dpi"] = str(int(row["dpi"]) // 2)
                row["declared"] = str(dpi)
            kept.append(row)
            total += 1
        if kept:
            write_set(args.out, name, fields, kept)
        else:
            os.rmdir(os.path.join(args.out, name))
    print("%d pages" % total)


def bilevel(image, row, level=128):
    grey = image.convert("L")
    return grey.point(lambda v: 255 if v >= level else 0).convert("1", dither=Image.Dither.NONE), \
        declared_dpi(image, row)


def halved(image, row):
    grey = image.convert("L")
    return grey.reduce(2), max(1, declared_dpi(image, row) // 2)


def cmd_bits(args):
    def convert(image, row):
        return bilevel(image, row, args.level)
    make(args, lambda row: row["look"] not in NOT_BILEVEL, convert)


def cmd_half(args):
    def keep(row):
        return (row["look"] not in NOT_HALVED and row.get("dpi") and 150 <= int(row["dpi"]) <= 400
                and row["declared"] == row["dpi"])
    make(args, keep, halved, halve=True)


def cmd_cmp(args):
    original, copy = sweep.load(args.original), sweep.load(args.copy)
    rows = []
    for key in sorted(set(original) & set(copy)):
        chars = max(1, int(copy[key]["characters"]))
        a, b = int(original[key]["errors"]), int(copy[key]["errors"])
        rows.append((100.0 * (b - a) / chars, "%s/%s" % key, 100.0 * a / chars, 100.0 * b / chars))
    if not rows:
        sys.exit("no page in both runs")
    rows.sort(reverse=True)
    print("%d pages; mean CER original %.2f %%, copy %.2f %%; copy worse on %d, better on %d" % (
        len(rows), sum(r[2] for r in rows) / len(rows), sum(r[3] for r in rows) / len(rows),
        sum(r[0] > 0 for r in rows), sum(r[0] < 0 for r in rows)))
    for d, name, a, b in rows[:args.top]:
        if d <= 0:
            break
        print("  %-45s %6.2f %% -> %6.2f %%  (%+.2f)" % (name, a, b, d))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    bits = sub.add_parser("bits")
    bits.add_argument("root")
    bits.add_argument("out")
    bits.add_argument("--level", type=int, default=128)
    bits.set_defaults(func=cmd_bits)
    half = sub.add_parser("half")
    half.add_argument("root")
    half.add_argument("out")
    half.set_defaults(func=cmd_half)
    compare = sub.add_parser("cmp")
    compare.add_argument("original")
    compare.add_argument("copy")
    compare.add_argument("--top", type=int, default=25)
    compare.set_defaults(func=cmd_cmp)
    args = parser.parse_args()
    args.func(args)


if __name__ == "__main__":
    main()
