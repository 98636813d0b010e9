#!/usr/bin/python3
"""The receipt lines of the receipt print model's shards: the shards of receipt lines alone draw the
receipt maker's lines and the receipt shards before them draw as they did; the scanned maker's
lines keep the held-back faces to the judging split, come out the same when drawn twice, are as
high as the scanner's resolution makes them (a loose box reaching into the neighbours, a turned
or bent line cut by the box grown to hold it), the third mix's faded lines are paler, and carry
their labels' text (Tesseract reads the plainly printed ones at a scanner's usual resolutions).

usage: check_receipt_lines.py
Exit 0 on success, 1 on a failure, 77 when python3-gi, numpy, PIL or tesseract is missing.
"""
import os
import shutil
import sys
import tempfile

try:
    import numpy
    import gi  # noqa: F401
    import PIL  # noqa: F401
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)
if not shutil.which("tesseract"):
    print("skipped: no tesseract")
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import make_lines as m  # noqa: E402
import receipt_lines as receipt  # noqa: E402

from checks import check, distance, exit_status, tesseract_line  # noqa: E402

MONO = set(m.RECEIPT_MONO)
PROPORTIONAL = set(m.RECEIPT_PROPORTIONAL)
HELD = set(m.RECEIPT_MONO_HELD_BACK + m.RECEIPT_PROPORTIONAL_HELD_BACK)


def lines(split, shard, count):
    return [(n, m.make_line(split, shard, n)) for n in range(count)]


def cut_boxes(split, shard, count):
    """(the box the line was cut by, the last box a turn or bend grew it to) of each line drawn
    that was turned or bent on the scan."""
    grown, seen = [None], []
    turned, bent, box_cut = receipt.turned, receipt.bent, receipt.box_cut

    def record(function):
        def wrapped(*args):
            out = function(*args)
            grown[0] = out[1]
            return out
        return wrapped

    def cut(rng, grey, box, *rest):
        if grown[0] is not None:
            seen.append((box, grown[0]))
        grown[0] = None
        return box_cut(rng, grey, box, *rest)
    receipt.turned, receipt.bent, receipt.box_cut = record(turned), record(bent), cut
    try:
        for n in range(count):
            grown[0] = None
            m.make_line(split, shard, n)
    finally:
        receipt.turned, receipt.bent, receipt.box_cut = turned, bent, box_cut
    return seen


def darkest(picture):
    return float(numpy.percentile(numpy.asarray(picture.convert("L"), numpy.float32) / 255.0, 2))


