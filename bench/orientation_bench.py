#!/usr/bin/python3
"""Script and orientation per page: `qune-ocr --detect-orientation` against
`tesseract --psm 0` (its osd data) on the same A4 pages at 300 dpi, in the same run, each on
one core (taskset, OMP_THREAD_LIMIT=1). Both times are whole commands: start, model loading,
picture reading and detection. Prints the median seconds per page of each and their ratio.

usage: orientation_bench.py QUNE_OCR [--pages N] [--resources DIR]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "rnntrain", "orientation"))
import render  # noqa: E402
import script_text as st  # noqa: E402


def a4_page(rng, script, turn):
    texts = st.split(st.sentences(script), "judge")
    text = " ".join(texts[int(rng.integers(len(texts)))] for _ in range(120))[:4200]
    face = st.FACES[script]["judge"][0]
    grey = render.draw(face, 42, text, margin=150, width_px=2180, line_spacing=14)
    page = np.full((3508, 2480), 255, np.uint8)
    h = min(grey.shape[0], 3508)
    page[:h, :grey.shape[1]] = grey[:h, :2480]
    return render.turn(page, turn)


def timed(cmd, env):
    t0 = time.perf_counter()
    p = subprocess.run(["taskset", "-c", "0"] + cmd, capture_output=True, text=True, env=env, timeout=600)
    t = time.perf_counter() - t0
    if p.returncode != 0:
        raise RuntimeError("%s failed: %s" % (cmd[0], p.stderr.strip()))
    return t, p.stdout.strip().splitlines()[-1] if p.stdout.strip() else ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("qune_ocr")
    ap.add_argument("--pages", type=int, default=4)
    ap.add_argument("--resources", default=None)
    a = ap.parse_args()
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    rng = np.random.default_rng(7)
    ours, theirs = [], []
    with tempfile.TemporaryDirectory() as d:
        for i in range(a.pages):
            script = ["LATIN", "CYRILLIC", "GREEK", "LATIN"][i % 4]
            turn = [0, 90, 180, 270][i % 4]
            path = os.path.join(d, "page%d.png" % i)
            Image.fromarray(a4_page(rng, script, turn)).save(path, dpi=(300, 300))
            extra = ["--resources", a.resources] if a.resources else []
            t, answer = timed([a.qune_ocr] + extra + ["--detect-orientation", path], env)
            ours.append(t)
            t2, _ = timed(["tesseract", path, "-", "--psm", "0", "--dpi", "300"], env)
            theirs.append(t2)
            print("page %d (%s, turned %d): kit %.3f s (%s), tesseract %.3f s" % (i, script.lower(), turn, t, answer, t2))
    mo, mt = statistics.median(ours), statistics.median(theirs)
    print("| per A4 page, one core | kit | tesseract --psm 0 | kit / tesseract |")
    print("|---|---|---|---|")
    print("| median seconds | %.3f | %.3f | %.2f |" % (mo, mt, mo / mt))
    return 0


if __name__ == "__main__":
    sys.exit(main())
