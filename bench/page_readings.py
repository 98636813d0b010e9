#!/usr/bin/python3
"""Readings of `qune-ocr` (its default reading, classic + re-reading) on the Pango page set and the
real sets, kept as files, so that a speed change can show it reads every page as before:

    page_readings.py QUNE_OCR OUT [--resources DIR] [--pages DIR] [--real-page DIR]
                     [--real-lines DIR] [--lines-every N] [--procs N] [--accuracy ROAD]
                     [--compare OTHER_OUT]

writes OUT/<picture>.txt for each page (the text qune-ocr printed, then its status), read along
the road --accuracy names (default: the default road); with --compare, lists the pictures whose
reading differs from OTHER_OUT's and exits 1 if any does.
"""
import argparse
import concurrent.futures
import csv
import os
import subprocess
import sys

LINE_BOOKS = {"Wecklein1894": "deu", "sophokle1v3soph": "deu"}


def items_of(args):
    out = []
    if args.pages:
        with open(os.path.join(args.pages, "pages.tsv"), encoding="utf-8") as f:
            for row in csv.DictReader(f, delimiter="\t"):
                out.append(("pango-" + row["picture"], os.path.join(args.pages, row["picture"]), row["language"]))
    if args.real_page:
        for name in sorted(os.listdir(args.real_page)):
            if name.lower().endswith((".tif", ".tiff", ".png")):
                out.append(("real-page-" + name, os.path.join(args.real_page, name), "eng"))
    if args.real_lines:
        data = os.path.join(args.real_lines, "data")
        for book in sorted(os.listdir(data)):
            pairs = os.path.join(data, book, "GT-pairs")
            if not os.path.isdir(pairs):
                continue
            names = sorted(n for n in os.listdir(pairs) if n.endswith(".png"))
            for n in names[::max(1, args.lines_every)]:
                out.append(("real-lines-%s-%s" % (book, n), os.path.join(pairs, n), LINE_BOOKS.get(book, "eng")))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("qune")
    parser.add_argument("out")
    parser.add_argument("--resources")
    parser.add_argument("--pages")
    parser.add_argument("--real-page")
    parser.add_argument("--real-lines")
    parser.add_argument("--lines-every", type=int, default=8)
    parser.add_argument("--procs", type=int, default=3)
    parser.add_argument("--threads", type=int, default=None, help="qune-ocr --threads")
    parser.add_argument("--accuracy", help="qune-ocr --accuracy (the road read along)")
    parser.add_argument("--compare")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    items = items_of(args)

    def read(item):
        key, picture, language = item
        command = [args.qune] + (["--resources", args.resources] if args.resources else []) + \
            (["--threads", str(args.threads)] if args.threads else []) + \
            (["--accuracy", args.accuracy] if args.accuracy else []) + ["--lang", language, picture]
        p = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=900)
        with open(os.path.join(args.out, key + ".txt"), "wb") as f:
            f.write(p.stdout + b"\n-- status %d\n" % p.returncode)
        return key

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(3, args.procs))) as pool:
        keys = list(pool.map(read, items))
    print("%d readings in %s" % (len(keys), args.out))
    if args.compare:
        differ = []
        for key in keys:
            with open(os.path.join(args.out, key + ".txt"), "rb") as a:
                ours = a.read()
            other = os.path.join(args.compare, key + ".txt")
            if not os.path.exists(other) or open(other, "rb").read() != ours:
                differ.append(key)
        for key in differ:
            print("differs:", key)
        print("%d of %d readings differ from %s" % (len(differ), len(keys), args.compare))
        sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
