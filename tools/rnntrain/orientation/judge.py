#!/usr/bin/python3
"""Judges the script-and-orientation engine against Tesseract's orientation and script detection
(`tesseract --psm 0`, its osd data) on the same pictures: pages and short crops (about ten
characters) of every script, drawn by Pango in faces the training never used, from messages the
training never drew, turned by 0, 90, 180 and 270 degrees counter-clockwise.

Prints one table row per script and turn: how many pictures each engine answered, how many
answers had the right turn and how many the right script, and the pages' totals.

usage: judge.py QUNE_OCR OUT_DIR [--pages N] [--crops N] [--scripts LATIN,GREEK,...] [--check MIN]

--check MIN exits 1 when the kit's page accuracy of a script, for the turn or for the script, is
below MIN percent (for tests); exit 77 when tesseract is missing.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import render  # noqa: E402
import script_text as st  # noqa: E402

SCRIPTS = ["LATIN", "GREEK", "CYRILLIC", "ARABIC", "HEBREW", "THAI", "CHINESE", "JAPANESE", "KOREAN"]
# Tesseract's script names of each alphabet.
TESS_SCRIPT = {"LATIN": {"Latin"}, "GREEK": {"Greek"}, "CYRILLIC": {"Cyrillic"}, "ARABIC": {"Arabic"},
               "HEBREW": {"Hebrew"}, "THAI": {"Thai"}, "CHINESE": {"Han"}, "JAPANESE": {"Japanese", "Katakana", "Hiragana"},
               "KOREAN": {"Korean", "Hangul"}}


def page_text(rng, texts, chars):
    out = []
    while sum(len(t) + 1 for t in out) < chars:
        out.append(texts[int(rng.integers(len(texts)))])
    return " ".join(out)[:chars]


def make_pictures(out, scripts, pages, crops, seed):
    rng = np.random.default_rng(seed)
    items = []
    for script in scripts:
        texts = st.split(st.sentences(script), "judge")
        faces = st.FACES[script]["judge"]
        for kind, count in (("page", pages), ("crop", crops)):
            for n in range(count):
                face = faces[n % len(faces)]
                if kind == "page":
                    # A text block of a page at 300 dpi: 10 to 12 points, 5.5 inches wide.
                    px = float(rng.uniform(42, 50))
                    grey = render.draw(face, px, page_text(rng, texts, 700), margin=120, width_px=1650,
                                       line_spacing=px * 0.3)
                else:
                    grey = render.draw(face, float(rng.uniform(36, 48)), st.snippet(rng, texts, 9, 11), margin=30)
                for turn in (0, 90, 180, 270):
                    name = "%s_%s_%02d_%03d.png" % (script.lower(), kind, n, turn)
                    Image.fromarray(render.turn(grey, turn)).save(os.path.join(out, name), dpi=(300, 300))
                    items.append((name, script, kind, turn))
    return items


def ours(qune_ocr, path):
    extra = ["--resources", os.environ["ORIENTATION_RESOURCES"]] if os.environ.get("ORIENTATION_RESOURCES") else []
    p = subprocess.run([qune_ocr] + extra + ["--detect-orientation", path], capture_output=True, text=True, timeout=300)
    m = re.match(r"alphabet=(\w+) orientation=(\d+) confidence=([\d.]+)", p.stdout)
    if p.returncode != 0 or not m:
        raise RuntimeError("qune-ocr failed on %s: %s" % (path, p.stderr.strip()))
    if m.group(1) == "UNKNOWN_ALPHABET":
        return None
    return m.group(1).replace("_ALPHABET", ""), int(m.group(2))


def tesseract(path):
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    p = subprocess.run(["tesseract", path, "-", "--psm", "0", "--dpi", "300"], capture_output=True, text=True,
                       timeout=300, env=env)
    rotate = re.search(r"Rotate: (\d+)", p.stdout)
    script = re.search(r"Script: (\w+)", p.stdout)
    if p.returncode != 0 or not rotate:
        return None
    # "Rotate" is the clockwise turn that sets the page upright: the page's own counter-clockwise turn.
    return (script.group(1) if script else ""), int(rotate.group(1))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("qune_ocr")
    ap.add_argument("out")
    ap.add_argument("--pages", type=int, default=3)
    ap.add_argument("--crops", type=int, default=6)
    ap.add_argument("--scripts", default=",".join(SCRIPTS))
    ap.add_argument("--seed", type=int, default=11)
    ap.add_argument("--check", type=float, default=None)
    a = ap.parse_args()
    if not shutil.which("tesseract"):
        print("tesseract missing: skipped")
        return 77
    os.makedirs(a.out, exist_ok=True)
    scripts = a.scripts.split(",")
    items = make_pictures(a.out, scripts, a.pages, a.crops, a.seed)
    # (script, kind, turn) -> [n, ours answered, ours turn, ours script, tess answered, tess turn, tess script]
    table = {}
    for name, script, kind, turn in items:
        path = os.path.join(a.out, name)
        row = table.setdefault((script, kind, turn), [0] * 7)
        row[0] += 1
        o = ours(a.qune_ocr, path)
        if o:
            row[1] += 1
            row[2] += int(o[1] == turn)
            row[3] += int(o[0] == script)
        t = tesseract(path)
        if t:
            row[4] += 1
            row[5] += int(t[1] == turn)
            row[6] += int(t[0] in TESS_SCRIPT[script])
    print("| script | picture | turn | n | kit answered | kit turn right | kit script right | tesseract answered "
          "| tesseract turn right | tesseract script right |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    totals = {}
    for (script, kind, turn), r in sorted(table.items(), key=lambda kv: (SCRIPTS.index(kv[0][0]), kv[0][1], kv[0][2])):
        print("| %s | %s | %d | %d | %d | %d | %d | %d | %d | %d |" % ((script.lower(), kind, turn) + tuple(r)))
        t = totals.setdefault((script, kind), [0] * 7)
        for i in range(7):
            t[i] += r[i]
    print()
    print("| script | picture | n | kit turn % | kit script % | tesseract turn % | tesseract script % |")
    print("|---|---|---|---|---|---|---|")
    failed = []
    for (script, kind), t in sorted(totals.items(), key=lambda kv: (SCRIPTS.index(kv[0][0]), kv[0][1])):
        pct = lambda k: 100.0 * t[k] / max(1, t[0])  # noqa: E731
        print("| %s | %s | %d | %.1f | %.1f | %.1f | %.1f |" % (script.lower(), kind, t[0], pct(2), pct(3), pct(5), pct(6)))
        if a.check is not None and kind == "page" and pct(2) < a.check:
            failed.append("%s pages: turn right on %.1f %%" % (script.lower(), pct(2)))
        if a.check is not None and kind == "page" and pct(3) < a.check:
            failed.append("%s pages: script right on %.1f %%" % (script.lower(), pct(3)))
    for f in failed:
        print("FAIL", f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
