#!/usr/bin/python3
"""The page road's turn of desk photos (tools/ocrpages/desk_photos.py's parts: photos.tsv beside
the photos) against the turn the photo maker's corners tell (corner 0 the paper's top left,
corner 1 its top right, in the photo's pixels).

    desk_turns.py QUNE_OCR PART_DIR [PART_DIR...] [--resources DIR] [--procs N]

Each photo is read as the program's document road reads one, `qune-ocr --find-page`; prints each
photo's wanted and found turn (degrees counter-clockwise) and its verdict, then the count of each
(kind, lying or upright, verdict).
"""
import argparse
import collections
import csv
import os
import re
import subprocess
from concurrent.futures import ThreadPoolExecutor

ONE_THREAD = dict(os.environ, OMP_NUM_THREADS="1", OMP_THREAD_LIMIT="1")


def wanted_turn(corners):
    """The counter-clockwise turn the paper lies at: the way its top edge runs in the photo."""
    dx, dy = corners[2] - corners[0], corners[3] - corners[1]
    if abs(dx) >= abs(dy):
        return 0 if dx > 0 else 180
    return 90 if dy < 0 else 270


def found_turn(qune, photo, resources):
    cmd = [qune, "--find-page", "--verbose", "--lang", "eng"] + (["--resources", resources] if resources else [])
    p = subprocess.run(cmd + [photo, os.devnull], capture_output=True, text=True, env=ONE_THREAD, timeout=600)
    m = re.search(r"the page is turned (\d+) degrees counter-clockwise", p.stderr)
    return int(m.group(1)) if m else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("qune_ocr")
    ap.add_argument("parts", nargs="+")
    ap.add_argument("--resources")
    ap.add_argument("--procs", type=int, default=3)
    a = ap.parse_args()
    items = []
    for folder in a.parts:
        with open(os.path.join(folder, "photos.tsv"), encoding="utf-8") as f:
            items += [(folder, row) for row in csv.DictReader(f, delimiter="\t")]

    def one(item):
        folder, row = item
        want = wanted_turn([float(v) for v in row["corners"].split()])
        return row, want, found_turn(a.qune_ocr, os.path.join(folder, row["photo"]), a.resources)

    tally = collections.Counter()
    with ThreadPoolExecutor(a.procs) as pool:
        for row, want, got in pool.map(one, items):
            verdict = "upright" if got == want else "as it lies" if got == 0 else "wrong side"
            tally[(row["kind"], "lying" if want else "upright", verdict)] += 1
            print(row["photo"], row["kind"], want, got, verdict, flush=True)
    for key in sorted(tally):
        print("%s, %s: %s %d" % (key[0], key[1], key[2], tally[key]))


if __name__ == "__main__":
    main()
