#!/usr/bin/python3
"""The receipt lines of the receipt print model's shards: the shards of receipt lines alone draw the
receipt maker's lines and the receipt shards before them draw as they did; the scanned maker's
lines keep the held-back faces to the judging split, come out the same when drawn twice, are as
high as the scanner's resolution makes them (a loose box reaching into the neighbours, a turned
or bent line cut by the box grown to hold it), the third mix's faded lines are paler, and carry
their labels' text (Tesseract reads the plainly printed ones at a scanner's usual resolutions);
the thin-stroke mix loses M's middle strokes before its verticals, masks card numbers, and leaves
every earlier shard's lines the same bytes; the second thin-stroke mix thins dot-matrix lines less
and leaves the first's lines the same bytes.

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


# Digests (SHA-1 of the label and the picture's bytes) of lines drawn before the thin-stroke mix came
# in, with this system's fonts and renderer: the third scanned mix's shard, its validation shard,
# its judging split and the first scanned shard, which share the maker the new mix draws through.
DRAWN_BEFORE = [
    ("train", 1300, 0, "acf297d6d7bec19c008008684c41f5514859ccbd"),
    ("train", 1300, 1, "6c8e22dc4bddbf61dc26121ace678444a2a89f1e"),
    ("train", 1300, 2, "e5c3160326f386aa5b99324f60a71fd07f1b85e3"),
    ("train", 1300, 3, "6c6948d5b52096dbf8c9871c928997ac69f66bbe"),
    ("val", 12, 0, "74cd2f56bf0d56a5d3c508a5f5add80361c3566b"),
    ("val", 12, 1, "a2ba4faea1ade865aee1bc9f3f401ab9483ac0a2"),
    ("train", 1100, 0, "43a77abe590668166592a1b6a0f33095daa934c9"),
    ("train", 1100, 1, "c123e62b6aae5f3d03d294712c48bbc767b10ec7"),
    ("receipts3", 0, 0, "4c431708ee872b43959d01aa15913ea26c0ca778"),
    ("receipts3", 0, 1, "5453de57ee796108cf51efddb9e1f13bf39fa90d"),
    ("receipts3", 0, 2, "5aaf15e2437e09e080243ba4bc776e64e7831aaf"),
]
# The first thin-stroke mix's lines (shards FIRST_RECEIPT_THIN_SHARD on, val-00027, receipts4), as
# drawn before its dot-matrix lines were thinned less in the shards after it (thin thermal and
# dot-matrix lines among them), and the second mix's, as drawn before the third came in.
DRAWN_THIN_BEFORE = [
    ("train", 2100, 0, "28cdaff237fde56c68f52cda1ede4b7014304795"),
    ("train", 2100, 1, "4778a5b847223c2203df1dc40999cf6135090503"),
    ("train", 2100, 3, "6eb3e36c4977d5d7ade97d145a484dbdbbf4a5d3"),
    ("train", 2100, 4, "965497cd8629e30a72d8324b40e0fe46ae06967c"),
    ("train", 2105, 0, "ef87788585d6f093e63e8c512f1db4789de004e1"),
    ("val", 27, 0, "d155779e948f73ce9408e566fedc59088b022f23"),
    ("val", 27, 1, "cf61fdc3de1bbc11b248e23827b9b312277042d4"),
    ("receipts4", 0, 0, "0d10c6033e544e4759a2c2ac9cae8119ca13bf67"),
    ("receipts4", 0, 1, "8540bfb3abfc6026347f732de2b700c0251ec164"),
    ("receipts4", 0, 5, "b0edad4ed7f60971439ffa08b98186c151f2ec0a"),
    # the second mix's (shards FIRST_RECEIPT_THIN_SHARD_2 on, val-00028)
    ("train", 2200, 0, "073c8bcbf294b0fb0a906b7b5bc4a23042119dde"),
    ("train", 2200, 1, "163b0056b699d6def8f21a172b676ff9ff558d8a"),
    ("train", 2200, 2, "ebe586f18a14d2aa5cf914bd084f5f8d7464ee7f"),
    ("val", 28, 0, "592c7fcfced024a3678fc4520fb10304b2b089b7"),
]


def digest(line):
    return "none" if line is None else m.hashlib.sha1(line["text"].encode() + line["picture"].tobytes()).hexdigest()


def middle_and_sides(on, letter):
    """The ink of a letter's middle half of columns and of its outer quarters (bool bitmap; the
    letter's columns those of the bitmap letter)."""
    cols = numpy.flatnonzero(letter.any(axis=0))
    a, b = cols.min(), cols.max() + 1
    q = max(1, (b - a) // 4)
    return int(on[:, a + q:b - q].sum()), int(on[:, a:a + q].sum() + on[:, b - q:b].sum())


def check_thin_mix():
    """The thin-stroke mix: a print head's M loses its middle strokes before its verticals (in the
    printers' faces, at a head's resolution and a receipt's sizes); bars and verticals alone lose
    nothing; its shards draw thin lines and masked card numbers in training faces, its judging split
    held-back faces and its looks in turn; the earlier lines are the bytes they were."""
    for family, points in (("DejaVu Sans Mono", 7), ("DejaVu Sans Mono", 10), ("Liberation Mono", 7),
                           ("Nimbus Sans", 10)):
        face = [f for f in m.faces([family]) if not m.re.search("Bold|Italic|Oblique", f[1])][0]
        g, _ = m.render("M", face[2], points, 203, 0.0, 1.0)
        on = g < 0.5
        thinned = receipt.thin_strokes(m.random.Random(1), on, 1.0)
        mid, sides = middle_and_sides(on, on)
        mid_after, sides_after = middle_and_sides(thinned, on)
        check(mid_after <= 0.35 * mid and sides_after >= 0.8 * sides and mid_after < 0.25 * sides_after,
              "%s %dpt: M's middle strokes lose their ink, its verticals keep it (middle %d -> %d, sides %d -> %d)"
              % (family, points, mid, mid_after, sides, sides_after))
    frame = numpy.zeros((30, 40), bool)
    frame[2:28, 3:6] = frame[2:28, 30:33] = frame[2:5, 3:33] = True  # two verticals and a bar
    check((receipt.thin_strokes(m.random.Random(2), frame, 1.0) == frame).all(), "verticals and bars lose no ink")
    masked = [receipt.masked_number(m.random.Random(k)) for k in range(200)]
    check(all(m.re.search(r"[X*x]{4}", t) for t in masked) and any(m.re.search(r"[X*]{12}\d{4}$", t) for t in masked)
          and any(m.re.search(r"([X*]{4} ){2,}[X*]{4} ?\d{4}$", t) for t in masked),
          "masked numbers are runs of X or *, grouped or not, their last digits shown")
    train = [d for _, d in lines("train", m.FIRST_RECEIPT_THIN_SHARD, 40) if d]
    check(len(train) >= 32 and not {d["family"] for d in train} & HELD, "the thin-stroke mix draws training faces")
    check(sum("-thin" in d["look"] for d in train) >= 12, "the thin-stroke mix's lines lose their thin strokes "
          "(%d of %d)" % (sum("-thin" in d["look"] for d in train), len(train)))
    check(any(m.re.search(r"[X*x]{6}", d["text"]) for d in train), "the thin-stroke mix's lines mask card numbers")
    judged = [(n, d) for n, d in lines("receipts4", 0, 16) if d]
    check(len(judged) >= 12 and all(d["family"] in HELD for _, d in judged)
          and all(d["look"] == "receipts4-" + m.RECEIPT_THIN_TEST_LOOKS[n % len(m.RECEIPT_THIN_TEST_LOOKS)]
                  for n, d in judged), "the thin mix's judging lines draw held-back faces, their looks in turn")
    check(all(m.re.search(r"[X*x]{4}", d["text"]) for _, d in judged if d["look"] == "receipts4-masked"),
          "the masked judging lines hold masked numbers")
    changed = [(split, shard, n) for split, shard, n, sha in DRAWN_BEFORE if digest(m.make_line(split, shard, n)) != sha]
    check(not changed, "the earlier shards' lines are the bytes they were (changed: %s)" % changed)


def worst_cell(on, kept, cells):
    """The least share of its ink a monospaced line's letter keeps (cells: its letters, spaces
    counted; the bitmaps before and after)."""
    cols = numpy.flatnonzero(on.any(axis=0))
    edges = numpy.linspace(cols.min(), cols.max() + 1, len(cells) + 1).round().astype(int)
    return min(kept[:, a:b].sum() / max(1, on[:, a:b].sum())
               for (a, b), c in zip(zip(edges, edges[1:]), cells) if c != " ")


def thin_losses(split, shard, count):
    """(look, loss) of each drawn line of a shard whose print head lost its thin strokes."""
    seen, out, thin = [], [], receipt.thin_strokes

    def spy(rng, on, loss):
        seen.append(loss)
        return thin(rng, on, loss)
    receipt.thin_strokes = spy
    try:
        for n in range(count):
            del seen[:]
            d = m.make_line(split, shard, n)
            if d and seen:
                out.append((d["look"].split("-")[0], max(seen)))
    finally:
        receipt.thin_strokes = thin
    return out


def check_thin_dot_matrix():
    """The second thin-stroke mix: a dot-matrix letter is about a dot wide, so the first mix's loss
    takes whole letters of its cells, the second's leaves every letter most of its dots; its shards
    thin dot-matrix lines that little and thermal ones as the first mix does, the third's leave
    dot-matrix lines whole; the first mix's lines are the bytes they were."""
    text = "AMOUNT XXXX MWN 1819 xyz"
    for family in ("DejaVu Sans Mono", "Liberation Mono", "Go Mono", "Nimbus Mono PS"):
        face = [f for f in m.faces([family]) if not m.re.search("Bold|Italic|Oblique", f[1])][0]
        head = 13 * 72.0 / (1.17 * 9)  # thirteen dots to the line's height, as the maker's heads
        g, _ = m.render(text, face[2], 9, head, 0.0, 1.0)
        on = g < 0.65
        first = min(worst_cell(on, receipt.thin_strokes(m.random.Random(k), on, m.RECEIPT_THIN_LOSS[1]), text)
                    for k in range(4))
        second = min(worst_cell(on, receipt.thin_strokes(m.random.Random(k), on, m.RECEIPT_THIN_DOT_LOSS[1]), text)
                     for k in range(4))
        check(first < 0.1 and second >= 0.5, "%s on a dot-matrix head: the first mix's loss takes a whole letter "
              "(its worst kept %.2f), the second's keeps every letter most of its dots (%.2f)" % (family, first, second))
    drawn = thin_losses("train", m.FIRST_RECEIPT_THIN_SHARD_2, 60) + thin_losses("val", m.RECEIPT_THIN_VAL_SHARD_2, 30)
    dots = [loss for look, loss in drawn if look == "dotmatrix"]
    heads = [loss for look, loss in drawn if look == "thermal"]
    check(len(dots) >= 3 and all(m.RECEIPT_THIN_DOT_LOSS[0] <= x <= m.RECEIPT_THIN_DOT_LOSS[1] for x in dots)
          and len(heads) >= 3 and all(m.RECEIPT_THIN_LOSS[0] <= x <= m.RECEIPT_THIN_LOSS[1] for x in heads),
          "the second mix thins dot-matrix lines less, thermal ones as before (dot-matrix %s, thermal %.2f..%.2f)"
          % (["%.2f" % x for x in dots], min(heads or [0]), max(heads or [0])))
    drawn = thin_losses("train", m.FIRST_RECEIPT_THIN_SHARD_3, 60)
    unthinned = [d["look"] for _, d in lines("train", m.FIRST_RECEIPT_THIN_SHARD_3, 60) if d and d["look"].startswith("dotmatrix")]
    check(len(unthinned) >= 3 and not any("-thin" in look for look in unthinned)
          and not any(look == "dotmatrix" for look, _ in drawn) and len(drawn) >= 10,
          "the third mix leaves dot-matrix lines whole, thins thermal ones (%d dot-matrix lines, %d thinned)"
          % (len(unthinned), len(drawn)))
    before = [loss for look, loss in thin_losses("train", m.FIRST_RECEIPT_THIN_SHARD, 40) if look == "dotmatrix"]
    check(before and all(x >= m.RECEIPT_THIN_LOSS[0] for x in before), "the first mix's dot-matrix loss is as it was")
    changed = [(split, shard, n) for split, shard, n, sha in DRAWN_THIN_BEFORE if digest(m.make_line(split, shard, n)) != sha]
    check(not changed, "the earlier thin-stroke mixes' lines are the bytes they were (changed: %s)" % changed)


def check_given_text_and_face():
    """A scanned maker's line drawn with its text and face family given carries them, and every
    other draw is the one made without them (its look, scanner's resolution, size, neighbours)."""
    for seed in range(4):
        plain = m.make_receipt_scan_line("x", 0, m.random.Random(seed), False, "thermal", False)
        given = m.make_receipt_scan_line("x", 0, m.random.Random(seed), False, "thermal", False,
                                         text="GST @6% RM 8.80", family="IBM 3270")
        if plain is None or given is None:
            continue
        check(given["text"] == "GST @6% RM 8.80" and given["family"] == "IBM 3270"
              and not m.re.search("Bold|Italic|Oblique", given["face"]),
              "a line drawn with its text and face given carries them (%s, %s)" % (given["text"], given["face"]))
        check((given["dpi"], given["points"], given["look"]) == (plain["dpi"], plain["points"], plain["look"]),
              "a given text leaves the line's other draws as they were (%s against %s)"
              % ((given["dpi"], given["points"]), (plain["dpi"], plain["points"])))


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
        check_thin_mix()
        check_thin_dot_matrix()
        check_given_text_and_face()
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
