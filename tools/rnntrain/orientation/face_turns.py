#!/usr/bin/python3
"""Pages in named faces turned four ways: the script-and-orientation engine against Tesseract.

Each page is laid out as the page sweep's fonts set lays its pages (tools/ocrpages/font_sweep.py:
a heading 1.4 times the body's size and two paragraphs of catalog prose, 300 dpi), in every face,
size, language and seed asked, and turned 0, 90, 180 and 270 degrees counter-clockwise. Every
picture is read by `qune-ocr --detect-orientation` and `tesseract --psm 0` (one thread each),
and a table tells per face how many each found turned right.

Two parts: "tune" (seed 1, English and Dutch, 9, 11 and 14 points) may be looked at while
mending; "check" (seed 5, French, German and Swedish, 8, 10, 12 and 16 points) is only measured.
--faces defaults to the OCR faces (OCR-A and its styles, OCR-B and its styles), monospaced faces
beside them and one proportional face.

usage: face_turns.py QUNE_OCR OUT [--part tune|check] [--faces "A|B"] [--procs 3]
                     [--tesseract-from TSV]

OUT/NAME-tT.png are the pictures (drawn when missing), OUT/answers.tsv every answer (name, turn,
ours, our confidence, Tesseract's turn as ours counts it). --tesseract-from takes Tesseract's
answers from an earlier answers.tsv of the same pictures instead of asking it again.
"""
import argparse
import itertools
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "ocrpages"))
sys.path.insert(0, os.path.join(HERE, ".."))

FACES = ["OCR B", "OCR B Oblique", "OCR B S", "OCRA", "OCRACondensed", "OCRABold", "OCRAItalic",
         "DejaVu Sans Mono", "Liberation Mono", "FreeMono", "IBM 3270", "Noto Mono", "Liberation Serif"]
PARTS = {
    "tune": dict(seeds=[1], languages=["eng", "nld"], points=[9, 11, 14]),
    "check": dict(seeds=[5], languages=["fra", "deu", "swe"], points=[8, 10, 12, 16]),
}
TURNS = [0, 90, 180, 270]


def draw(out, faces, part):
    import font_sweep
    from PIL import Image
    spec = PARTS[part]
    pictures, prose = [], {}
    for face, points, language, seed in itertools.product(faces, spec["points"], spec["languages"], spec["seeds"]):
        name = "%s-%s-%gpt-s%d" % (face.replace(" ", ""), language, points, seed)
        paths = [os.path.join(out, "%s-t%d.png" % (name, t)) for t in TURNS]
        if not all(os.path.exists(p) for p in paths):
            if language not in prose:
                prose[language] = font_sweep.catalog_prose(language)
            grey, _ = font_sweep.draw_page(dict(sentences=prose[language], seed=seed, points=points, face=face,
                                                heading_face=face))
            for t, p in zip(TURNS, paths):
                Image.fromarray(grey).rotate(t, expand=True).save(p, dpi=(300, 300))
        pictures += [(name, t, p) for t, p in zip(TURNS, paths)]
    return pictures


def ours(qune, path, resources):
    command = [qune] + (["--resources", resources] if resources else []) + ["--detect-orientation", path]
    text = subprocess.run(command, capture_output=True, text=True).stdout
    m = re.search(r"orientation=(\d+) confidence=([\d.]+)", text)
    return (int(m.group(1)), m.group(2)) if m else (-1, "")


def tesseract(path):
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    text = subprocess.run(["tesseract", path, "-", "--psm", "0"], capture_output=True, text=True, env=env).stdout
    m = re.search(r"Orientation in degrees: (\d+)", text)
    # Tesseract tells the turn that sets the page upright, clockwise: a page turned 90 degrees
    # counter-clockwise is its 270.
    return (360 - int(m.group(1))) % 360 if m else -1


def main():
    a = argparse.ArgumentParser()
    a.add_argument("qune_ocr")
    a.add_argument("out")
    a.add_argument("--part", default="tune", choices=sorted(PARTS))
    a.add_argument("--faces", default="|".join(FACES))
    a.add_argument("--procs", type=int, default=3)
    a.add_argument("--resources")
    a.add_argument("--tesseract-from")
    args = a.parse_args()
    os.makedirs(args.out, exist_ok=True)
    faces = [f for f in args.faces.split("|") if f]
    pictures = draw(args.out, faces, args.part)
    earlier = {}
    if args.tesseract_from:
        with open(args.tesseract_from) as f:
            for line in f:
                cells = line.rstrip("\n").split("\t")
                earlier[(cells[0], int(cells[1]))] = int(cells[4])

    def judge(picture):
        name, turn, path = picture
        found, confidence = ours(args.qune_ocr, path, args.resources)
        peer = earlier[(name, turn)] if (name, turn) in earlier else tesseract(path)
        return name, turn, found, confidence, peer

    with ThreadPoolExecutor(args.procs) as pool:
        answers = list(pool.map(judge, pictures))
    with open(os.path.join(args.out, "answers.tsv"), "w") as f:
        for row in answers:
            f.write("\t".join(map(str, row)) + "\n")
    print("| face | pictures | ours right | Tesseract right |")
    print("|---|---|---|---|")
    total = [0, 0, 0]
    for face in faces:
        key = face.replace(" ", "") + "-"
        rows = [r for r in answers if r[0].startswith(key)]
        right, peer = sum(r[2] == r[1] for r in rows), sum(r[4] == r[1] for r in rows)
        print("| %s | %d | %d | %d |" % (face, len(rows), right, peer))
        total = [total[0] + len(rows), total[1] + right, total[2] + peer]
    print("| all | %d | %d | %d |" % tuple(total))
    for r in answers:
        if r[2] != r[1]:
            print("wrong: %s turned %d found %d (%s)" % (r[0], r[1], r[2], r[3]))


if __name__ == "__main__":
    main()
