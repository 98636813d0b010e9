#!/usr/bin/python3
"""Odd pictures through qune-ocr: pictures no scanner makes (a pixel, a strip of two rows, all
black, noise, 30000 pixels wide, text turned a quarter, light on dark, 16-bit, palette and
grey+alpha PNGs, real lines cut to their first or last two pixels) read with every language and
engine, on the line road and the page road. Build qune-ocr with SOLVIK_SANITIZE=ON to catch
memory faults; each run is bounded by a timeout.

  odd_pictures.py make DIR [--lines LINE.png ...]   writes the pictures (deterministic)
  odd_pictures.py run QUNE_OCR DIR [--procs N] [--langs eng,fra] [--timeout S]
      reads every picture of DIR every way and prints the runs that crashed, hung, printed a
      sanitizer report or ended with an exit status other than 0 (read) or 3 (unreadable);
      exit status 1 when any did.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

LANGS = ["eng", "fra", "deu", "spa", "ita", "por", "nld", "swe", "ell", "rus"]
TEXT = {"ell": "Η γρήγορη αλεπού 1234", "rus": "Быстрая лиса 1234"}
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"

# The ways a picture is read: the line road with both engines, the page road.
WAYS = [
    ("line-rnn", ["--engine", "rnn", "--layout", "line"]),
    ("line-classic", ["--engine", "classic", "--layout", "line", "--rereading", "on"]),
    ("page", ["--rereading", "on"]),
    ("page-rnn", ["--engine", "rnn", "--layout", "page"]),
]


def text_line(text, size=32, pad=8):
    font = ImageFont.truetype(FONT, size)
    box = font.getbbox(text)
    im = Image.new("L", (box[2] + 2 * pad, box[3] + 2 * pad), 255)
    ImageDraw.Draw(im).text((pad, pad), text, font=font, fill=0)
    return np.array(im)


def save(d, name, a, mode=None):
    im = Image.fromarray(a) if mode is None else Image.fromarray(a, mode)
    im.save(os.path.join(d, name + ".png"))


def make(d, lines):
    os.makedirs(d, exist_ok=True)
    rng = np.random.default_rng(110)
    u8 = np.uint8
    for w, h in [(1, 1), (1, 40), (40, 1), (300, 1), (1, 300), (400, 2), (400, 3), (2, 2), (3, 3)]:
        for v, tone in [(0, "black"), (255, "white")]:
            save(d, f"flat-{tone}-{w}x{h}", np.full((h, w), v, u8))
    save(d, "black-400x60", np.zeros((60, 400), u8))
    save(d, "white-400x60", np.full((60, 400), 255, u8))
    save(d, "grey-400x60", np.full((60, 400), 128, u8))
    yy, xx = np.mgrid[0:60, 0:400]
    save(d, "checker1-400x60", ((xx + yy) % 2 * 255).astype(u8))
    save(d, "checker8-400x60", (((xx // 8) + (yy // 8)) % 2 * 255).astype(u8))
    save(d, "noise-400x60", rng.integers(0, 256, (60, 400)).astype(u8))
    save(d, "noise-bw-400x60", (rng.integers(0, 2, (60, 400)) * 255).astype(u8))
    save(d, "noise-1200x900", rng.integers(0, 256, (900, 1200)).astype(u8))
    for n, (h, w) in [("wide-30000x40", (40, 30000)), ("tall-40x20000", (20000, 40))]:
        a = np.full((h, w), 255, u8)
        a[h // 3:2 * h // 3, w // 3:2 * w // 3] = 0
        save(d, n + "-bar", a)
        save(d, n + "-white", np.full((h, w), 255, u8))
        save(d, n + "-noise", rng.integers(0, 256, (h, w)).astype(u8))
    wide = np.full((40, 30000), 255, u8)
    t = text_line("wide picture words", 20, 2)[:40]
    for x in range(0, 30000 - t.shape[1], 3000):
        wide[:t.shape[0], x:x + t.shape[1]] = t
    save(d, "wide-30000x40-text", wide)
    dot = np.full((60, 400), 255, u8)
    dot[30, 200] = 0
    save(d, "dot-400x60", dot)
    dot = np.full((60, 400), 255, u8)
    dot[28:32, 198:202] = 0
    save(d, "dot4-400x60", dot)
    save(d, "huge-letter-A", text_line("A", 600, 20))
    save(d, "huge-letter-period", text_line(".", 600, 20))
    save(d, "small-text-6px", text_line("tiny words here", 6, 2))
    for lang in ["eng", "ell", "rus"]:
        a = text_line(TEXT.get(lang, "The quick brown fox, 1234 sheep."))
        save(d, f"text-{lang}", a)
        save(d, f"text-{lang}-rot90", np.ascontiguousarray(np.rot90(a)))
        save(d, f"text-{lang}-rot180", np.ascontiguousarray(np.rot90(a, 2)))
        save(d, f"text-{lang}-negative", (255 - a).astype(u8))
        save(d, f"text-{lang}-16bit", (a.astype(np.uint16) * 257), "I;16")
        Image.fromarray(a).convert("P", palette=Image.ADAPTIVE, colors=4).save(
            os.path.join(d, f"text-{lang}-palette.png"))
        Image.fromarray(np.dstack([a, np.full_like(a, 200)]), "LA").save(
            os.path.join(d, f"text-{lang}-grey-alpha.png"))
        Image.fromarray(np.dstack([a, 255 - a])).convert("LA").save(
            os.path.join(d, f"text-{lang}-alpha-ink.png"))
        Image.fromarray(np.dstack([a, a, a, np.full_like(a, 255)]), "RGBA").save(
            os.path.join(d, f"text-{lang}-rgba.png"))
        Image.fromarray(a).convert("1").save(os.path.join(d, f"text-{lang}-1bit.png"))
    for k, path in enumerate(lines):
        a = np.array(Image.open(path).convert("L"))
        base = f"line{k}"
        save(d, base + "-top2", np.ascontiguousarray(a[:2]))
        save(d, base + "-bottom2", np.ascontiguousarray(a[-2:]))
        save(d, base + "-left2", np.ascontiguousarray(a[:, :2]))
        save(d, base + "-right2", np.ascontiguousarray(a[:, -2:]))
        save(d, base + "-rot90", np.ascontiguousarray(np.rot90(a)))
        save(d, base + "-negative", (255 - a).astype(u8))
        h = a.shape[0]
        save(d, base + "-middle-row", np.ascontiguousarray(a[h // 2:h // 2 + 1]))


def one(args):
    qune, pic, way, opts, lang, timeout = args
    cmd = [qune] + opts + ["--lang", lang, pic]
    env = dict(os.environ, OMP_THREAD_LIMIT="1",
               ASAN_OPTIONS="detect_leaks=0:abort_on_error=0",
               UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        return (pic, way, lang, "timeout", "", "")
    err = p.stderr.decode("utf-8", "replace")
    out = p.stdout.decode("utf-8", "replace")
    bad = None
    if "AddressSanitizer" in err or "runtime error:" in err or "LeakSanitizer" in err:
        bad = "sanitizer"
    elif p.returncode < 0:
        bad = f"signal {-p.returncode}"
    elif p.returncode not in (0, 3):
        bad = f"exit {p.returncode}"
    return (pic, way, lang, bad, out, err)


def run(qune, d, procs, langs, timeout, ways):
    pics = sorted(os.path.join(d, f) for f in os.listdir(d) if f.endswith(".png"))
    jobs = [(qune, p, w, o, l, timeout) for p in pics for w, o in WAYS if w in ways for l in langs]
    faults = 0
    with concurrent.futures.ThreadPoolExecutor(procs) as ex:
        for pic, way, lang, bad, out, err in ex.map(one, jobs):
            name = os.path.basename(pic)
            if bad:
                faults += 1
                print(f"FAULT {bad}: {way} {lang} {name}")
                print("  " + "\n  ".join(err.strip().splitlines()[-12:]))
            else:
                print(f"ok {way} {lang} {name}: {out.strip()[:60]!r}")
            sys.stdout.flush()
    print(f"{len(jobs)} runs, {faults} faults")
    return 1 if faults else 0


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    m = sub.add_parser("make")
    m.add_argument("dir")
    m.add_argument("--lines", nargs="*", default=[])
    r = sub.add_parser("run")
    r.add_argument("qune")
    r.add_argument("dir")
    r.add_argument("--procs", type=int, default=4)
    r.add_argument("--langs", default=",".join(LANGS))
    r.add_argument("--ways", default=",".join(w for w, _ in WAYS))
    r.add_argument("--timeout", type=float, default=60)
    a = ap.parse_args()
    if a.cmd == "make":
        make(a.dir, a.lines)
        return 0
    return run(a.qune, a.dir, a.procs, a.langs.split(","), a.timeout, a.ways.split(","))


if __name__ == "__main__":
    sys.exit(main())
