#!/usr/bin/python3
"""The page corpus's A4 pages as a document camera captures them, and the page road's turn of them.

A page filling the frame of a 1280 x 720 camera spans about 470 pixels across, of a 1920 x 1080
one about 710; the capture straightens it at twice that. Each A4 page of a drawn part
(`page_corpus.py draw`, 300 dpi) is brought down to that span (a box filter and a slight blur,
the camera's optics), straightened at twice the span (bicubic), saved as JPEG without a
resolution, and turned 0, 90, 180 and 270 degrees clockwise.

    camera_pages.py draw CORPUS OUT [--part check[,PART...]]
    camera_pages.py judge QUNE_OCR OUT [--resources DIR] [--procs N] [--tesseract] [--camera]

judge reads every picture with qune-ocr as a user would and counts, by camera size and turn, the
pictures the page road turned upright, left as they lie, or turned to a wrong side; with
--tesseract, in the same run, what `tesseract --psm 0` (one thread, no resolution given, as the
pictures carry none) would turn them by. --camera reads them as the program's document capture
hands its pages on (`qune-ocr --camera`: a camera's capture).
"""
import argparse
import collections
import glob
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

from PIL import Image, ImageFilter

SPANS = {"720": 470, "1080": 710}
TRANSPOSE = {0: None, 90: Image.Transpose.ROTATE_270, 180: Image.Transpose.ROTATE_180, 270: Image.Transpose.ROTATE_90}
LANGUAGE = {"latin": "eng", "greek": "ell", "cyrillic": "rus"}
CAMERA_BLUR = 0.5


def draw(corpus, out, parts):
    """The camera pictures of the A4 pages of the parts (comma-separated); of several parts, each
    picture's name holds its part (the parts draw the same names)."""
    os.makedirs(out, exist_ok=True)
    names = parts.split(",")
    count = 0
    for part in names:
        pages = sorted(glob.glob(os.path.join(corpus, part, "*_page_*_000.png")))
        if not pages:
            sys.exit("no A4 pages in %s" % os.path.join(corpus, part))
        for f in pages:
            base = os.path.basename(f)[: -len("_000.png")] + ("_" + part if len(names) > 1 else "")
            page = Image.open(f).convert("L")
            for size, span in SPANS.items():
                high = round(page.height * span / page.width)
                seen = page.resize((span, high), Image.Resampling.BOX).filter(ImageFilter.GaussianBlur(CAMERA_BLUR))
                straightened = seen.resize((2 * span, 2 * high), Image.Resampling.BICUBIC)
                for turn, how in TRANSPOSE.items():
                    q = straightened if how is None else straightened.transpose(how)
                    q.save(os.path.join(out, "%s_%s_%03d.jpg" % (base, size, turn)), quality=92)
                    count += 1
    print("%d pictures in %s" % (count, out))


ONE_THREAD = dict(os.environ, OMP_NUM_THREADS="1", OMP_THREAD_LIMIT="1")


def verdict(told, turn):
    upright = (360 - turn) % 360  # turned clockwise, set upright counter-clockwise
    return "upright" if told == upright else "as it lies" if told == 0 else "wrong side"


def ours(qune, extra, f, script):
    p = subprocess.run([qune] + extra + ["--lang", LANGUAGE[script], f], capture_output=True, text=True,
                       timeout=600, env=ONE_THREAD)
    m = re.search(r"the page is turned (\d+) degrees counter-clockwise", p.stderr)
    return int(m.group(1)) if m else 0


def tesseract(f):
    """The counter-clockwise turn Tesseract finds the picture in (its "Rotate", the clockwise turn
    that sets it upright); 0 where it finds none."""
    p = subprocess.run(["tesseract", f, "-", "--psm", "0"], capture_output=True, text=True, timeout=600,
                       env=ONE_THREAD)
    m = re.search(r"Rotate: (\d+)", p.stdout)
    return int(m.group(1)) if p.returncode == 0 and m else 0


def judge(qune, out, resources, procs=1, with_tesseract=False, camera=False):
    extra = (["--resources", resources] if resources else []) + (["--camera"] if camera else [])
    files = sorted(glob.glob(os.path.join(out, "*.jpg")))

    def one(f):
        name = os.path.basename(f)[:-4]
        fields = name.split("_")
        told = ours(qune, extra, f, fields[0])
        return name, int(fields[-2]), int(fields[-1]), told, tesseract(f) if with_tesseract else None

    tally, peer = collections.Counter(), collections.Counter()
    with ThreadPoolExecutor(procs) as pool:
        for name, size, turn, told, tess in pool.map(one, files):
            tally[(size, turn, verdict(told, turn))] += 1
            if tess is not None:
                peer[(size, turn, verdict(tess, turn))] += 1
            print(name, told, verdict(told, turn), "" if tess is None else "tesseract %d %s" % (tess, verdict(tess, turn)),
                  flush=True)
    kinds = ("upright", "as it lies", "wrong side")
    print("| camera | turn | upright | as it lies | wrong side |" + (" tesseract: upright / as it lies / wrong side |"
                                                                 if with_tesseract else ""))
    print("|---|---|---|---|---|" + ("---|" if with_tesseract else ""))
    for size in sorted({k[0] for k in tally}):
        for turn in TRANSPOSE:
            row = "| %dp | %d | " % (size, turn) + " | ".join(str(tally[(size, turn, k)]) for k in kinds) + " |"
            if with_tesseract:
                row += " " + " / ".join(str(peer[(size, turn, k)]) for k in kinds) + " |"
            print(row)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="command", required=True)
    d = sub.add_parser("draw")
    d.add_argument("corpus")
    d.add_argument("out")
    d.add_argument("--part", default="check")
    j = sub.add_parser("judge")
    j.add_argument("qune_ocr")
    j.add_argument("out")
    j.add_argument("--resources")
    j.add_argument("--procs", type=int, default=1)
    j.add_argument("--tesseract", action="store_true", help="and tesseract --psm 0 in the same run")
    j.add_argument("--camera", action="store_true", help="read as a camera's captures (qune-ocr --camera)")
    a = ap.parse_args()
    if a.command == "draw":
        draw(a.corpus, a.out, a.part)
    else:
        judge(a.qune_ocr, a.out, a.resources, a.procs, a.tesseract, a.camera)


if __name__ == "__main__":
    main()
