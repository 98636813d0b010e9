#!/usr/bin/python3
"""Chooses the page segmentor of a line model by measurement on the Pango page set
(pango_pages.py: one to three columns, turned pages, mixed sizes, accented letters, ten
languages), in one run:

1. Line F1 at IoU >= 0.5 (lines matched one to one, best IoU first) against the line boxes Pango
   laid out, of each segmentor the model documents can name (qune_segmentor_lines, on the whole
   page), of the lines qune-ocr makes when it gives the classic zones to the recurrent engine
   whole (--accuracy zones, hOCR), and of Tesseract's lines (--psm 3, TSV level 4) of the same
   pages.
2. With --cer: the character error rate (edit distance over the truth's length, whitespace runs
   as one space) and processor seconds a page of qune-ocr --accuracy zones, of qune-ocr's default
   reading (classic + re-reading) and of Tesseract (its TSV words, line by line), per group.

usage: segmentor_f1.py --pages DIR [--make [--only N,...]] --qune QUNE_OCR --lines-tool TOOL
                       [--resources DIR] [--segmentors projection,erosion,nearest] [--cer]
                       [--procs N] [--table FILE] [--iou 0.5] [--zones-option=OPTION ...]

--make draws the pages (with their line boxes) into DIR first. --resources is the kit's resource
folder (qune-ocr's, and the nearest-neighbour segmentor's area weight). --zones-option passes an
option to the --accuracy zones readings only; --zones-only leaves out the default reading (its
columns then read 0).
"""
import argparse
import concurrent.futures
import csv
import importlib.util
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("ocr_compare", os.path.join(HERE, "ocr_compare.py"))
ocr_compare = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(ocr_compare)
_spec = importlib.util.spec_from_file_location("projection_f1", os.path.join(HERE, "projection_f1.py"))
projection_f1 = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(projection_f1)

TESSERACT_ENV = dict(os.environ, OMP_THREAD_LIMIT="1")
KIT_LANGUAGE = {"eng": 1, "fra": 3, "deu": 2, "spa": 4, "ita": 5, "por": 11, "nld": 10, "swe": 7, "ell": 17, "rus": 32}
BBOX = re.compile(r"class=['\"]ocr_line['\"][^>]*title=['\"]bbox (\d+) (\d+) (\d+) (\d+)")


read_boxes = projection_f1.read_boxes
iou = projection_f1.iou
hits = projection_f1.matched


def f1(matched, truth, found):
    if not matched:
        return 0.0
    p, r = matched / found, matched / truth
    return 2 * p * r / (p + r)


def tesseract(picture, language):
    """Tesseract's line boxes and text (its words, line by line) and its processor seconds."""
    result, cpu = ocr_compare.run(["tesseract", picture, "-", "--psm", "3", "-l",
                                   ocr_compare.TESSERACT_LANGUAGES[language], "tsv"], env=TESSERACT_ENV)
    if result.returncode != 0:
        raise SystemExit("tesseract failed on " + picture)
    boxes, lines, key = [], [], None
    for row in result.stdout.decode("utf-8", errors="replace").splitlines()[1:]:
        cells = row.split("\t")
        if len(cells) < 12:
            continue
        if cells[0] == "4":
            left, top, width, height = (int(v) for v in cells[6:10])
            boxes.append((left, top, left + width, top + height))
        elif cells[0] == "5" and cells[11].strip():
            k = tuple(cells[1:5])
            if k != key:
                lines.append([])
                key = k
            lines[-1].append(cells[11])
    return boxes, "\n".join(" ".join(words) for words in lines), cpu


