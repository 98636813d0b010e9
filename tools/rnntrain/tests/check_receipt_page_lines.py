#!/usr/bin/python3
"""receipt_page_lines.py: a picture labelled by the printed pieces its box holds (whole pieces of one
line, nothing where a piece is cut or two lines meet); drawn receipts read by the kit give lines
whose labels are the maker's printed text and which Tesseract reads as their own label rather than
another's; the judging set and the shards keep their seeds apart from every judged receipt part.

usage: check_receipt_page_lines.py BUILD_DIR WORKDIR
Exit 0 on success, 1 on a failure, 77 when numpy, PIL, torch, the Pango bindings or tesseract are
missing.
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
    import torch  # noqa: F401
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
import json  # noqa: E402
import receipt_page_lines as rpl  # noqa: E402
from PIL import Image  # noqa: E402

BUILD, WORK = sys.argv[1], sys.argv[2]
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)

# Two printed lines 20 pixels high, 40 apart: an item and its price, then a total.
PIECES = [(0, 10, 100, 90, 120, "BREAD 2PC"), (0, 200, 100, 260, 120, "4.20"),
          (1, 10, 140, 80, 160, "TOTAL"), (1, 200, 140, 260, 160, "9.90")]
cases = [
    # picture box (x, y, w, h), the label (None: the match is doubtful)
    ((0, 92, 280, 36), "BREAD 2PC 4.20"),   # the whole line, with paper around
    ((0, 95, 120, 30), "BREAD 2PC"),        # the item alone, its price apart
    ((190, 98, 80, 24), "4.20"),            # the price alone
    ((40, 95, 240, 30), None),              # cut through the item
    ((0, 95, 280, 70), None),               # two lines joined: both middles in its middle band
    ((0, 120, 280, 20), None),              # between the lines: no line's middle in its band
    ((300, 95, 50, 30), None),              # beside the print: no piece
]
for box, want in cases:
    got = rpl.label_of(box, PIECES)
    check(got == want, "picture at %s labelled %r (want %r)" % (box, got, want))

# Receipts drawn, read by the kit and harvested as a judging set.
qune = os.path.join(BUILD, "tools", "qune-ocr", "qune-ocr")
resources = os.path.join(BUILD, "resources", "kit")
rnnfeatures = os.path.join(BUILD, "tools", "rnntrain", "rnnfeatures")
out = os.path.join(WORK, "check")
# Another tool's scratch folder in the same output folder (make_lines.py's, a run side by side).
os.makedirs(os.path.join(out, "tmpother"), exist_ok=True)
r = subprocess.run([sys.executable, os.path.join(os.path.dirname(HERE), "receipt_page_lines.py"), out, "--qune-ocr", qune,
                    "--resources", resources, "--rnnfeatures", rnnfeatures, "--check", "3", "--procs", "1"],
                   capture_output=True, text=True)
check(r.returncode == 0, "receipt_page_lines.py --check 3 ran: %s" % r.stderr[-400:])
check(os.path.isdir(os.path.join(out, "tmpother")) and not any(n.startswith(rpl.SCRATCH) for n in os.listdir(out)),
      "the run clears its own scratch folders and leaves another tool's")
rows = [row.split("\t") for row in open(os.path.join(out, "lines.tsv"), encoding="utf-8").read().split("\n")[1:] if row]
check(len(rows) >= 20, "three receipts give their lines (%d)" % len(rows))

# Each label is the printed text of one line of its receipt, or of whole pieces of it in order.
truth = {}
for seed in range(rpl.CHECK_SEED_BASE + 1, rpl.CHECK_SEED_BASE + 4):
    receipt = rpl.receipt_of(seed, rpl.rp.CHECK_FACES)
    if receipt is not None:
        lines = {}
        for line, _, _, _, _, text in receipt[2]:
            lines.setdefault(line, []).append(text)
        truth[seed] = list(lines.values())


def printed(label, lines):
    for pieces in lines:
        words = label.split(" ")
        k = 0
        for piece in pieces:  # the label's pieces are whole pieces of the line, in their order
            n = len(piece.split(" "))
            if words[k:k + n] == piece.split(" "):
                k += n
        if k == len(words):
            return True
    return False


labels = {}
for name, _, look, face, _, _ in rows:
    label = open(os.path.join(out, name + ".gt.txt"), encoding="utf-8").read().strip()
    seed = int(face.split("-")[1])
    labels.setdefault(seed, []).append((name, label))
    check(seed in truth and printed(label, truth[seed]), "%s (%s): %r is printed on receipt %d" % (name, look, label, seed))

# Tesseract reads each picture nearer its own label than any other of its receipt's.
for seed, named in labels.items():
    for name, label in named:
        picture = os.path.join(out, name + ".png")
        read = subprocess.run(["tesseract", picture, "-", "--psm", "7", "-l", "eng"], capture_output=True, text=True,
                              env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout.strip()
        own = distance(read.upper(), label.upper())
        nearest = min(distance(read.upper(), other.upper()) for n, other in named if other != label) \
            if len(set(l for _, l in named)) > 1 else own
        # A reading within half its characters of no label at all (Tesseract's garble of a clean
        # price in dot-like figures: "7. /6" for "20.70") tells one label from another no more
        # than an empty reading does.
        garbled = min(own, nearest) > len(read) / 2
        check(not read or garbled or own <= nearest, "%s: Tesseract read %r, nearer its label %r (%d) than another (%d)"
              % (name, read, label, own, nearest))

# The shard of the same lines as the network saw them: one label a picture, every picture long
# enough for its label.
shard = numpy.load(os.path.join(out, "zoned-check.npz"))
metas = json.loads(str(shard["meta"]))
check(len(metas) == len(shard["lengths"]) >= len(rows), "the shard holds every picture (%d)" % len(metas))
check(int(shard["lengths"].sum()) == shard["grey"].shape[0], "the shard's frames are its pictures' lengths")
check(all(n >= 2 * len(m["text"]) + 2 for n, m in zip(shard["lengths"], metas)), "every picture long enough")
check({m["text"] for m in metas} == {l for named in labels.values() for _, l in named},
      "the shard's labels are the judging set's")
check(all(Image.open(os.path.join(out, n + ".png")).size[1] > 4 for n, *_ in rows), "pictures kept as cut")

# Seeds: training shards, the validation shard and the judging set each have their own, apart from
# the judged receipt parts (seeds 1 to 4999); a shard whose seeds would reach the validation
# shard's is refused.
check(rpl.TRAIN_SEED_BASE > 4999 and rpl.VAL_SEED_BASE + rpl.SEEDS_PER_SHARD <= rpl.CHECK_SEED_BASE,
      "seeds apart: training %d on, validation %d on, judging %d on"
      % (rpl.TRAIN_SEED_BASE + 1, rpl.VAL_SEED_BASE + 1, rpl.CHECK_SEED_BASE + 1))
for shards in ("%d:%d" % (rpl.LAST_SHARD, rpl.LAST_SHARD + 1), "%d:%d" % (rpl.FIRST_SHARD - 1, rpl.FIRST_SHARD)):
    r = subprocess.run([sys.executable, os.path.join(os.path.dirname(HERE), "receipt_page_lines.py"),
                        os.path.join(WORK, "refused"), "--qune-ocr", qune, "--resources", resources,
                        "--rnnfeatures", rnnfeatures, "--shards", shards], capture_output=True, text=True)
    check(r.returncode != 0 and "shards" in r.stderr, "shards %s refused: %s" % (shards, r.stderr.strip()[-200:]))

sys.exit(exit_status())