def check_third_mix():
    """The third scanned mix: training faces in its shards, held-back faces and its looks in turn
    in its judging split; faded lines paler than the thermal lines of the first mix; a turned or
    bent line cut by the box grown to hold it (the second mix's turned lines too)."""
    third = [d for _, d in lines("train", m.FIRST_RECEIPT_SCAN_SHARD_3, 16) if d]
    check(len(third) >= 12 and not {d["family"] for d in third} & HELD, "the third scanned mix draws training faces")
    judged = [(n, d) for n, d in lines("receipts3", 0, 24) if d]
    check(len(judged) >= 20 and all(d["family"] in HELD for _, d in judged)
          and all(d["look"] == "receipts3-" + m.RECEIPT_SCAN_3_TEST_LOOKS[n % len(m.RECEIPT_SCAN_3_TEST_LOOKS)]
                  for n, d in judged), "the third mix's judging lines draw held-back faces, their looks in turn")
    faded = [darkest(d["picture"]) for n, d in judged if d["look"] == "receipts3-faded"]
    thermal = [darkest(d["picture"]) for n, d in lines("receipts2", 0, 40) if d and d["look"] == "receipts2-thermal"]
    check(len(faded) >= 5 and len(thermal) >= 5 and numpy.median(faded) > numpy.median(thermal) + 0.1,
          "faded thermal lines are paler than the first mix's (darkest %.2f against %.2f)"
          % (numpy.median(faded), numpy.median(thermal)))
    for split, shard, count in (("receipts3", 3, 12), ("train", m.FIRST_RECEIPT_SCAN_SHARD_2, 30)):
        seen = cut_boxes(split, shard, count)
        bad = [(cut, grown) for cut, grown in seen
               if abs(cut[3] - grown[3] * cut[2] / max(grown[2], 1)) > 2 + 0.02 * cut[3]]
        check(len(seen) >= 3 and not bad, "%s: a turned or bent line is cut by the box grown to hold it (%d lines, %s)"
              % (split, len(seen), bad[:3]))
    strip = numpy.ones((80, 400), numpy.float32)
    strip[35:45, 50:350] = 0.0
    out, grown = receipt.bent(strip, (50, 35, 300, 10), 6.0, m.random.Random(3))
    rows = numpy.nonzero((out < 0.5).any(axis=1))[0]
    check(out.shape == strip.shape and grown[1] <= rows.min() and grown[1] + grown[3] >= rows.max() + 1
          and rows.max() - rows.min() + 1 >= 14, "a bent line's box holds its bent ink (%s, rows %d..%d)"
          % (grown, rows.min(), rows.max()))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        m.CACHE = os.path.join(tmp, "corpus")
        os.makedirs(m.CACHE)
        # The receipt shards draw as they did; the shards of receipt lines alone draw receipt lines only.
        check(m.make_line("train", 600, 4)["text"] == "MASTERCARD: jealous", "a receipt shard's line is drawn as before")
        alone = [d for _, d in lines("train", m.FIRST_RECEIPT_ALONE_SHARD, 12) if d]
        check(len(alone) >= 10 and all(d["kind"] == "receipt" and d["look"].split("-")[0] in dict(m.RECEIPT_LOOKS)
                                       for d in alone), "the receipt-alone shard draws the receipt maker's lines alone")
        # Training lines of the scanned maker: training faces, monospaced and proportional.
        train = [(n, d) for n, d in lines("train", m.FIRST_RECEIPT_SCAN_SHARD, 60) if d]
        families = {d["family"] for _, d in train}
        check(len(train) >= 50, "most training lines are drawn (%d of 60)" % len(train))
        check(not families & HELD and families & MONO and families & PROPORTIONAL,
              "training lines draw monospaced and proportional training faces, never a held-back one (%s)"
              % sorted(families))
        looks = {d["look"].split("-")[0] for _, d in train}
        check(looks == {"thermal", "dotmatrix", "print"}, "training lines draw every print (%s)" % sorted(looks))
        # The judging split: held-back faces only, its looks in turn.
        judged = [(n, d) for n, d in lines("receipts2", 0, 25) if d]
        check(all(d["family"] in HELD for _, d in judged), "the judging lines draw the held-back faces alone")
        check(all(d["look"] == "receipts2-" + m.RECEIPT_SCAN_TEST_LOOKS[n % len(m.RECEIPT_SCAN_TEST_LOOKS)]
                  for n, d in judged), "the judging lines' looks come in turn")
        # Drawn twice, a line is the same picture.
        n, first = train[3]
        again = m.make_line("train", m.FIRST_RECEIPT_SCAN_SHARD, n)
        check(first["text"] == again["text"] and first["picture"].tobytes() == again["picture"].tobytes(),
              "the same line drawn twice is the same picture")
        # Heights follow the scanner: a box cut a few pixels around the logical line, within the line
        # height the dpi gives; the low-resolution lines lower; a loose box taller.
        tight = [d for n, d in judged if n % 5 in (0, 1, 2, 3)]
        within = [d["picture"].size[1] <= d["points"] / 72.0 * d["dpi"] * 1.5 + 10 for d in tight]
        check(all(within), "a tight box is the line's height and a few pixels (%s)" %
              [(d["picture"].size[1], d["points"], d["dpi"]) for d, ok in zip(tight, within) if not ok])
        low = [d for n, d in judged if n % 5 == 3]
        check(all(72 <= d["dpi"] <= 110 for d in low), "the low-resolution lines are scanned at 72 to 110 dpi")
        loose = [d for n, d in judged if n % 5 == 4]
        taller = [d["picture"].size[1] > d["points"] / 72.0 * d["dpi"] * 1.17 * 1.1 + 2 for d in loose]
        check(all(taller), "a loose box reaches past the line into its neighbours")
        # The second scanned mix leaves the first scanned shards' lines as they were; a line turned
        # on the scan keeps its picture's size, its box grown to hold it turned.
        check(m.make_line("train", m.FIRST_RECEIPT_SCAN_SHARD, 0)["text"] == "ABANDONED ENERGIZE SUPERMARKET",
              "a scanned shard's line is drawn as before")
        second = [d for _, d in lines("train", m.FIRST_RECEIPT_SCAN_SHARD_2, 12) if d]
        check(len(second) >= 10 and not {d["family"] for d in second} & HELD, "the second scanned mix draws training faces")
        strip = numpy.ones((60, 400), numpy.float32)
        strip[25:35, 50:350] = 0.0
        out, grown = receipt.turned(strip, (50, 25, 300, 10), 1.5)
        rows = numpy.nonzero((out < 0.5).any(axis=1))[0]
        check(out.shape == strip.shape and grown[1] <= rows.min() and grown[1] + grown[3] >= rows.max() + 1
              and rows.max() - rows.min() + 1 > 10, "a turned line's box holds its turned ink (%s, rows %d..%d)"
              % (grown, rows.min(), rows.max()))
        check_third_mix()
        # The box cut: a few pixels around, loose boxes further.
        rng = m.random.Random(5)
        grey = numpy.ones((200, 300), numpy.float32)
        sizes = [receipt.box_cut(rng, grey, (50, 80, 200, 40), 0.0).shape for _ in range(30)]
        check(all(36 <= h <= 50 and 202 <= w <= 210 for h, w in sizes), "a tight cut keeps 1 to 5 pixels around (%s)" % sizes[:5])
        sizes = [receipt.box_cut(rng, grey, (50, 80, 200, 40), 1.0).shape for _ in range(30)]
        check(all(h >= 42 + 4 for h, _ in sizes) and max(h for h, _ in sizes) >= 60, "a loose cut reaches further")
        sizes = [receipt.box_cut(rng, grey, (50, 80, 200, 40), 1.0, (0.45, 0.7), 1.5).shape for _ in range(30)]
        check(all(h >= 40 + 18 + 2 for h, _ in sizes) and max(w for _, w in sizes) >= 260
              and all(w <= 300 for _, w in sizes), "a deep loose cut reaches its share further and wider (%s)" % sizes[:5])
        # The plainly printed lines scanned at 170 dpi and more carry their labels' text: Tesseract
        # reads them close to their labels (spaces aside, capitals folded).
        printed = [(n, d) for n, d in lines("train", m.FIRST_RECEIPT_SCAN_SHARD + 1, 200)
                   if d and d["look"] == "print" and d["dpi"] >= 170][:12]
        errors = chars = 0
        for n, d in printed:
            read = tesseract_line(d["picture"], tmp, "line-%d" % n)
            truth = d["text"].replace(" ", "").upper()
            errors += distance(read.replace(" ", "").upper(), truth)
            chars += len(truth)
        check(len(printed) >= 8 and errors <= 0.12 * chars,
              "tesseract reads the printed lines close to their labels (%d errors in %d characters)" % (errors, chars))
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
