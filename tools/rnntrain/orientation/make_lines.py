#!/usr/bin/python3
"""Training lines of the script-and-orientation network.

Draws lines of every script in its training faces, upright or upside down, writes each as a
PNG, then has `rnnfeatures --binary` (the kit's own thresholding, binary line normalization and
feature columns) turn them into the network's input, and lists the label of each line.

A page turned a quarter turn has vertical lines; the engine turns those back to horizontal
before reading and adds a quarter turn to the vote, so the network reads upright and
upside-down horizontal lines only: labels 4 * alphabet + 1 (upright) and + 3 (half turn).

usage: make_lines.py RNNFEATURES OUT_DIR [--per-class N] [--seed S]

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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("rnnfeatures")
    ap.add_argument("out")
    ap.add_argument("--per-class", type=int, default=500)
    ap.add_argument("--seed", type=int, default=53)
    a = ap.parse_args()
    os.makedirs(os.path.join(a.out, "png"), exist_ok=True)
    os.makedirs(os.path.join(a.out, "npy"), exist_ok=True)
    rng = np.random.default_rng(a.seed)
    rows, pairs = [], []
    for script in TRAINED:
        texts = st.split(st.sentences(script), "train")
        faces = st.FACES[script]["train"]
        index = st.ALPHABETS.index(script)
        for k in (0, 2):
            for n in range(a.per_class):
                short = rng.random() < 0.35
                text = st.snippet(rng, texts, 6, 14) if short else st.snippet(rng, texts, 15, 60)
                face = faces[int(rng.integers(len(faces)))]
                px = float(rng.uniform(16, 44))
                grey = render.draw(face, px, text, margin=int(rng.integers(2, 12)))
                grey = render.roughen(rng, grey, float(rng.choice([0, 0, 10, 25])))
                grey = render.turn(grey, 90 * k)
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
