#!/usr/bin/python3
"""receipt_box_lines.py: every line cut from a drawn receipt is labelled with a line (or one piece of
a line) printed on that receipt, and Tesseract reads its picture nearer that label than any other
line of the receipt (most loose cuts too, though they carry the neighbours' feet and tops); loose cuts reach
past their line's box into the paper above or below; a training shard holds the same lines as
the network sees them and comes out the same when made again; seeds are kept apart from every
judged receipt part and from the page road's receipt lines. The road's mix (--mix road): its
shard's features are those rnnfeatures --line-road makes of each line's picture in the view its
look names, its receipts print ampersands, letters opening a line and tax codes after amounts,
its seeds and shards apart from the box cuts'. The marks mix (--mix marks): pens' and stamps' marks
beside the print at a line's ends, the label the print's alone, the same cuts without the marks
when drawn --unmarked.

usage: check_receipt_box_lines.py BUILD_DIR WORKDIR
Exit 0 on success, 1 on a failure, 77 when numpy, PIL, the Pango bindings or tesseract are missing.
"""
import os
import shutil
import subprocess
import sys

try:
    import numpy
    import PIL  # noqa: F401
    import gi  # noqa: F401
    import cairo  # noqa: F401
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)
if shutil.which("tesseract") is None:
    print("skipped: no tesseract")
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
from checks import check, distance, exit_status  # noqa: E402
import collections  # noqa: E402
import json  # noqa: E402
import re  # noqa: E402
import random  # noqa: E402
import receipt_box_lines as rbl  # noqa: E402
import receipt_page_lines as rpl  # noqa: E402

BUILD, WORK = sys.argv[1], sys.argv[2]
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
MAKER = os.path.join(os.path.dirname(HERE), "receipt_box_lines.py")
rnnfeatures = os.path.join(BUILD, "tools", "rnntrain", "rnnfeatures")

# A judging set of three receipts.
out = os.path.join(WORK, "check")
r = subprocess.run([sys.executable, MAKER, out, "--check", "3", "--procs", "1"], capture_output=True, text=True)
check(r.returncode == 0, "receipt_box_lines.py --check 3 ran: %s" % r.stderr[-400:])
rows = [row.split("\t") for row in open(os.path.join(out, "lines.tsv"), encoding="utf-8").read().split("\n")[1:] if row]
check(len(rows) >= 40, "three receipts give their lines (%d)" % len(rows))

printed = {}
for seed in range(rbl.CHECK_SEED_BASE + 1, rbl.CHECK_SEED_BASE + 4):
    _, texts, pieces, _, _ = rbl.draw_receipt(seed, rbl.rp.CHECK_FACES)
    printed[seed] = {" ".join(t[4].split("\t")) for t in texts} | {p[5] for p in pieces}

labels = {}
for name, _, look, face, _, _ in rows:
    label = open(os.path.join(out, name + ".gt.txt"), encoding="utf-8").read().strip()
    seed = int(face.split("-")[1])
    labels.setdefault(seed, []).append((name, label, look))
    check(label in printed.get(seed, ()), "%s (%s): %r is printed on receipt %d" % (name, look, label, seed))
loose = sum("-loose" in look for _, _, look, _, _, _ in rows)
check(0.5 * len(rows) <= loose <= 0.9 * len(rows), "most lines, not all, are cut loosely (%d of %d)" % (loose, len(rows)))

