#!/usr/bin/python3
"""Scores readings of the numbers page set (numbers_pages.py) against its truth, ours beside
Tesseract's: the character error rate per page group (as ocr_compare.py counts it) and the token
accuracy per token kind (the share of the woven tokens the reading holds exactly, each token
standing alone: not inside a longer run of letters or digits).

usage: numbers_score.py PAGES --ours DIR --tesseract DIR [--read-tesseract [--procs N]] [--misses KIND]

--ours is what bench/page_readings.py wrote for --pages PAGES (pango-<picture>.txt);
--tesseract a folder of Tesseract's readings (<picture>.txt); --read-tesseract first reads the
pages it lacks (tesseract PAGE - --psm 3 -l LANG, N at once). --misses lists the tokens of a
kind ("all" for every kind) that we miss, with Tesseract's hit or miss beside.
"""
import argparse
import concurrent.futures
import csv
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ocr_compare import TESSERACT_LANGUAGES, edit_distance, normalise  # noqa: E402

STATUS = re.compile(r"\n-- status (-?\d+)\n$")


def reading(path):
    """The text of a reading file, and its status (None when the file is missing)."""
    if not os.path.exists(path):
        return "", None
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    m = STATUS.search(text)
    if m:
        return text[:m.start()], int(m.group(1))
    return text, 0


def count_alone(token, text):
    """How often a token stands alone in the text (whitespace runs as one space): no letter or digit
    next to it, nor a mark that carries it on into one (v1.2.3 is not read in v1.2.3.4)."""
    pattern = (r"(?<![^\W_])(?<![^\W_][.,:/\-])" + re.escape(token).replace(r"\ ", " ")
               + r"(?![^\W_])(?![.,:/\-][^\W_])")
    return len(re.findall(pattern, text))


def read_tesseract(pages, folder, procs):
    os.makedirs(folder, exist_ok=True)

    def one(page):
        out = os.path.join(folder, page["picture"] + ".txt")
        if os.path.exists(out):
            return
        p = subprocess.run(["tesseract", page["path"], "-", "--psm", "3", "-l", TESSERACT_LANGUAGES[page["language"]]],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=600)
        with open(out, "wb") as f:
            f.write(p.stdout + b"\n-- status %d\n" % p.returncode)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(3, procs))) as pool:
        list(pool.map(one, pages))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pages")
    parser.add_argument("--ours", required=True)
    parser.add_argument("--tesseract", required=True)
    parser.add_argument("--read-tesseract", action="store_true")
    parser.add_argument("--procs", type=int, default=3)
    parser.add_argument("--misses")
    args = parser.parse_args()
    with open(os.path.join(args.pages, "pages.tsv"), encoding="utf-8") as f:
        pages = list(csv.DictReader(f, delimiter="\t"))
    if not pages:
        sys.exit("no pages in " + args.pages)
    for page in pages:
        page["path"] = os.path.join(args.pages, page["picture"])
    if args.read_tesseract:
        read_tesseract(pages, args.tesseract, args.procs)

    engines = [("ours", lambda p: os.path.join(args.ours, "pango-" + p["picture"] + ".txt")),
               ("Tesseract", lambda p: os.path.join(args.tesseract, p["picture"] + ".txt"))]
    groups, kinds, misses, failures = {}, {}, [], []
    for page in pages:
        stem = os.path.splitext(page["path"])[0]
        with open(stem + ".txt", encoding="utf-8") as f:
            truth = normalise(f.read())
        with open(stem + ".tokens.tsv", encoding="utf-8") as f:
            tokens = [line.rstrip("\n").split("\t", 1) for line in f if line.strip()]
        keys = ["all", "fonts:" + page["font"], "dpi:" + page["dpi"], "look:" + page["look"],
                "renderer:" + page["renderer"], "family:" + page["family"], "language:" + page["language"]]
        readings = []
        for name, path in engines:
            text, status = reading(path(page))
            if status is None:
                sys.exit("no reading of %s by %s" % (page["picture"], name))
            if status != 0 or not text.strip():
                failures.append("%s: %s status %d%s" % (name, page["picture"], status, ", no text" if not text.strip() else ""))
            readings.append(normalise(text))
        edits = [edit_distance(truth, text) for text in readings]
        for key in keys:
            g = groups.setdefault(key, [0, 0, 0, 0])
            g[0] += 1
            g[1] += len(truth)
            for e, n in enumerate(edits):
                g[2 + e] += n
        # A token woven twice on a page is scored once per showing.
        seen = {}
        for kind, t in tokens:
            seen[t] = seen.get(t, 0) + 1
            k = kinds.setdefault(kind, [0, 0, 0])
            k[0] += 1
            hits = [count_alone(t, text) >= seen[t] for text in readings]
            k[1] += hits[0]
            k[2] += hits[1]
            if not hits[0] and args.misses in (kind, "all"):
                misses.append((kind, t, hits[1], page["picture"]))
    order = sorted(groups, key=lambda k: (k != "all", k.split(":")[0], k))
    print("| group | pages | characters | CER ours | CER Tesseract |")
    print("|---|---:|---:|---:|---:|")
    for key in order:
        g = groups[key]
        print("| %s | %d | %d | %.2f %% | %.2f %% |" % (key, g[0], g[1], 100.0 * g[2] / g[1], 100.0 * g[3] / g[1]))
    print()
    print("| token kind | tokens | exact ours | exact Tesseract |")
    print("|---|---:|---:|---:|")
    total = [0, 0, 0]
    for kind in sorted(kinds):
        k = kinds[kind]
        total = [a + b for a, b in zip(total, k)]
        print("| %s | %d | %.1f %% | %.1f %% |" % (kind, k[0], 100.0 * k[1] / k[0], 100.0 * k[2] / k[0]))
    print("| all | %d | %.1f %% | %.1f %% |" % (total[0], 100.0 * total[1] / total[0], 100.0 * total[2] / total[0]))
    for f in failures:
        print("failed:", f)
    for kind, t, tess, picture in misses:
        print("missed %-14s %-40s tesseract %s  %s" % (kind, t, "hit " if tess else "miss", picture))


if __name__ == "__main__":
    main()
