#!/usr/bin/python3
"""Training lines of the script-and-orientation network.

Draws lines of every script in its training faces, upright or upside down, writes each as a
PNG, then has `rnnfeatures --binary` (the kit's own thresholding, binary line normalization and
feature columns) turn them into the network's input, and lists the label of each line.

A page turned a quarter turn has vertical lines; the engine turns those back to horizontal
before reading and adds a quarter turn to the vote, so the network reads upright and
upside-down horizontal lines: labels 4 * alphabet + 1 (upright) and + 3 (half turn).

Lines of turned characters (labels + 1 and + 3: a row of characters each turned a quarter
turn) teach the network what a page's characters read across the lines look like, which the
engine meets when it reads the columns of a CJK page or the wrong axis of a turned page.

usage: make_lines.py RNNFEATURES OUT_DIR [--per-class N] [--sideways N] [--scripts A,B] [--seed S]

The same command writes the same files.
"""
import argparse
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import render  # noqa: E402
import script_text as st  # noqa: E402

TRAINED = ["ARABIC", "CHINESE", "JAPANESE", "KOREAN", "LATIN", "THAI", "GREEK", "CYRILLIC", "HEBREW"]


SIDEWAYS_MORE = {"CHINESE", "JAPANESE", "KOREAN"}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("rnnfeatures")
    ap.add_argument("out")
    ap.add_argument("--per-class", type=int, default=500)
    ap.add_argument("--sideways", type=int, default=None,
                    help="lines of turned characters per script and quarter turn (CJK: twice as many); "
                         "default half of --per-class")
    ap.add_argument("--scripts", default=",".join(TRAINED))
    ap.add_argument("--seed", type=int, default=53)
    a = ap.parse_args()
    os.makedirs(os.path.join(a.out, "png"), exist_ok=True)
    os.makedirs(os.path.join(a.out, "npy"), exist_ok=True)
    sideways = a.per_class // 2 if a.sideways is None else a.sideways
    rows, pairs = [], []
    for script in a.scripts.split(","):
        # One generator a script, so that a script's lines do not depend on the others drawn.
        rng = np.random.default_rng([a.seed, TRAINED.index(script)])
        texts = st.split(st.sentences(script), "train")
        if script != "LATIN":
            texts = [t for t in (st.without_latin(t) for t in texts) if len(t) >= 6]
        faces = st.FACES[script]["train"]
        index = st.ALPHABETS.index(script)
        for k in (0, 1, 2, 3):
            if k in (0, 2):
                count = a.per_class
            else:
                count = sideways * (2 if script in SIDEWAYS_MORE else 1)
            for n in range(count):
                r = rng.random()
                if r < 0.1:
                    text = st.snippet(rng, texts, 3, 6)
                elif r < 0.45:
                    text = st.snippet(rng, texts, 7, 14)
                else:
                    text = st.snippet(rng, texts, 15, 60 if k in (0, 2) else 30)
                face = faces[int(rng.integers(len(faces)))]
                style = rng.random()
                if style < 0.2:
                    face += " Bold"
                elif style < 0.3 and script not in SIDEWAYS_MORE:
                    face += " Italic"
                px = float(rng.uniform(12, 56))
                margin = int(rng.integers(2, 12))
                if k in (0, 2):
                    grey = render.draw(face, px, text, margin=margin)
                else:
                    grey = render.sideways(face, px, text, 90 * k, margin=margin)
                grey = render.degrade(rng, grey)
                grey = render.roughen(rng, grey, float(rng.choice([0, 0, 10, 25, 40])))
                if k == 2:
                    grey = render.turn(grey, 180)
                name = "%s_%d_%04d" % (script.lower(), k, n)
                png = os.path.join(a.out, "png", name + ".png")
                Image.fromarray(grey).save(png)
                label = 4 * index + 1 + k
                rows.append((name, label, script, k, face, text))
                pairs += [png, os.path.join(a.out, "npy", name + ".npy")]
    failed = set()
    for i in range(0, len(pairs), 400):
        p = subprocess.run([a.rnnfeatures, "--binary"] + pairs[i:i + 400], capture_output=True, text=True)
        for line in p.stderr.splitlines():
            failed.add(os.path.splitext(os.path.basename(line.split(":")[0]))[0])
    with open(os.path.join(a.out, "labels.tsv"), "w") as f:
        for r in rows:
            if r[0] not in failed:
                f.write("\t".join(str(x) for x in r) + "\n")
    print("%d lines, %d not readable" % (len(rows), len(failed)))


if __name__ == "__main__":
    main()
