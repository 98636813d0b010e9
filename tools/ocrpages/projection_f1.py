#!/usr/bin/python3
"""Line F1 of the projection segmentor on the Pango pages of line_box_pages.py, against the
truth and against Tesseract's lines (--psm 3, TSV level 4) of the same pages, with Tesseract's
own F1 against the truth beside it. Lines match one to one, best IoU first, at IoU >= 0.5.

usage: projection_f1.py --pages DIR --tool QUNE_PROJECTION_LINES [--make] [--iou 0.5]

--make draws the pages first (line_box_pages.py beside this script).
"""
import argparse
import os
import subprocess
import sys

TESSERACT_LANG = {"french": "fra", "vietnamese": "eng", "thai": "eng"}
KIT_LANGUAGE = {"thai": 173, "french": 3}


def read_boxes(path):
    with open(path) as f:
        return [tuple(int(v) for v in line.split()[:4]) for line in f if line.strip()]


def iou(a, b):
    w = min(a[2], b[2]) - max(a[0], b[0])
    h = min(a[3], b[3]) - max(a[1], b[1])
    if w <= 0 or h <= 0:
        return 0.0
    inter = w * h
    area = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter
    return inter / area


def matched(truth, found, threshold):
    """Lines matched one to one, best IoU first."""
    pairs = sorted(((iou(t, f), i, j) for i, t in enumerate(truth) for j, f in enumerate(found)), reverse=True)
    used_t, used_f, n = set(), set(), 0
    for value, i, j in pairs:
        if value < threshold:
            break
        if i in used_t or j in used_f:
            continue
        used_t.add(i)
        used_f.add(j)
        n += 1
    return n


def f1(truth, found, threshold):
    hits = matched(truth, found, threshold)
    if not truth and not found:
        return 1.0
    precision = hits / len(found) if found else 0.0
    recall = hits / len(truth) if truth else 0.0
    return 0.0 if hits == 0 else 2 * precision * recall / (precision + recall)


def tesseract_lines(png, lang):
    out = subprocess.run(["tesseract", png, "-", "--psm", "3", "-l", lang, "tsv"], check=True, capture_output=True,
                         text=True, env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout
    boxes = []
    for row in out.splitlines()[1:]:
        cells = row.split("\t")
        if len(cells) >= 10 and cells[0] == "4":
            left, top, width, height = (int(v) for v in cells[6:10])
            boxes.append((left, top, left + width, top + height))
    return boxes


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--pages", required=True)
    p.add_argument("--tool", required=True)
    p.add_argument("--make", action="store_true")
    p.add_argument("--iou", type=float, default=0.5)
    a = p.parse_args()
    if a.make:
        here = os.path.dirname(os.path.abspath(__file__))
        subprocess.run([sys.executable, os.path.join(here, "line_box_pages.py"), a.pages], check=True)
    with open(os.path.join(a.pages, "pages.tsv")) as f:
        names = [n.strip() for n in f if n.strip()]
    print(f"Line F1 at IoU >= {a.iou}, A4 pages at 300 dpi drawn by Pango")
    print(f"| page | truth lines | ours vs truth | Tesseract vs truth | ours vs Tesseract |")
    print(f"|---|---|---|---|---|")
    sums = [0.0, 0.0, 0.0]
    for name in names:
        png = os.path.join(a.pages, name + ".png")
        ours_path = os.path.join(a.pages, name + ".ours.tsv")
        subprocess.run([a.tool, "--language", str(KIT_LANGUAGE.get(name, 1)), png, ours_path], check=True)
        truth = read_boxes(os.path.join(a.pages, name + ".lines.tsv"))
        ours = read_boxes(ours_path)
        theirs = tesseract_lines(png, TESSERACT_LANG.get(name, "eng"))
        v = [f1(truth, ours, a.iou), f1(truth, theirs, a.iou), f1(theirs, ours, a.iou)]
        sums = [s + x for s, x in zip(sums, v)]
        print(f"| {name} | {len(truth)} | {v[0]:.3f} | {v[1]:.3f} | {v[2]:.3f} |")
    n = len(names)
    print(f"| mean | | {sums[0] / n:.3f} | {sums[1] / n:.3f} | {sums[2] / n:.3f} |")


if __name__ == "__main__":
    main()
