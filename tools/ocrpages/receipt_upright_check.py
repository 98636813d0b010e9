#!/usr/bin/python3
"""Receipts read the way up they stand: qune-ocr reads upright drawn receipts (receipt_pages.py)
in English.

usage: receipt_upright_check.py --qune QUNE_OCR --resources DIR --work DIR

A receipt's lines of capitals and figures can look to the script-and-orientation engine like
another script standing on its head. An upright receipt is read as it stands: no turn told, and
some of its words read (a receipt read the wrong way up gives none).
"""
import argparse
import os
import random
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import receipt_pages  # noqa: E402

# Receipts of both layouts, of the tune and check parts' faces, whose lines the engine once took
# for another script turned over.
RECEIPTS = (("strip", 1020, receipt_pages.CHECK_FACES), ("strip", 15, receipt_pages.TUNE_FACES), ("till", 1016, receipt_pages.CHECK_FACES),
            ("till", 1027, receipt_pages.CHECK_FACES), ("till", 28, receipt_pages.TUNE_FACES))
TURNED_NOTE = "turned 180 degrees"
# The share of the truth's words a reading of the receipt as it stands finds at least (these are
# hard receipts, of dots and faded ink at 72 to 300 dpi; read turned over they give 1 % or none).
LEAST_FOUND = 0.1
WORD = re.compile(r"\S+")


def draw(layout, seed, faces, path):
    rng = random.Random(seed * 7919)
    strip, texts, looks, _ = receipt_pages.render_receipt(seed, faces, layout=layout)
    if rng.random() < 0.25:
        looks.append("loose cut")
    data, dpi = receipt_pages.scan(strip, rng, looks, seed)
    with open(path, "wb") as f:
        f.write(data)
    return [w.lower() for t in texts for w in WORD.findall(t[4])]


def found_share(truth, reading):
    left = {}
    for w in reading:
        left[w] = left.get(w, 0) + 1
    found = 0
    for w in truth:
        if left.get(w, 0) > 0:
            left[w] -= 1
            found += 1
    return found / max(1, len(truth))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--qune", required=True)
    p.add_argument("--resources", required=True)
    p.add_argument("--work", required=True)
    a = p.parse_args()
    os.makedirs(a.work, exist_ok=True)
    failures = []
    for layout, seed, faces in RECEIPTS:
        name = "%s-%04d" % (layout, seed)
        path = os.path.join(a.work, name + ".jpg")
        truth = draw(layout, seed, faces, path)
        run = subprocess.run([a.qune, "--resources", a.resources, "--lang", "eng", path],
                             capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            failures.append("%s: qune-ocr failed: %s" % (name, run.stderr.strip()))
            continue
        turned = TURNED_NOTE in run.stderr
        share = found_share(truth, [w.lower() for w in WORD.findall(run.stdout)])
        print("%s: %s, %.0f %% of %d words found" % (name, "turned" if turned else "read as it stands",
                                                    100 * share, len(truth)))
        if turned:
            failures.append("%s: turned though upright" % name)
        if share < LEAST_FOUND:
            failures.append("%s: %.0f %% of its words found" % (name, 100 * share))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