def hocr_lines(text):
    return [tuple(int(v) for v in m.groups()) for m in BBOX.finditer(text)]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--pages", required=True)
    p.add_argument("--make", action="store_true")
    p.add_argument("--only")
    p.add_argument("--qune", required=True)
    p.add_argument("--lines-tool", required=True)
    p.add_argument("--resources")
    p.add_argument("--segmentors", default="projection,erosion,nearest")
    p.add_argument("--cer", action="store_true")
    p.add_argument("--procs", type=int, default=1)
    p.add_argument("--table")
    p.add_argument("--iou", type=float, default=0.5)
    p.add_argument("--zones-option", action="append", default=[])
    p.add_argument("--zones-only", action="store_true", help="with --cer, skip the default reading")
    a = p.parse_args()
    if a.make:
        command = [sys.executable, os.path.join(HERE, "pango_pages.py"), a.pages, "--boxes"]
        if a.only:
            command[3:3] = ["--only", a.only]
        subprocess.run(command, check=True, timeout=1800)
    with open(os.path.join(a.pages, "pages.tsv"), encoding="utf-8") as f:
        pages = list(csv.DictReader(f, delimiter="\t"))
    segmentors = [s for s in a.segmentors.split(",") if s]
    resources = ["--resources", a.resources] if a.resources else []
    qune = [a.qune] + resources

    def measure(page):
        picture = os.path.join(a.pages, page["picture"])
        stem = os.path.splitext(picture)[0]
        truth = read_boxes(stem + ".lines.tsv")
        found = {}
        for s in segmentors:
            out = "%s.%s.tsv" % (stem, s)
            subprocess.run([a.lines_tool, "--segmentor", s, "--language", str(KIT_LANGUAGE[page["language"]])]
                           + (["--resources", a.resources] if a.resources else []) + [picture, out],
                           check=True, timeout=600)
            found[s] = read_boxes(out)
        zones, _ = ocr_compare.run(qune + ["--lang", page["language"], "--accuracy", "zones"] + a.zones_option
                                   + ["--format", "hocr", picture])
        found["zones"] = hocr_lines(zones.stdout.decode("utf-8", errors="replace")) if zones.returncode == 0 else []
        boxes, their_text, their_cpu = tesseract(picture, page["language"])
        found["tesseract"] = boxes
        counts = {k: (hits(truth, v, a.iou), len(truth), len(v)) for k, v in found.items()}
        readings = {}
        if a.cer:
            with open(stem + ".txt", encoding="utf-8") as f:
                text = ocr_compare.normalise(f.read())
            for who, options in (("zones", ["--accuracy", "zones"] + a.zones_option), ("default", None)):
                if options is None:
                    if a.zones_only:
                        readings[who] = (0, len(text), 0.0)
                        continue
                    options = []
                r, cpu = ocr_compare.run(qune + ["--lang", page["language"]] + options + [picture])
                if r.returncode != 0:
                    print("FAIL %s: qune-ocr %s status %d: %s" % (picture, " ".join(options), r.returncode,
                                                                r.stderr.decode(errors="replace").strip()))
                read = ocr_compare.normalise(r.stdout.decode("utf-8", errors="replace"))
                readings[who] = (ocr_compare.edit_distance(text, read), len(text), cpu)
            read = ocr_compare.normalise(their_text)
            readings["tesseract"] = (ocr_compare.edit_distance(text, read), len(text), their_cpu)
        return page, counts, readings

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(2, a.procs))) as pool:
        done = list(pool.map(measure, pages))

    readers = segmentors + ["zones", "tesseract"]
    groups = {}
    for page, counts, readings in done:
        keys = ["all", "columns:" + page["columns"], "look:" + page["look"], "points:" + page["points"],
                "dpi:" + page["dpi"]]
        print("%-62s %s" % (page["picture"][:62], " ".join("%s %.3f" % (k, f1(*counts[k])) for k in readers)),
              flush=True)
        for key in keys:
            g = groups.setdefault(key, {"pages": 0, "f1": {}, "cer": {}})
            g["pages"] += 1
            for k, c in counts.items():
                s = g["f1"].setdefault(k, [0, 0, 0])
                for i in range(3):
                    s[i] += c[i]
            for k, r in readings.items():
                s = g["cer"].setdefault(k, [0, 0, 0.0])
                for i in range(3):
                    s[i] += r[i]
    order = sorted(groups, key=lambda k: (k != "all", k.split(":")[0], int(k.split(":")[1]) if k.split(":")[-1].isdigit() else 0, k))
    out = ["Line F1 at IoU >= %.2f against the laid-out line boxes (pooled over the group's pages)" % a.iou, "",
           "| group | pages | truth lines | " + " | ".join(readers) + " |",
           "|---|---|---|" + "---|" * len(readers)]
    for key in order:
        g = groups[key]
        out.append("| %s | %d | %d | %s |" % (key, g["pages"], g["f1"]["tesseract"][1],
                                             " | ".join("%.3f" % f1(*g["f1"][k]) for k in readers)))
    if a.cer:
        out += ["", "| group | pages | characters | CER zones | CER default | CER Tesseract "
                "| s/page zones | s/page default | s/page Tesseract |", "|---|---|---|---|---|---|---|---|---|"]
        for key in order:
            g = groups[key]["cer"]
            n = groups[key]["pages"]
            chars = g["tesseract"][1]
            out.append("| %s | %d | %d | %s | %s |" % (
                key, n, chars, " | ".join("%.2f%%" % (100.0 * g[w][0] / chars) for w in ("zones", "default", "tesseract")),
                " | ".join("%.2f" % (g[w][2] / n) for w in ("zones", "default", "tesseract"))))
    table = "\n".join(out)
    print(table)
    if a.table:
        with open(a.table, "w", encoding="utf-8") as f:
            f.write(table + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