# Tesseract reads each picture cut close nearer its own label than any other line of its receipt,
# and most of those cut loosely (on the rest the neighbours' halves beat it, the label still right).
loose_near = []
for seed, named in labels.items():
    for name, label, look in named:
        read = subprocess.run(["tesseract", os.path.join(out, name + ".png"), "-", "--psm", "7", "-l", "eng"],
                              capture_output=True, text=True, env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout.strip()
        others = [distance(read.upper(), other.upper()) for _, other, _ in named if other != label]
        near = not read or not others or distance(read.upper(), label.upper()) <= min(others)
        if "-loose" in look:
            loose_near.append(near)
        else:
            check(near, "%s (%s): Tesseract read %r, nearer its label %r than another line" % (name, look, read, label))
check(sum(loose_near) >= 0.75 * len(loose_near), "Tesseract reads %d of %d loose cuts nearer their labels"
      % (sum(loose_near), len(loose_near)))

# A loose cut reaches past its box into the receipt above or below; a tight one holds the box with
# PAD pixels around.
grey, texts, pieces, _, _ = rbl.draw_receipt(rbl.CHECK_SEED_BASE + 1, rbl.rp.CHECK_FACES)
scale = 100 / rbl.rp.PRINT_DPI
for k in range(40):
    rng = random.Random(k)
    x0, y0, x1, y1, _ = texts[len(texts) // 2]
    picture, looks = rbl.cut(rng, grey, (x0, y0, x1, y1), scale)
    rows_of_box = (y1 - y0) * scale
    if "loose" in looks:
        check(picture.shape[0] >= rows_of_box + 2 * rbl.PAD[0] + rbl.LOOSE_REACH[0] * rows_of_box - 2,
              "loose cut %d: %d rows, past the box's %.1f" % (k, picture.shape[0], rows_of_box))
    else:
        check(rows_of_box + 2 * rbl.PAD[0] - 2 <= picture.shape[0] <= rows_of_box + 2 * rbl.PAD[1] + 2,
              "tight cut %d: %d rows about the box's %.1f" % (k, picture.shape[0], rows_of_box))

# A training shard of two receipts: the network's input of every line, long enough for its label,
# the same bytes when made again.
shards = []
for run in ("a", "b"):
    folder = os.path.join(WORK, run)
    r = subprocess.run([sys.executable, MAKER, folder, "--rnnfeatures", rnnfeatures, "--shards",
                        "%d:%d" % (rbl.FIRST_SHARD, rbl.FIRST_SHARD + 1), "--pages", "2", "--procs", "1"],
                       capture_output=True, text=True)
    check(r.returncode == 0, "a training shard made: %s" % r.stderr[-300:])
    shards.append(numpy.load(os.path.join(folder, "train-%05d.npz" % rbl.FIRST_SHARD)))
shard = shards[0]
metas = json.loads(str(shard["meta"]))
check(len(metas) == len(shard["lengths"]) >= 20, "the shard holds the receipts' lines (%d)" % len(metas))
check(int(shard["lengths"].sum()) == shard["grey"].shape[0], "the shard's frames are its pictures' lengths")
check(all(n >= 2 * len(m["text"]) + 2 for n, m in zip(shard["lengths"], metas)), "every picture long enough")
check(all(m["kind"] == "receipt" and m["look"].startswith("boxcut-") for m in metas), "receipt lines, their looks named")
check(all(numpy.array_equal(shards[0][k], shards[1][k]) for k in ("grey", "lengths", "meta")),
      "the shard comes out the same when made again")

# Seeds apart: past every judged receipt part (seeds 1 to 6040) and the page road's receipt lines,
# training, validation, judging and tuning each their own; shards reaching past them refused.
check(rbl.TRAIN_SEED_BASE > rpl.CHECK_SEED_BASE + 1000 and
      rbl.TRAIN_SEED_BASE + rbl.SEEDS_PER_SHARD * (rbl.LAST_SHARD - rbl.FIRST_SHARD) <= rbl.VAL_SEED_BASE and
      rbl.VAL_SEED_BASE + rbl.SEEDS_PER_SHARD <= rbl.CHECK_SEED_BASE and
      rbl.CHECK_SEED_BASE + rbl.SEEDS_PER_SHARD <= rbl.TUNE_SEED_BASE,
      "seeds apart: training %d on, validation %d on, judging %d on, tuning %d on"
      % (rbl.TRAIN_SEED_BASE + 1, rbl.VAL_SEED_BASE + 1, rbl.CHECK_SEED_BASE + 1, rbl.TUNE_SEED_BASE + 1))
for bad in ("%d:%d" % (rbl.LAST_SHARD, rbl.LAST_SHARD + 1), "%d:%d" % (rbl.FIRST_SHARD - 1, rbl.FIRST_SHARD)):
    r = subprocess.run([sys.executable, MAKER, os.path.join(WORK, "refused"), "--rnnfeatures", rnnfeatures, "--shards", bad],
                       capture_output=True, text=True)
    check(r.returncode != 0 and "shards" in r.stderr, "shards %s refused: %s" % (bad, r.stderr.strip()[-200:]))

# The road's mixes: the same receipts' lines as the line road reads them, each line's frames those
# of rnnfeatures --line-road in the view its look names ("road" by the road's cut alone, "road2"
# by its whole preparation); the lines the road takes for no line are left out.
road = rbl.MIXES["road"]
for mix, flags in (("road", ["--line-road-cut-only"]), ("road2", [])):
    m = rbl.MIXES[mix]
    made = [line for seed in range(m.train_seed + 1, m.train_seed + 3)
            for line in rbl.receipt_lines(seed, rbl.rp.TUNE_FACES, m)]
    labels = [label for _, label, _ in made]
    check(any("&" in l for l in labels) and any(re.search(r"\d\.\d\d (SR|ZR|S|Z|T)$", l) for l in labels),
          "%s: its receipts print ampersands and tax codes one space after amounts" % mix)
    views = collections.Counter(meta["view"] for _, _, meta in made)
    check(views["grown"] > 0 and views["whole"] > 0, "%s: both of the road's views are trained (%s)" % (mix, dict(views)))
    folder = os.path.join(WORK, mix)
    r = subprocess.run([sys.executable, MAKER, folder, "--mix", mix, "--rnnfeatures", rnnfeatures, "--shards",
                        "%d:%d" % (m.first_shard, m.first_shard + 1), "--pages", "2", "--procs", "1"],
                       capture_output=True, text=True)
    check(r.returncode == 0, "%s: a shard made: %s" % (mix, r.stderr[-300:]))
    shard = numpy.load(os.path.join(folder, "train-%05d.npz" % m.first_shard))
    metas = json.loads(str(shard["meta"]))
    check(metas and all(meta["look"].startswith("roadcut-") for meta in metas), "%s: the road's lines, their looks named" % mix)
    kept = {}
    for k, (image, label, meta) in enumerate(made):
        png, npy = os.path.join(folder, "%03d.png" % k), os.path.join(folder, "%03d.npy" % k)
        image.save(png)
        f = subprocess.run([rnnfeatures, "--line-road", meta["view"]] + flags + [png, npy], capture_output=True)
        if f.returncode == 0:
            g = numpy.clip(numpy.rint((1.0 - numpy.load(npy)) * 128.0), 0, 255).astype(numpy.uint8)
            if g.shape[0] >= 2 * len(label) + 2:
                kept.setdefault((label, meta["look"]), []).append(g)
    starts = numpy.concatenate([[0], numpy.cumsum(shard["lengths"])])
    matched = sum(any(numpy.array_equal(shard["grey"][starts[i]:starts[i + 1]], g)
                      for g in kept.get((meta["text"], meta["look"]), [])) for i, meta in enumerate(metas))
    check(matched == len(metas) == sum(len(v) for v in kept.values()),
          "%s: every line of the shard is rnnfeatures --line-road %s's of its picture (%d of %d, %d cut)"
          % (mix, " ".join(flags), matched, len(metas), sum(len(v) for v in kept.values())))
road2 = rbl.MIXES["road2"]
check(road2.first_shard >= road.last_shard and road2.train_seed >= road.tune_seed + rbl.SEEDS_PER_SHARD and
      road2.train_seed + rbl.SEEDS_PER_SHARD * (road2.last_shard - road2.first_shard) <= road2.val_seed and
      road2.val_seed + rbl.SEEDS_PER_SHARD <= road2.check_seed and road2.val_shard != road.val_shard,
      "road2's shards (%d on, val-%05d) and seeds (%d on) apart from road's" % (road2.first_shard, road2.val_shard,
                                                                              road2.train_seed + 1))
check(road.first_shard >= rbl.LAST_SHARD and road.train_seed >= rbl.TUNE_SEED_BASE + rbl.SEEDS_PER_SHARD and
      road.train_seed + rbl.SEEDS_PER_SHARD * (road.last_shard - road.first_shard) <= road.val_seed and
      road.val_seed + rbl.SEEDS_PER_SHARD <= road.check_seed and road.check_seed + rbl.SEEDS_PER_SHARD <= road.tune_seed and
      road.val_shard != rbl.VAL_SHARD,
      "the road's shards (%d on, val-%05d) and seeds (%d on) apart from the box cuts'"
      % (road.first_shard, road.val_shard, road.train_seed + 1))

# The earlier mixes draw the same lines as when their shards were made (a new mix's attributes
# default to theirs): the digest of one training and one judging receipt's lines, pictures, labels
# and metas each, as the trained shards hold them (the drawing depends on the installed fonts).
import hashlib  # noqa: E402
DRAWN = {"box": "1ba2803e4c09dc9b846b3b1cecca3246c31a122fe83996899fd36175a9e6222b",
         "road": "b08b1ccb4b72af2232b907a462c2ab3866aa9841adafc3b27fd389740e0d03d2",
         "road2": "e814a5277bfdaa9fad1d3aca16d6df2ade6f21f61a80115bf1a5411def97dbef",
         "road3": "32a51770455f802a7a2ba81f52bd1a9c564793097f0eff0592bdf651146a3283",
         "narrow": "cfe7b4d62e94e34737d9952b1a87b97e5a0652e9d5b2060d1006fb5608317f4a",
         "till": "24d4f8a62ccd0d9afba1b63e05d88c009e70be7d2ec5a27490b75d65406e12bb"}
for mix, digest in sorted(DRAWN.items()):
    m = rbl.MIXES[mix]
    h = hashlib.sha256()
    for seed, faces in ((m.train_seed + 1, rbl.rp.TUNE_FACES), (m.check_seed + 1, rbl.rp.CHECK_FACES)):
        for image, label, meta in rbl.receipt_lines(seed, faces, m):
            h.update(image.tobytes())
            h.update(repr(image.size).encode())
            h.update(label.encode())
            h.update(json.dumps(meta, sort_keys=True).encode())
    check(h.hexdigest() == digest, "%s: its receipts' lines drawn as before (%s)" % (mix, h.hexdigest()))

# The narrow mix: every receipt thermal in the condensed face or hairline strokes, scanned at
# 150 to 200 dpi, its lines legible (dark ink against the paper unless paled); its shards,
# validation shard and seeds apart from every other mix's.
narrow = rbl.MIXES["narrow"]
made = [line for seed in range(narrow.train_seed + 1, narrow.train_seed + 7)
        for line in rbl.receipt_lines(seed, rbl.rp.TUNE_FACES, narrow)]
looks = [meta["look"] for _, _, meta in made]
check(all("-thermal-" in l and ("-condensed-" in l or "-thinprint-" in l) for l in looks),
      "narrow: every line thermal, condensed or thin (%s)" % sorted(set(looks))[:3])
check(any("-condensed-" in l for l in looks) and any("-thinprint-" in l for l in looks) and
      not any("-condensed-thinprint-" in l for l in looks), "narrow: each face, never both at once")
check(all(150 <= meta["dpi"] <= 200 for _, _, meta in made), "narrow: scanned at 150 to 200 dpi")
# Lines not paled on purpose keep ink well darker than their paper (hairlines too), but for a few
# greyed out at the strip's side.
kept = [(image, label) for image, label, meta in made if "-pale-" not in meta["look"]]
faint = [label for image, label in kept if numpy.asarray(image).min() > 0.6 * numpy.median(numpy.asarray(image))]
check(len(faint) <= 0.05 * len(kept), "narrow: lines not paled keep dark ink (%d of %d faint: %s)"
      % (len(faint), len(kept), faint[:4]))


def apart(mix, older):
    """A newer mix's shards, validation shard and seeds apart from the older mixes' and in order."""
    others = [rbl.MIXES[name] for name in older]
    check(all(mix.first_shard >= m.last_shard or mix.last_shard <= m.first_shard for m in others) and
          all(mix.val_shard != m.val_shard for m in others) and
          all(mix.train_seed >= m.tune_seed + rbl.SEEDS_PER_SHARD for m in others) and
          mix.train_seed + rbl.SEEDS_PER_SHARD * (mix.last_shard - mix.first_shard) <= mix.val_seed and
          mix.val_seed + rbl.SEEDS_PER_SHARD <= mix.check_seed <= mix.tune_seed - rbl.SEEDS_PER_SHARD,
          "%s: shards %d on (val-%05d) and seeds %d on apart from %s" % (mix.name, mix.first_shard, mix.val_shard,
                                                                       mix.train_seed + 1, ", ".join(older)))


apart(narrow, ("box", "road", "road2", "road3"))

# The till mix: receipts printed in tills' bitmap faces, the training receipts in the training
# faces alone and the judging ones in faces of their own; the faces' letters where their codes
# say (a face read with its glyphs shifted by one prints "!" for a space and "N" for "M");
# every line's label printed on its receipt, Tesseract reading most lines nearer their own label
# than another line's; tax rates and ampersands among the labels; shards the same when made again.
import till_face  # noqa: E402
till = rbl.MIXES["till"]
check(not set(till_face.TUNE_FACES) & set(till_face.CHECK_FACES), "till: judging faces apart from training faces")
for face in till_face.TUNE_FACES + till_face.CHECK_FACES:
    glyphs, cell, width = till_face.font(face)
    ink = {c: glyphs[c] for c in " .MNOD0%I"}
    lower = ink["."][: cell // 2].sum()
    check(ink[" "].sum() == 0 and lower == 0 and 0 < ink["."].sum() < ink["I"].sum() < ink["M"].sum() and
          all(not numpy.array_equal(ink[a], ink[b]) for a, b in ("MN", "OD", "O0", "D0")),
          "till: %s's letters where their codes say" % face)
for faces, check_side in ((rbl.rp.TUNE_FACES, False), (rbl.rp.CHECK_FACES, True)):
    seeds = range(till.check_seed + 1, till.check_seed + 4) if check_side else range(till.train_seed + 1, till.train_seed + 4)
    drawn = [till_face.draw(seed, check=check_side) for seed in seeds]
    names = {d[4] for d in drawn}
    check(names <= set(till_face.CHECK_FACES if check_side else till_face.TUNE_FACES),
          "till: %s receipts in %s faces (%s)" % ("judging" if check_side else "training",
                                                   "judging" if check_side else "training", sorted(names)))
tout = os.path.join(WORK, "till-check")
r = subprocess.run([sys.executable, MAKER, tout, "--mix", "till", "--check", "2", "--procs", "1"], capture_output=True, text=True)
check(r.returncode == 0, "--mix till --check 2 ran: %s" % r.stderr[-400:])
trows = [row.split("\t") for row in open(os.path.join(tout, "lines.tsv"), encoding="utf-8").read().split("\n")[1:] if row]
tprinted = {}
for seed in (till.check_seed + 1, till.check_seed + 2):
    _, texts, pieces, _, _ = rbl.draw_receipt(seed, rbl.rp.CHECK_FACES, till)
    tprinted[seed] = {" ".join(t[4].split("\t")) for t in texts} | {p[5] for p in pieces}
tlabels = collections.defaultdict(list)
for name, _, look, face, _, dpi in trows:
    label = open(os.path.join(tout, name + ".gt.txt"), encoding="utf-8").read().strip()
    seed = int(face.split("-")[1])
    tlabels[seed].append((name, label))
    check("-thermal-tillface-" in look and 150 <= int(dpi) <= 200 and label in tprinted[seed],
          "till: %s (%s, %s dpi): %r printed on receipt %d" % (name, look, dpi, label, seed))
near = []
for seed, named in tlabels.items():
    for name, label in named:
        read = subprocess.run(["tesseract", os.path.join(tout, name + ".png"), "-", "--psm", "7", "-l", "eng"],
                              capture_output=True, text=True, env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout.strip()
        others = [distance(read.upper(), o.upper()) for _, o in named if o != label]
        near.append(not others or distance(read.upper(), label.upper()) <= min(others))
check(len(near) >= 30 and sum(near) >= 0.8 * len(near), "till: Tesseract reads %d of %d lines nearer their own labels"
      % (sum(near), len(near)))
tmade = [label for seed in range(till.train_seed + 1, till.train_seed + 11)
         for _, label, _ in rbl.receipt_lines(seed, rbl.rp.TUNE_FACES, till)]
check(sum(bool(re.search(r"\d%", l)) for l in tmade) >= 0.04 * len(tmade) and sum("&" in l for l in tmade) >= 5,
      "till: tax rates (%d) and ampersands (%d) among %d lines" % (sum(bool(re.search(r"\d%", l)) for l in tmade),
                                                                   sum("&" in l for l in tmade), len(tmade)))
tshards = []
for run in ("ta", "tb"):
    folder = os.path.join(WORK, run)
    r = subprocess.run([sys.executable, MAKER, folder, "--mix", "till", "--rnnfeatures", rnnfeatures, "--shards",
                        "%d:%d" % (till.first_shard, till.first_shard + 1), "--pages", "1", "--procs", "1"],
                       capture_output=True, text=True)
    check(r.returncode == 0, "till: a shard made: %s" % r.stderr[-300:])
    tshards.append(numpy.load(os.path.join(folder, "train-%05d.npz" % till.first_shard)))
tmetas = json.loads(str(tshards[0]["meta"]))
check(len(tmetas) >= 10 and all(m["look"].startswith("roadcut-") and "-tillface-" in m["look"] for m in tmetas) and
      all(numpy.array_equal(tshards[0][k], tshards[1][k]) for k in ("grey", "lengths", "meta")),
      "till: a shard of the road's lines (%d), the same when made again" % len(tmetas))
apart(till, [name for name in rbl.MIXES if name not in ("till", "marks")])

# Pen and stamp marks (pen_marks.draw), every kind at each end of a printed box on blank paper: on
# the end asked for, beside the print (no ink over the box's middle), reaching into the box only
# when drawn over its edge (by the pen's width at most otherwise), the extent it reports holding
# its ink on the line's rows; at the strip's edge it goes to the other end, never off the paper.
import pen_marks  # noqa: E402
LH = 40
BOX = (500, 180, 1100, 180 + LH)
for kind, _ in pen_marks.KINDS:
    for side in ("left", "right"):
        faults = []
        for k in range(12):
            grey = numpy.ones((400, 1600), numpy.float32)
            got = pen_marks.draw(random.Random(k * 97 + 5), grey, BOX, kind=kind, side=side)
            if got is None:
                faults.append("%d: not drawn" % k)
                continue
            got_kind, got_side, over, mx0, mx1 = got
            ink = grey < 0.9
            into = (mx1 - BOX[0]) if side == "left" else (BOX[2] - mx0)
            rows = numpy.nonzero(ink[BOX[1]:BOX[3]].any(axis=0))[0]
            if got_kind != kind or got_side != side:
                faults.append("%d: drew %s %s" % (k, got_kind, got_side))
            if ink[:, BOX[0] + LH:BOX[2] - LH].any():
                faults.append("%d: ink over the print's middle" % k)
            if into > (0.4 if over else 0.15) * LH + 2:
                faults.append("%d: %.1f px into the box (over %s)" % (k, into, over))
            if rows.size and (rows.min() < mx0 - 0.15 * LH or rows.max() > mx1 + 0.15 * LH):
                faults.append("%d: ink at %d..%d past its extent %.0f..%.0f" % (k, rows.min(), rows.max(), mx0, mx1))
        check(not faults, "pen marks: %s at the %s end beside the print (%s)" % (kind, side, "; ".join(faults[:3])))
edge_faults = []
for k in range(24):
    kind = pen_marks.KINDS[k % len(pen_marks.KINDS)][0]
    grey = numpy.ones((300, 700), numpy.float32)
    got = pen_marks.draw(random.Random(k), grey, (4, 120, 560, 120 + LH), kind=kind, side="left")
    # The pen's path stays on the paper (its width may graze the edge: the trained lines were drawn so).
    if got is not None and ((got[1] != "right" and not got[2]) or got[3] < 0 or
                            (kind != "stamp" and (grey[:, :2] < 0.9).sum() > 0.5 * (grey < 0.9).sum())):
        edge_faults.append("%s %s over %s" % (kind, got[1], got[2]))
check(not edge_faults, "pen marks: a box at the strip's left edge takes its mark at its right end unless it fits "
      "over the first letter, never run off the edge (%s)" % edge_faults[:3])

# The marks mix: road3's lines with those marks at their ends. Drawn --unmarked, the same receipts
# give the same cuts (sizes, labels, looks) without them; every label is printed on its receipt;
# about six lines in ten carry a mark of their own, each kind among them, at both ends, some over
# the print's edge; a marked line differs from its twin by ink a scan keeps, a line without one
# seldom (a neighbour's tall mark); shards, validation shard and seeds apart from every other mix's.
marks = rbl.MIXES["marks"]
apart(marks, [name for name in rbl.MIXES if name != "marks"])
mseeds = range(marks.train_seed + 1, marks.train_seed + 9)
made = [line for seed in mseeds for line in rbl.receipt_lines(seed, rbl.rp.TUNE_FACES, marks)]
bare = [line for seed in mseeds for line in rbl.receipt_lines(seed, rbl.rp.TUNE_FACES, marks, unmarked=True)]
check(len(made) == len(bare) >= 150 and
      all(a[0].size == b[0].size and a[1] == b[1] and a[2] == b[2] for a, b in zip(made, bare)),
      "marks: the unmarked twins are the same cuts, labels and looks (%d lines)" % len(made))
mprinted = {}
for seed in mseeds:
    _, texts, pieces, _, _ = rbl.draw_receipt(seed, rbl.rp.TUNE_FACES, marks)
    mprinted[seed] = {" ".join(t[4].split("\t")) for t in texts} | {p[5] for p in pieces}
check(all(label in mprinted[meta["seed"]] for _, label, meta in made), "marks: every label is printed on its receipt")
own = [meta["look"].split("-mark-")[1].split("-") if "-mark-" in meta["look"] else [] for _, _, meta in made]
kinds = collections.Counter(re.sub("left|right|over", "", o) for marks_of in own for o in marks_of)
marked = sum(bool(o) for o in own)
check(0.45 * len(made) <= marked <= 0.75 * len(made) and set(kinds) == {k for k, _ in pen_marks.KINDS} and
      any("left" in o for m in own for o in m) and any("right" in o for m in own for o in m) and
      any("over" in o for m in own for o in m),
      "marks: %d of %d lines marked, every kind at both ends (%s)" % (marked, len(made), dict(kinds)))
seen, stray = 0, 0
for (image, _, _), (twin, _, _), marks_of in zip(made, bare, own):
    d = numpy.abs(numpy.asarray(image, numpy.float32) - numpy.asarray(twin, numpy.float32)) > 40
    if marks_of:
        seen += bool(d.any())
    else:
        stray += d.mean() > 0.02
check(seen >= 0.9 * marked, "marks: %d of %d marked lines show their mark" % (seen, marked))
check(stray <= 0.15 * (len(made) - marked), "marks: %d of %d lines without a mark show a neighbour's"
      % (stray, len(made) - marked))
r = subprocess.run([sys.executable, MAKER, os.path.join(WORK, "unmarked-refused"), "--mix", "road3", "--check", "1",
                    "--unmarked"], capture_output=True, text=True)
check(r.returncode != 0 and "--unmarked" in r.stderr, "--unmarked refused for a mix without marks: %s" % r.stderr.strip()[-200:])

sys.exit(exit_status())
