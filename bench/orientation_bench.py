#!/usr/bin/python3
"""Script and orientation per page: `qune-ocr --detect-orientation` against `tesseract --psm 0`
(its osd data) on the same pages at 300 dpi, in the same run, each on one core (taskset,
OMP_THREAD_LIMIT=1). Both times are whole commands: start, model loading, picture reading and
detection, as processor seconds (user and system, of the command and its children: on a shared
machine they move far less than the wall clock) and as wall seconds.

Pages: A4 pages of text (the first rows of the table, as before), and pages of every length the
page corpus draws (tools/rnntrain/orientation/page_corpus.py: three lines, a paragraph, a table
of figures, a receipt-like strip), in faces the model never saw, each turned 0, 90, 180 and 270
degrees; every command is run --repeat times, interleaved, and the least time kept. Prints one
row per kind of page (medians) and the ratio of the sums over all pages, with each engine's
right turns.

usage: orientation_bench.py QUNE_OCR [--pages N] [--repeat N] [--kinds a4,lines3,...] [--resources DIR]
"""
import argparse
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "rnntrain", "orientation"))
import page_corpus  # noqa: E402
import render  # noqa: E402
import script_text as st  # noqa: E402

KINDS = ["a4", "lines3", "paragraph", "table", "figures", "receipt"]


def a4_page(rng, script, turn):
    texts = st.split(st.sentences(script), "judge")
    text = " ".join(texts[int(rng.integers(len(texts)))] for _ in range(120))[:4200]
    face = st.FACES[script]["judge"][0]
    grey = render.draw(face, 42, text, margin=150, width_px=2180, line_spacing=14)
    page = np.full((3508, 2480), 255, np.uint8)
    h = min(grey.shape[0], 3508)
    page[:h, :grey.shape[1]] = grey[:h, :2480]
    return render.turn(page, turn)


def corpus_page(rng, texts, kind, turn):
    faces = page_corpus.UNSEEN["check"]["LATIN"]
    face = faces[int(rng.integers(len(faces)))]
    grey, _ = page_corpus.picture(rng, texts, "LATIN", kind, face, "regular", "freetype")
    return render.turn(grey, turn)


def timed(cmd, env):
    """Processor and wall seconds of one command pinned to one core, and its output's last line."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    p = subprocess.run(["taskset", "-c", "0"] + cmd, capture_output=True, text=True, env=env, timeout=600)
    wall = time.perf_counter() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode != 0:
        raise RuntimeError("%s failed: %s" % (cmd[0], p.stderr.strip()))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu, wall, p.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("qune_ocr")
    ap.add_argument("--pages", type=int, default=4, help="pages of each kind (each turned in turn)")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--kinds", default=",".join(KINDS))
    ap.add_argument("--resources", default=None)
    a = ap.parse_args()
    env = dict(os.environ, OMP_THREAD_LIMIT="1", OMP_NUM_THREADS="1")
    rng = np.random.default_rng(7)
    texts = None
    extra = ["--resources", a.resources] if a.resources else []
    rows = []
    with tempfile.TemporaryDirectory() as d:
        pictures = []
        for kind in a.kinds.split(","):
            for i in range(a.pages):
                turn = [0, 90, 180, 270][i % 4]
                if kind == "a4":
                    grey = a4_page(rng, ["LATIN", "CYRILLIC", "GREEK", "LATIN"][i % 4], turn)
                else:
                    texts = texts or page_corpus.Texts()
                    grey = corpus_page(rng, texts, kind, turn)
                path = os.path.join(d, "%s%d.png" % (kind, i))
                Image.fromarray(grey).save(path, dpi=(300, 300))
                pictures.append((kind, turn, path))
        for kind, turn, path in pictures:
            best = {"ours": [1e9, 1e9, ""], "tess": [1e9, 1e9, ""]}
            for _ in range(a.repeat):
                for who, cmd in (("ours", [a.qune_ocr] + extra + ["--detect-orientation", path]),
                                 ("tess", ["tesseract", path, "-", "--psm", "0", "--dpi", "300"])):
                    cpu, wall, out = timed(cmd, env)
                    b = best[who]
                    b[0], b[1], b[2] = min(b[0], cpu), min(b[1], wall), out
            m = re.search(r"orientation=(\d+)", best["ours"][2])
            ours_turn = int(m.group(1)) if m else -1
            m = re.search(r"Rotate: (\d+)", best["tess"][2])
            tess_turn = int(m.group(1)) if m else -1
            rows.append((kind, turn, best["ours"][0], best["tess"][0], best["ours"][1], best["tess"][1],
                         ours_turn == turn, tess_turn == turn))
            print("%s turned %d: kit %.3f s cpu (%s), tesseract %.3f s cpu (%s)" % (
                kind, turn, best["ours"][0], ours_turn, best["tess"][0], tess_turn), flush=True)
    print()
    print("| page, one core | n | kit cpu s | tesseract cpu s | kit / tesseract (cpu) | kit / tesseract (wall) "
          "| kit turn right | tesseract turn right |")
    print("|---|---|---|---|---|---|---|---|")
    for kind in a.kinds.split(",") + ["all"]:
        r = [x for x in rows if kind in ("all", x[0])]
        if not r:
            continue
        oc, tc = [x[2] for x in r], [x[3] for x in r]
        ow, tw = [x[4] for x in r], [x[5] for x in r]
        print("| %s | %d | %.3f | %.3f | %.3f | %.3f | %d | %d |" % (
            kind, len(r), statistics.median(oc), statistics.median(tc), sum(oc) / sum(tc), sum(ow) / sum(tw),
            sum(x[6] for x in r), sum(x[7] for x in r)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
