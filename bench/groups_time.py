#!/usr/bin/python3
"""Seconds a page on every group of the sweep's page sets (the keys of its pages.tsv: fonts/all,
fonts/family:script, forms/kind:receipt...): `qune-ocr` (its default reading) against `tesseract
--psm 3` with the page's language, on the same pages in the same run, each command pinned to one
core (taskset; OMP_THREAD_LIMIT=1 for Tesseract), each command's own processor seconds, the
smallest of --repeat readings (slow_groups_time.py's timing). The sweep's multi-process seconds are
no fair timing: this is. Prints each page's seconds and, per group, the seconds a page of both and
the ratio ours / Tesseract.

usage: groups_time.py QUNE_OCR [--pages ROOT] [--sets S,...] [--real-data DIR] [--resources DIR]
                      [--above RATIO --sweep DIR --tesseract-sweep TDIR] [--repeat K]
                      [--baseline QUNE_OCR] [--cores N,N,...] [--tesseract PROGRAM]

--pages is the root the sweep reads (ROOT/<set>/pages.tsv; /work/eval100/pages by default), with
the real sets from --real-data as the sweep finds them; --above times only the groups whose ratio
in a sweep's seconds (ours in --sweep DIR, Tesseract's in --tesseract-sweep TDIR) is above RATIO,
and only their pages; --cores reads one page at a time on each core given (both engines of a page
on the same core); --baseline also times another build in the same run, as slow_groups_time.py does.
"""
import argparse
import csv
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tools", "ocrpages"))
import sweep  # noqa: E402
from slow_groups_time import time_pages  # noqa: E402


def sweep_ratios(ours, theirs):
    """Each group's seconds ours / Tesseract's over the pages both sweeps read."""
    def seconds(folder):
        with open(os.path.join(folder, "pages.tsv"), encoding="utf-8") as f:
            return {(r["set"], r["page"]): (float(r["seconds"]), r["keys"].split("|"))
                    for r in csv.DictReader(f, delimiter="\t")}
    a, b = seconds(ours), seconds(theirs)
    sums = {}
    for page in set(a) & set(b):
        for key in a[page][1]:
            s = sums.setdefault(key, [0.0, 0.0])
            s[0] += a[page][0]
            s[1] += b[page][0]
    return {k: s[0] / s[1] for k, s in sums.items() if s[1] > 0}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("qune")
    parser.add_argument("--pages", default="/work/eval100/pages")
    parser.add_argument("--sets")
    parser.add_argument("--real-data", default=sweep.real_data_folder())
    parser.add_argument("--resources")
    parser.add_argument("--above", type=float)
    parser.add_argument("--sweep", help="a sweep of ours whose seconds choose the groups (--above)")
    parser.add_argument("--tesseract-sweep", help="Tesseract's sweep beside it (--above)")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--baseline", help="another qune-ocr build, timed in the same run")
    parser.add_argument("--cores", help="the cores pages are read on, one page at a time on each")
    parser.add_argument("--tesseract", default="tesseract")
    args = parser.parse_args()
    args.core = None

    rows = []
    for name in sweep.sets_of(args):
        for stem, picture, _, language, keys, options in sweep.items_of(name, args.pages, args.real_data):
            rows.append({"picture": "%s/%s" % (name, stem), "path": picture, "language": language,
                         "options": options, "groups": keys})
    shown = None
    if args.above is not None:
        if not (args.sweep and args.tesseract_sweep):
            sys.exit("--above needs --sweep and --tesseract-sweep")
        ratios = sweep_ratios(args.sweep, args.tesseract_sweep)
        shown = {k for k, r in ratios.items() if r > args.above}
        rows = [r for r in rows if shown & set(r["groups"])]
    if not rows:
        sys.exit("no page to read")
    cores = [int(c) for c in args.cores.split(",")] if args.cores else None
    return time_pages(args, rows, cores, shown)


if __name__ == "__main__":
    sys.exit(main())
