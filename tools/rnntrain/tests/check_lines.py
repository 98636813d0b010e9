#!/usr/bin/python3
"""The line generator's rules for the faces of old books and of Fraktur: the long s where old books
and Fraktur set it while the labels keep the round s, held-back faces never drawn for training
and only they for the judging sets, and the same line drawn twice is the same picture; the camera
lines at 720p come down to the camera's letter size, and the number lines hold lone digits; the
crop of new shards keeps the line's whole ink, and the older shards are drawn as they were; the
accent shards draw accented capitals, straight and curly marks, and lines cut at their ink.

usage: check_lines.py
Exit 0 on success, 1 on a failure, 77 when python3-gi, numpy or PIL is missing.
"""
import collections
import os
import random
import re
import sys

try:
    import numpy
    import gi  # noqa: F401
    import PIL  # noqa: F401
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import make_lines as m  # noqa: E402

from checks import check, exit_status  # noqa: E402


# The long s: wherever an s is followed by a letter of the same word; a capital S, an s ending a
# word, before a digit, a hyphen or punctuation stays as it is.
LONG_S = [
    ("ist", "i\u017ft"),
    ("Haus", "Haus"),
    ("Wissenschaft", "Wi\u017f\u017fen\u017fchaft"),
    ("des Hauses.", "des Hau\u017fes."),
    ("Glas-Kasten", "Glas-Ka\u017ften"),
    ("So sehr", "So \u017fehr"),
    ("s1 s_x s", "s1 s_x s"),
    ("Schlo\u00df", "Schlo\u00df"),
    ("ps\u00e4lm", "p\u017f\u00e4lm"),
    ("\u03c3\u03bf\u03c6\u03cc\u03c2", "\u03c3\u03bf\u03c6\u03cc\u03c2"),
]
for text, expected in LONG_S:
    got = m.long_s(text)
    check(got == expected, "long_s(%r) = %r, expected %r" % (text, got, expected))

# Fraktur: the round s ends words, syllables and the prefixes that end in s; the long s begins
# and sits inside syllables (st, sp, sch, ss).
FRAKTUR_S = [
    ("ist", "i\u017ft"),
    ("Wissenschaft", "Wi\u017f\u017fen\u017fchaft"),
    ("des Hauses.", "des Hau\u017fes."),
    ("Ausgang Auswahl", "Ausgang Auswahl"),
    ("Eislauf", "Eislauf"),
    ("Liebesbrief", "Liebesbrief"),
    ("Dienstag", "Dien\u017ftag"),
    ("Knospe", "Kno\u017fpe"),
    ("sehr, Sohn", "\u017fehr, Sohn"),
    ("Glas-Kasten", "Glas-Ka\u017ften"),
    ("dasselbe", "da\u017f\u017felbe"),
    ("Aussicht", "Aus\u017ficht"),
    ("Haustür dieses diesseits", "Haustür die\u017fes dies\u017feits"),
]
for text, expected in FRAKTUR_S:
    got = m.fraktur_s(text)
    check(got == expected, "fraktur_s(%r) = %r, expected %r" % (text, got, expected))

# Held back: no family of the judging faces is drawn for training, in any language, and no font
# file either (a clone under another name).
for language in m.LANGUAGES:
    trained = set(m.old_book_families(language, False))
    trained |= set(m.TRAIN_FAMILIES_LGC) | (set() if language in ("ell", "rus") else set(
        m.TRAIN_FAMILIES_LATIN + m.geometric_families(m.FIRST_CLEAN_SHARD)))
    judged = set(m.old_book_families(language, True))
    judged |= set(m.HELD_BACK_LGC) | (set() if language in ("ell", "rus") else set(m.HELD_BACK_LATIN))
    check(not trained & judged, "%s: families both trained and held back: %s" % (language, sorted(trained & judged)))
    check(m.old_book_families(language, True), "%s: no held-back old-book face" % language)
    train_files = {m.face_file(f, face) for f, face, _ in m.faces(sorted(trained))}
    judge_files = {m.face_file(f, face) for f, face, _ in m.faces(sorted(judged))}
    check(not train_files & judge_files, "%s: font files both trained and held back: %s" % (
        language, sorted(train_files & judge_files)))

# Lines drawn from a small fixed corpus (the machine's catalogs play no part here): what each
# line was set in and what text it was set with.
CORPUS = {
    "train": ["Die Wissenschaft des Hauses ist sehr alt und sie besteht aus vielen Teilen, so sagt man.",
              "The lessons of the past shall stand as the first basis of this study and its sources."],
    "test": ["Dies ist ein Satz, der nur zum Messen dient und sonst nirgends steht, soweit bekannt.",
             "Those sentences must stay with the judges, as the rules of the set say they should."],
}
m.corpus = lambda language, cache: CORPUS
shown = []
real_render = m.render


def spy(text, *args, **kwargs):
    shown.append(text)
    return real_render(text, *args, **kwargs)


m.render = spy
held_back = set()
for language in m.LANGUAGES:
    held_back |= set(m.old_book_families(language, True))
trained_old = set()
for language in m.LANGUAGES:
    trained_old |= set(m.old_book_families(language, False))

long_s_seen = 0
for number in range(30):
    shown.clear()
    line = m.make_line("oldbook", 0, number)
    if line is None:
        continue
    check(line["family"] in held_back, "oldbook line %d set in %r, not a held-back face" % (number, line["family"]))
    check(line["look"].startswith("oldbook-"), "oldbook line %d has the look %r" % (number, line["look"]))
    check("\u017f" not in line["text"], "oldbook line %d: a long s in the label %r" % (number, line["text"]))
    if shown and "\u017f" in shown[0]:
        long_s_seen += 1
        check(shown[0].replace("\u017f", "s") == line["text"],
              "oldbook line %d: shown %r is not its label %r with long s" % (number, shown[0], line["text"]))

old_in_training = 0
for number in range(60):
    shown.clear()
    line = m.make_line("train", m.FIRST_OLD_BOOK_SHARD, number)
    if line is None or line["renderer"] != "pango-old":
        continue
    old_in_training += 1
    check(line["family"] in trained_old and line["family"] not in held_back,
          "training line %d set in %r" % (number, line["family"]))
    check("\u017f" not in line["text"], "training line %d: a long s in the label %r" % (number, line["text"]))
    if shown and "\u017f" in shown[0]:
        long_s_seen += 1
        check(shown[0].replace("\u017f", "s") == line["text"],
              "training line %d: shown %r is not its label %r with long s" % (number, shown[0], line["text"]))
check(old_in_training > 0, "no old-book line among the first lines of shard %d" % m.FIRST_OLD_BOOK_SHARD)
check(long_s_seen > 0, "no line was set with the long s")
# Shards before the old-book faces are drawn as they always were: none of their lines uses them.
for number in range(20):
    line = m.make_line("train", m.FIRST_OLD_BOOK_SHARD - 1, number)
    check(line is None or line["renderer"] != "pango-old", "shard %d line %d is an old-book line" % (
        m.FIRST_OLD_BOOK_SHARD - 1, number))

# The validation shard of old-book lines is set in training faces of old books only; the first
# validation shard stays as it was.
for number in range(20):
    line = m.make_line("val", m.OLD_BOOK_VAL_SHARD, number)
    check(line is None or (line["renderer"] == "pango-old" and line["family"] in trained_old
                           and line["family"] not in held_back),
          "old-book validation line %d set in %r" % (number, line and line["family"]))
    line = m.make_line("val", 0, number)
    check(line is None or line["renderer"] != "pango-old", "validation line %d is an old-book line" % number)

# Fraktur: the held-back blackletter face is never drawn for training (nor its font file) and is
# the only face of its judging set; a label never has the long s, and the picture shows the label
# with the long s where Fraktur sets it and the double hyphen at a break (the plain one where the
# face has none).
check(not set(m.FRAKTUR_FAMILIES) & set(m.FRAKTUR_HELD_BACK), "Fraktur families both trained and held back")
every_trained = set(m.FRAKTUR_FAMILIES) | set(m.TRAIN_FAMILIES_LGC) | set(m.TRAIN_FAMILIES_LATIN) | set(
    m.geometric_families(m.FIRST_CLEAN_SHARD))
for language in m.LANGUAGES:
    every_trained |= set(m.old_book_families(language, False))
frak_train_files = {m.face_file(f, face) for f, face, _ in m.faces(sorted(every_trained))}
frak_judge_files = {m.face_file(f, face) for f, face, _ in m.faces(m.FRAKTUR_HELD_BACK)}
check(not frak_train_files & frak_judge_files, "Fraktur font files both trained and held back: %s" % sorted(
    frak_train_files & frak_judge_files))


def check_fraktur(line, what, families):
    check(line["family"] in families, "%s set in %r" % (what, line["family"]))
    check("\u017f" not in line["text"], "%s: a long s in the label %r" % (what, line["text"]))
    shown_text = line["shown"]
    label = line["text"]
    if label.endswith("-") and shown_text[-1:] in ("=", "-"):
        shown_text, label = shown_text[:-1], label[:-1]
    check(shown_text.replace("\u017f", "s") == label, "%s: shown %r is not its label %r" % (what, line["shown"], line["text"]))
    if line["language"] == "deu" and shown_text != label:
        check(shown_text == m.fraktur_s(label), "%s: %r is not Fraktur's s of %r" % (what, shown_text, label))
    check(m.covers(m.face_file(line["family"], line["face"]), line["shown"]),
          "%s: %r has characters its face does not draw" % (what, line["shown"]))


frak_long_s = frak_breaks = 0
for number in range(0, 150, 7):
    line = m.make_line("fraktur", 0, number)
    if line is None:
        continue
    check_fraktur(line, "fraktur line %d" % number, m.FRAKTUR_HELD_BACK)
    check(line["look"] in ["fraktur-" + k for k in m.FRAKTUR_TEST_LOOKS] and line["language"] == "deu",
          "fraktur line %d: look %r, language %r" % (number, line["look"], line["language"]))
    frak_long_s += "\u017f" in line["shown"]
frak_in_training = 0
for number in range(80):
    line = m.make_line("train", m.FIRST_FRAKTUR_SHARD, number)
    if line is None or line["renderer"] != "pango-fraktur":
        continue
    frak_in_training += 1
    check_fraktur(line, "training line %d" % number, m.FRAKTUR_FAMILIES)
    frak_long_s += "\u017f" in line["shown"]
    frak_breaks += line["text"].endswith("-")
check(frak_in_training > 0, "no Fraktur line among the first lines of shard %d" % m.FIRST_FRAKTUR_SHARD)
check(frak_long_s > 0 and frak_breaks > 0, "no Fraktur line with the long s (%d) or a break (%d)" % (
    frak_long_s, frak_breaks))
for number in range(20):
    line = m.make_line("val", m.FRAKTUR_VAL_SHARD, number)
    check(line is None or (line["renderer"] == "pango-fraktur" and line["family"] in m.FRAKTUR_FAMILIES),
          "Fraktur validation line %d set in %r" % (number, line and line["family"]))
# Shards before the Fraktur faces are drawn as they always were.
for number in range(20):
    line = m.make_line("train", m.FIRST_FRAKTUR_SHARD - 1, number)
    check(line is None or line["renderer"] != "pango-fraktur", "shard %d line %d is a Fraktur line" % (
        m.FIRST_FRAKTUR_SHARD - 1, number))

# The geometric faces come in at their shard, for the Latin languages alone, and never before.
geometric = {f for f, _, _ in m.faces(m.GEOMETRIC_LATIN)}
check(not geometric & {f for f, _, _ in m.train_faces("eng", m.FIRST_GEOMETRIC_SHARD - 1)},
      "geometric faces before shard %d" % m.FIRST_GEOMETRIC_SHARD)
check(geometric <= {f for f, _, _ in m.train_faces("eng", m.FIRST_GEOMETRIC_SHARD)}, "no geometric faces from their shard")
check(not geometric & {f for f, _, _ in m.train_faces("rus", m.FIRST_GEOMETRIC_SHARD)}, "geometric faces for Russian")
second = {f for f, _, _ in m.faces(m.GEOMETRIC_LATIN_2)}
check(not second & {f for f, _, _ in m.train_faces("eng", m.FIRST_CLEAN_SHARD - 1)},
      "the second geometric faces before shard %d" % m.FIRST_CLEAN_SHARD)
check(second <= {f for f, _, _ in m.train_faces("eng", m.FIRST_CLEAN_SHARD)}, "no second geometric faces from their shard")
# From that shard on, Latin lines of the common kinds are often set in a geometric face, and a
# Greek or Russian line never is; the shard before draws no such line.
set_in = {}
for shard in (m.FIRST_CLEAN_SHARD - 1, m.FIRST_CLEAN_SHARD):
    set_in[shard] = []
    for number in range(80):
        line = m.make_line("train", shard, number)
        if line is not None and line["renderer"] in ("pango", "kit"):
            set_in[shard].append((line["language"], line["family"]))
families_2 = set(m.GEOMETRIC_LATIN_2)
check(not any(f in families_2 for _, f in set_in[m.FIRST_CLEAN_SHARD - 1]),
      "shard %d has lines in %s" % (m.FIRST_CLEAN_SHARD - 1, sorted(families_2)))
check(any(f in families_2 for _, f in set_in[m.FIRST_CLEAN_SHARD]),
      "no line of shard %d in %s" % (m.FIRST_CLEAN_SHARD, sorted(families_2)))
check(not any(language in ("ell", "rus") and f in set(m.geometric_families(m.FIRST_CLEAN_SHARD))
              for language, f in set_in[m.FIRST_CLEAN_SHARD]), "a Greek or Russian line in a geometric face")
# The punctuated running text of those shards stays within the alphabet in every language (a
# mark outside it would drop the line and draw another sentence), and only adds punctuation: the
# letters and digits are the sentence's.
import random  # noqa: E402
for language in m.LANGUAGES:
    rng = random.Random(language)
    made = [m.make_text(rng, language, CORPUS["train"], punctuated=True) for _ in range(40)]
    check("Debian 12" not in made, "%s: a punctuated text fell back to the default" % language)
    marked = [" ".join(m.punctuate(rng, language, "it's a line of words".split())) for _ in range(40)]
    outside = [t for t in marked if not m._usable(t)]
    check(not outside, "%s: punctuation outside the alphabet: %r" % (language, outside[:3]))
    check(any(c in t for t in made for c in "\u201c\u201e\u00ab\u2018\u201d\u2019"),
          "%s: no quotation mark in 40 punctuated texts" % language)
    # the sentences' words and the month names of set-in dates, in any case
    words = {"".join(c for c in w if c.isalpha()).lower() for sentence in CORPUS["train"] for w in sentence.split()}
    words |= {w.lower() for w in m.MONTHS[language].split()} | {"n"}  # n° of a number
    for t in made:
        for w in t.split():
            letters = "".join(c for c in w if c.isalpha())
            # set-in codes, addresses and prices have digits, dots or capitals of their own
            check(not letters or letters.lower() in words or any(c.isdigit() or c in "@./:" for c in w)
                  or letters.isupper(), "%s: %r is not a word of the sentences in %r" % (language, w, t))

# Lines that a look left with a few specks of their ink are dropped; a faint or thin line is kept.
stroke = numpy.ones((40, 200))
stroke[10:30, 20:180:8] = 0.1  # a row of strokes on white paper
specks = numpy.ones((40, 200))
specks[20, 20:180:40] = 0.1
faint = numpy.where(stroke < 1, 0.6, 0.9)
for name, picture, kept in [("specks", specks, False), ("faint", faint, True), ("itself", stroke, True)]:
    share = m.ink_share(picture)
    check((share >= m.LOST_INK * m.ink_share(stroke)) == kept, "%s: ink share %.4f against %.4f" % (
        name, share, m.ink_share(stroke)))
check(m.ink_share(numpy.full((40, 200), 0.8)) == 0.0, "a flat line has ink")

# Number lines: every one holds a digit, stays within the alphabet, and lone 0 and 1 stand as
# words of their own among them.
lone = collections.Counter()
for language in m.LANGUAGES:
    rng = random.Random("numbers " + language)
    for _ in range(60):
        t = m.make_number_text(rng, language, CORPUS["train"])
        check(any(c.isdigit() for c in t), "%s: a number line without a digit: %r" % (language, t))
        check(m._usable(t), "%s: a number line outside the alphabet: %r" % (language, t))
        lone.update(w for w in t.split() if w in ("0", "1"))
check(lone["0"] >= 20 and lone["1"] >= 20, "lone 0 and 1 among 600 number lines: %s" % dict(lone))

# The camera's lines at 720p: the x-height the look starts from is the face's, and the look
# brings it down to the camera's 4 to 6 pixels (at most doubled again by the straightening).


def ink_rows(grey):
    lo, paper = float(grey.min()), float(numpy.percentile(grey, 90))
    rows = numpy.nonzero((grey < (lo + paper) / 2).any(axis=1))[0]
    return int(rows[-1] - rows[0] + 1) if rows.size else 0


face = m.faces(["DejaVu Serif"])[0][2]
for points, dpi in [(10, 300), (14, 200), (24, 150)]:
    grey, _ = real_render("xxxxxxxx", face, points, dpi, 0.0, 1.0)
    measured, estimate = ink_rows(grey), m.x_height(face, points, dpi)
    check(abs(measured - estimate) <= 1.5, "x-height of %s at %d pt, %d dpi: %.1f estimated, %d drawn" % (
        face, points, dpi, estimate, measured))
grey, _ = real_render("xxxxxxxx", face, 12, 300, 0.0, 1.0)
for seed in range(8):
    out = m.camera_720(random.Random(seed), grey, m.x_height(face, 12, 300))
    rows = ink_rows(out)
    check(3 <= rows <= 6 * 2.2 + 2, "camera_720 seed %d: letters %d rows high" % (seed, rows))
    check(out.shape[1] <= grey.shape[1] * 6 * 2.2 / m.x_height(face, 12, 300) + 2,
          "camera_720 seed %d: %d columns from %d" % (seed, out.shape[1], grey.shape[1]))

# Their judging sets use held-back faces and texts only, and looks of their own; the training
# shards draw them from their first shard on and never before.
judge_families = set(m.HELD_BACK_LGC) | set(m.HELD_BACK_LATIN)
for split, looks in (("cam720", m.CAM720_TEST_LOOKS), ("numbers", m.NUMBER_TEST_LOOKS)):
    for number in range(0, 30, 3):
        shown.clear()
        line = m.make_line(split, 0, number)
        if line is None:
            continue
        check(line["family"] in judge_families, "%s line %d set in %r" % (split, number, line["family"]))
        check(line["look"] in [split + "-" + k for k in looks], "%s line %d: look %r" % (split, number, line["look"]))
        check(any(line["text"].find(w) >= 0 for w in CORPUS["test"][0].split() + CORPUS["test"][1].split())
              or line["text"].replace(" ", "").strip("-–.()[]").isdigit(),
              "%s line %d: %r is not of the held-back texts" % (split, number, line["text"]))
kinds_seen = collections.Counter()
for shard in (m.FIRST_CAMERA_SHARD - 1, m.FIRST_CAMERA_SHARD):
    for number in range(60):
        line = m.make_line("train", shard, number)
        if line is None:
            continue
        check(line["family"] not in judge_families, "training line %d set in %r" % (number, line["family"]))
        kinds_seen[shard, line["look"] == "camera720"] += 1
check(kinds_seen[m.FIRST_CAMERA_SHARD - 1, True] == 0, "camera lines at 720p before shard %d" % m.FIRST_CAMERA_SHARD)
check(kinds_seen[m.FIRST_CAMERA_SHARD, True] > 0, "no camera line at 720p in shard %d" % m.FIRST_CAMERA_SHARD)

# Shards from FIRST_FOCUS_SHARD on: German lines in the faces of old books take the long s in
# every face, not in blackletter alone, while their labels keep the round s; no line is set in a
# held-back face.
focus_long_s = collections.Counter()
for number in range(80):
    line = m.make_line("train", m.FIRST_FOCUS_SHARD, number)
    if line is None:
        continue
    check(line["family"] not in judge_families | held_back | set(m.FRAKTUR_HELD_BACK),
          "shard %d line %d set in the held-back %r" % (m.FIRST_FOCUS_SHARD, number, line["family"]))
    check("\u017f" not in line["text"], "shard %d line %d: a long s in the label %r" % (
        m.FIRST_FOCUS_SHARD, number, line["text"]))
    if line["renderer"] == "pango-old" and line["language"] == "deu":
        with_long_s = "\u017f" in line["shown"]
        check(line["shown"].replace("\u017f", "s") == line["text"],
              "shard %d line %d: shown %r is not its label %r" % (m.FIRST_FOCUS_SHARD, number, line["shown"], line["text"]))
        focus_long_s[line["family"] in m.BLACKLETTER, with_long_s] += 1
check(focus_long_s[False, True] > 0, "no German old-book line in a roman face with the long s in shard %d: %s" % (
    m.FIRST_FOCUS_SHARD, dict(focus_long_s)))

# The same command writes the same files: a line drawn again is the same picture.
for split, shard, number in [("oldbook", 0, 2), ("oldbook", 0, 17), ("train", m.FIRST_OLD_BOOK_SHARD, 5),
                             ("fraktur", 0, 3), ("train", m.FIRST_FRAKTUR_SHARD, 1),
                             ("train", m.FIRST_CLEAN_SHARD, 4), ("cam720", 0, 1), ("numbers", 0, 2),
                             ("train", m.FIRST_CAMERA_SHARD, 0), ("train", m.FIRST_CAMERA_SHARD, 7),
                             ("train", m.FIRST_FOCUS_SHARD, 2), ("train", m.FIRST_FOCUS_SHARD, 9)]:
    a = m.make_line(split, shard, number)
    b = m.make_line(split, shard, number)
    same = (a is None and b is None) or (
        a is not None and b is not None and a["text"] == b["text"]
        and numpy.array_equal(numpy.asarray(a["picture"]), numpy.asarray(b["picture"])))
    check(same, "%s %d line %d is not drawn the same twice" % (split, shard, number))

# The crop keeps the line's whole ink from FIRST_WHOLE_INK_SHARD on: the marks of capitals above
# and below (Á, Ç, Ά, Й) reach past the logical box that the margins are measured from, and a crop
# at no margin cut them while the label kept them.


class NoMargin:
    def uniform(self, low, high):
        return low


def kept_ink(grey, part):
    """The share of the picture's inked pixels (any tone but the paper's) that the cut keeps."""
    return int((part != grey[0, 0]).sum()) / int((grey != grey[0, 0]).sum())


MARKED = ["\u00c1\u00c9\u00cd\u00d3\u00da \u00c7a", "\u00c5\u00d6\u00dc \u00d1 \u00c7",
          "\u0386 \u038f \u0419 \u0401", "gjpqy \u00c7"]
cut_before = 0
for family in ["Nimbus Roman", "DejaVu Serif", "FreeSans", "Oldania ADF Std", "Old Standard TT", "Gamaliel"]:
    for f, face, description in m.faces([family])[:2]:
        for text in MARKED:
            rendered = real_render(text, description, 11, 300, 0.1, 0.95)
            if rendered is None:
                continue
            grey, box = rendered
            for name, cropper in (("crop", m.crop), ("tight_crop", m.tight_crop)):
                whole = cropper(NoMargin(), grey, box, whole_ink=True)
                check(kept_ink(grey, whole) == 1.0, "%s of %r in %s cut %.2f %% of its ink" % (
                    name, text, description, 100 * (1 - kept_ink(grey, whole))))
                cut_before += kept_ink(grey, cropper(NoMargin(), grey, box)) < 1.0
check(cut_before > 0, "the logical box never cut a mark of these lines (the cases show nothing)")
check(m.ink_box(numpy.full((8, 8), 0.9)) is None, "a blank picture has an ink box")

# Every cut of a line of a new shard keeps the whole ink it was cut from; the shards before,
# the validation shards and the judging sets are drawn as they were (pictures recorded with the
# crop they were made with).
MARKED_CORPUS = {"train": ["\u00c7a \u00c1ngel \u00c9l \u00c5r \u00d6l \u00c9t\u00e9 \u00c0 \u00c7\u00e0 et l\u00e0."] * 2,
                 "test": CORPUS["test"]}
cuts = []
real_cut = m.cut


def spy_cut(grey, box, margins, whole_ink=False):
    part = real_cut(grey, box, margins, whole_ink)
    cuts.append((kept_ink(grey, part), whole_ink))
    return part


m.cut = spy_cut
m.corpus = lambda language, cache: MARKED_CORPUS
for number in range(40):
    m.make_line("train", m.FIRST_WHOLE_INK_SHARD, number)
check(cuts and all(whole for _, whole in cuts), "a cut of shard %d without the whole ink" % m.FIRST_WHOLE_INK_SHARD)
check(all(kept == 1.0 for kept, _ in cuts), "shard %d: %d of %d cuts lost ink" % (
    m.FIRST_WHOLE_INK_SHARD, sum(kept < 1.0 for kept, _ in cuts), len(cuts)))
# The rehearsal shards draw their lines as the earlier mixes do (all ten languages, the camera
# lines at 720p, Fraktur), every one cut around its whole ink.
cuts.clear()
eras = collections.Counter()
real_train_faces = m.train_faces


def spy_train_faces(language, shard=0):
    eras[shard] += 1
    return real_train_faces(language, shard)


m.train_faces = spy_train_faces
drawn = [m.make_line("train", m.FIRST_REHEARSAL_SHARD + k, number) for k in range(2) for number in range(60)]
drawn = [line for line in drawn if line is not None]
m.train_faces = real_train_faces
check(set(eras) == {k for k, _ in m.REHEARSAL_MIX}, "the rehearsal shards drew the faces of shards %s, not %s" % (
    sorted(eras), sorted(k for k, _ in m.REHEARSAL_MIX)))
check(cuts and all(whole for _, whole in cuts), "a cut of a rehearsal shard without the whole ink")
languages = collections.Counter(line["language"] for line in drawn)
check(languages["ell"] > 0 and languages["rus"] > 0 and len(languages) == len(m.LANGUAGES),
      "the rehearsal shards draw the languages %s" % dict(languages))
check(any(line["look"] == "camera720" for line in drawn), "no camera line at 720p in the rehearsal shards")
check(any(line["family"] in m.FRAKTUR_FAMILIES for line in drawn), "no Fraktur line in the rehearsal shards")
again = m.make_line("train", m.FIRST_REHEARSAL_SHARD, 3)
first = m.make_line("train", m.FIRST_REHEARSAL_SHARD, 3)
check((again is None and first is None) or (again["text"] == first["text"] and again["picture"].tobytes()
      == first["picture"].tobytes()), "a rehearsal line is not drawn the same twice")
cuts.clear()
for number in range(10):
    m.make_line("train", m.FIRST_WHOLE_INK_SHARD - 1, number)
    m.make_line("val", 0, number)
check(not any(whole for _, whole in cuts), "a shard before %d or a validation shard cut around the whole ink"
      % m.FIRST_WHOLE_INK_SHARD)
m.cut = real_cut
m.corpus = lambda language, cache: CORPUS
import hashlib  # noqa: E402
with open(os.path.join(HERE, "data", "old_shard_lines.tsv"), encoding="utf-8") as f:
    recorded = [row.split("\t") for row in f.read().splitlines() if row and not row.startswith("#")]
for split, shard, number, digest in recorded:
    line = m.make_line(split, int(shard), int(number))
    if line is None:
        got = "none"
    else:
        p = line["picture"]
        got = hashlib.sha1(("%s|%dx%d|" % (line["text"], p.width, p.height)).encode() + p.tobytes()).hexdigest()
    check(got == digest, "%s %s line %s is not drawn as it was recorded" % (split, shard, number))

# Old print (shards from FIRST_OLD_PRINT_SHARD on). Every family listed for old-style figures draws
# other digits with onum in its upright face (Cardo's bold has none), and none is held back.
every_held_back = judge_families | held_back | set(m.FRAKTUR_HELD_BACK)
check(not set(m.ONUM_FAMILIES + m.GOTICO_ANTIQUA) & every_held_back, "old-print faces of held-back families")
onum_files = {m.face_file(f, face) for f, face, _ in m.faces(m.ONUM_FAMILIES + m.GOTICO_ANTIQUA)}
check(not onum_files & (judge_files | frak_judge_files), "old-print font files are held back")
for family in m.ONUM_FAMILIES:
    description = [d for _, face, d in m.faces([family]) if face in ("Regular", "Book")][0]
    lining, _ = real_render("1234567890", description, 12, 200, 0.0, 1.0)
    old_style, _ = real_render("1234567890", description, 12, 200, 0.0, 1.0, "onum=1")
    check(lining.shape != old_style.shape or not numpy.array_equal(lining, old_style),
          "%s draws the same digits with onum" % family)

# The wide space after a sentence's end: only where a stop ends a sentence before a capital (not
# after an abbreviation before a number, nor before a lower-case word), whatever the bytes before.
SENTENCE_SPACES = [
    ("Ende. Neue Zeit", 1),
    ("siehe S. 245 und", 0),
    ("ja. nein", 0),
    ("Ende.\u201d Neue", 1),
    ("Ende! \u201eNeu", 1),
    ("Schlu\u00df. \u00dcber alles? Ja.", 2),
    ("one, two: three", 0),
]


class Mid:
    def uniform(self, low, high):
        return (low + high) / 2

    def random(self):
        return 1.0  # never the heavy stops

    def choice(self, seq):
        return seq[0]


plain_face = m.faces(["Cardo"])[0][2]
for text, widened in SENTENCE_SPACES:
    spans = m.old_print_spans(Mid(), text, 12, 200)
    attrs = spans() if spans else []
    check(len(attrs) == widened, "%r: %d spaces widened, expected %d" % (text, len(attrs), widened))
    for attr in attrs:
        start, end = attr.start_index, attr.end_index
        check(text.encode("utf-8")[start:end] == b" ", "%r: widened bytes %d..%d are not a space" % (text, start, end))
    if widened:
        plain, _ = real_render(text, plain_face, 12, 200, 0.0, 1.0)
        wide, _ = real_render(text, plain_face, 12, 200, 0.0, 1.0, spans=spans)
        em = 12 * 200 / 72.0
        grown = (wide.shape[1] - plain.shape[1]) / (widened * m.WORD_SPACE_EM * em)
        check(0.5 * (sum(m.SENTENCE_SPACE) / 2 - 1) < grown < 2.0 * (sum(m.SENTENCE_SPACE) / 2 - 1),
              "%r: a sentence's space grew by %.2f word spaces" % (text, grown))


class Heavy(Mid):
    def random(self):
        return 0.0


text = "Ja, so: nein; gut."
spans = m.old_print_spans(Heavy(), text, 12, 200)
plain, _ = real_render(text, plain_face, 12, 200, 0.0, 1.0)
heavy, _ = real_render(text, plain_face, 12, 200, 0.0, 1.0, spans=spans)
check((heavy < 0.5).sum() > (plain < 0.5).sum(), "the heavy stops have no more ink than the plain ones")

# Old-print lines: within the alphabet, the labels without the long s, the picture showing the
# label (the long s for the round one, the double hyphen at a break), never in a held-back face;
# they run sentences on, set numbers and em dashes in, and some take old-style figures. The
# shard before draws none of them.
m.corpus = lambda language, cache: CORPUS
for language in m.LANGUAGES:
    rng = random.Random("old print " + language)
    texts = [m.old_print_text(rng, language, CORPUS["train"]) for _ in range(40)]
    check(all(m._usable(t) for t in texts), "%s: old-print text outside the alphabet" % language)
    check(any(any(c.isdigit() for c in t) for t in texts), "%s: no number in 40 old-print texts" % language)
    check(any(re.search("\\w\u2014\\w", t) for t in texts) and any(" \u2014 " in t for t in texts),
          "%s: no em dash both with and without spaces in 40 old-print texts" % language)
    check(any(m.SENTENCE_END.search(t) for t in texts), "%s: no sentence ends inside 40 old-print lines" % language)
features_seen, kinds = collections.Counter(), collections.Counter()
real_render_spy = m.render


def spy_features(text, description, points, dpi, ink, paper, features=None, weight=1.0, spans=None):
    features_seen[features or ""] += 1
    return real_render_spy(text, description, points, dpi, ink, paper, features, weight, spans)


m.render = spy_features
for number in range(80):
    line = m.make_line("train", m.FIRST_OLD_PRINT_SHARD, number)
    if line is None:
        continue
    kinds[line["renderer"]] += 1
    what = "shard %d line %d" % (m.FIRST_OLD_PRINT_SHARD, number)
    check(line["family"] not in every_held_back, "%s set in the held-back %r" % (what, line["family"]))
    check("\u017f" not in line["text"] and m._usable(line["text"]), "%s: label %r" % (what, line["text"]))
    if line["renderer"] == "pango-fraktur":
        check_fraktur(line, what, m.FRAKTUR_FAMILIES + m.GOTICO_ANTIQUA)
    elif line["renderer"] == "pango-oldprint":
        check(line["shown"].replace("\u017f", "s") == line["text"], "%s: shown %r, label %r" % (
            what, line["shown"], line["text"]))
m.render = real_render_spy
check(kinds["pango-oldprint"] > 0 and kinds["pango-fraktur"] > 0, "old-print shard kinds: %s" % dict(kinds))
check(any("onum=1" in f for f in features_seen), "no old-style figures in shard %d" % m.FIRST_OLD_PRINT_SHARD)
for number in range(40):
    line = m.make_line("train", m.FIRST_OLD_PRINT_SHARD - 1, number)
    check(line is None or line["renderer"] != "pango-oldprint", "shard %d line %d is an old-print line" % (
        m.FIRST_OLD_PRINT_SHARD - 1, number))
for number in range(10):
    line = m.make_line("val", m.OLD_PRINT_VAL_SHARD, number)
    check(line is None or line["renderer"] in ("pango-oldprint", "pango-fraktur"),
          "old-print validation line %d drawn as %r" % (number, line and line["renderer"]))

# The shape shards (from FIRST_SHAPE_SHARD on). German in the spelling of 19th-century books: ß for
# the ss that ends a word or its stem before -t, -te, -ten, -tet, -test, -niß for -nis; an ss inside
# a word (and inside a compound) stays.
OLD_SPELLINGS = [
    ("dass er muss", "da\u00df er mu\u00df"),
    ("l\u00e4sst, musste gewusst.", "l\u00e4\u00dft, mu\u00dfte gewu\u00dft."),
    ("Kongress. Fluss!", "Kongre\u00df. Flu\u00df!"),
    ("Ausstellung dasselbe Wissenschaft messen", "Ausstellung dasselbe Wissenschaft messen"),
    ("Ergebnis Ergebnisse Kenntnis,", "Ergebni\u00df Ergebnisse Kenntni\u00df,"),
    ("nis ss", "nis \u00df"),
]
for text, expected in OLD_SPELLINGS:
    got = m.old_spelling(text)
    check(got == expected, "old_spelling(%r) = %r, expected %r" % (text, got, expected))

# Strokes reweighed: a level below a half adds ink, above it takes ink away, a half keeps about
# what there was (a little less: the blur rounds the strokes' ends); the tones stay between the
# ink's and the paper's.
bars = numpy.ones((40, 120), numpy.float32)
for k in range(3):
    bars[8:32, 10 + k:110:12] = 0.1  # strokes three pixels wide
darkness = (1.0 - bars).sum()
for level, compare in [(0.25, "more"), (0.35, "more"), (0.5, "same"), (0.6, "less"), (0.7, "less")]:
    out = m.reweigh_strokes(bars, 1.0, 0.1, 1.5, level)
    ratio = (1.0 - out).sum() / darkness
    ok = {"more": ratio > 1.15, "less": ratio < 0.6, "same": 0.6 <= ratio <= 1.3}[compare]
    check(ok, "reweigh_strokes at level %.2f: %.2f of the ink, expected %s" % (level, ratio, compare))
    check(out.min() >= 0.1 - 1e-6 and out.max() <= 1.0 + 1e-6, "reweigh_strokes at %.2f leaves the tones" % level)

# A varied shape is the same line otherwise drawn: its width scaled by at most 15 % (and the pad of
# its lean), its height kept, about its ink, never the same pixels; the same draw gives the same
# picture.
word, _ = real_render("Handschrift", m.faces(["Gamaliel"])[0][2], 14, 300, 0.05, 0.95)
for seed in range(6):
    varied = m.vary_shape(random.Random(seed), word, 14 * 300 / 72.0)
    h, w = word.shape
    pad = int(0.15 * h / 2) + 1
    check(varied.shape[0] == h and 0.85 * w - 1 <= varied.shape[1] <= 1.15 * (w + 2 * pad) + 1,
          "vary_shape seed %d: %s from %s" % (seed, varied.shape, word.shape))
    share, before = m.ink_share(varied), m.ink_share(word)
    check(0.4 * before <= share <= 2.5 * before, "vary_shape seed %d: ink share %.3f from %.3f" % (seed, share, before))
    check(varied.shape != word.shape or not numpy.array_equal(varied, word), "vary_shape seed %d drew the same" % seed)
    check(numpy.array_equal(varied, m.vary_shape(random.Random(seed), word, 14 * 300 / 72.0)),
          "vary_shape seed %d is not drawn the same twice" % seed)

# The bitonal scan: black and white only, at 14 to 30 rows (a lower line keeps its rows), its
# ink kept.
for seed in range(6):
    for line_picture in (word, word[::4, ::4]):
        out = m.bitonal_scan(random.Random(seed), line_picture)
        check(set(numpy.unique(out)) <= {0.0, 1.0}, "bitonal_scan seed %d: tones %s" % (seed, numpy.unique(out)[:5]))
        rows = min(line_picture.shape[0], 30)
        check(min(rows, 14) - 1 <= out.shape[0] <= rows + 1, "bitonal_scan seed %d: %d rows from %d" % (
            seed, out.shape[0], line_picture.shape[0]))
        check(0.0 < (out == 0.0).mean() < 0.6, "bitonal_scan seed %d: %.2f of the pixels black" % (
            seed, (out == 0.0).mean()))

# Marked text: the letters outside ASCII come as capitals (a heading in capitals, words begun with
# their capital), always within the alphabet, the same letters as the text otherwise.
MARKED_SENTENCES = {"ita": ["\u00e8 possibile che la citt\u00e0 sia gi\u00e0 pi\u00f9 grande"],
                    "swe": ["\u00e5tg\u00e4rd f\u00f6r \u00e4ndring av \u00f6versikt och \u00e5r"],
                    "fra": ["\u00e9t\u00e9 \u00e0 la fen\u00eatre de l'\u00e9cole \u00e7a va"],
                    "spa": ["\u00e1rbol \u00e9xito \u00f1and\u00fa en la \u00faltima \u00e9poca"]}
for language, sentences in MARKED_SENTENCES.items():
    rng = random.Random("marks " + language)
    made = [m.marked_text(rng, language, sentences) for _ in range(40)]
    check(all(m._usable(t) for t in made), "%s: marked text outside the alphabet" % language)
    capitals = [c for t in made for c in t if c.isupper() and ord(c) > 127]
    check(len(set(capitals)) >= 2, "%s: accented capitals in 40 marked texts: %s" % (language, sorted(set(capitals))))
    check(any(t == t.upper() and len(t) > 8 for t in made), "%s: no heading in capitals" % language)
    source = {w.lower() for w in sentences[0].split()}
    check(any(all("".join(c for c in w if c.isalpha()).lower() in source for w in t.split()
                  if w.isalpha()) for t in made), "%s: no marked text of the sentence's words" % language)

# The shape shards draw the shape kinds (Fraktur and old print in SHAPE_LOOKS, the bitonal scan
# among them; the clean marked lines) and rehearse the earlier mixes (Greek and Russian, the camera
# at 720p); their validation shard draws the shape kinds alone. No line is set in a held-back face,
# a label never holds the long s.
m.corpus = lambda language, cache: CORPUS
looks_seen, languages_seen = collections.Counter(), collections.Counter()
shape_looks = {k for k, _ in m.SHAPE_LOOKS}
for number in range(120):
    line = m.make_line("train", m.FIRST_SHAPE_SHARD, number)
    if line is None:
        continue
    what = "shard %d line %d" % (m.FIRST_SHAPE_SHARD, number)
    check(line["family"] not in every_held_back, "%s set in the held-back %r" % (what, line["family"]))
    check("\u017f" not in line["text"] and m._usable(line["text"]), "%s: label %r" % (what, line["text"]))
    if line["renderer"] == "pango-fraktur":
        check_fraktur(line, what, m.FRAKTUR_FAMILIES + m.GOTICO_ANTIQUA)
    looks_seen[line["renderer"], line["look"]] += 1
    languages_seen[line["language"]] += 1
check(looks_seen["pango-fraktur", "bitonal"] > 0 and looks_seen["pango-oldprint", "bitonal"] > 0,
      "no bitonal Fraktur or old-print line in shard %d: %s" % (m.FIRST_SHAPE_SHARD, dict(looks_seen)))
check(looks_seen["pango", "camera720"] > 0 and languages_seen["ell"] + languages_seen["rus"] > 0,
      "shard %d rehearses no camera line at 720p or no Greek or Russian: %s %s" % (
          m.FIRST_SHAPE_SHARD, dict(looks_seen), dict(languages_seen)))
for number in range(40):
    line = m.make_line("val", m.SHAPE_VAL_SHARD, number)
    if line is None:
        continue
    check((line["renderer"] in ("pango-fraktur", "pango-oldprint") and line["look"] in shape_looks)
          or (line["renderer"] == "pango" and line["look"] == "clean" and line["language"] in m.LATIN_LANGUAGES),
          "shape validation line %d drawn as %s %s %s" % (number, line["renderer"], line["look"], line["language"]))
# The second shape shards also vary the shapes of Greek and Russian old print; the first never did.
scripts_seen = collections.Counter()
real_old_print_line = m.make_old_print_line


def spy_old_print_line(rng, language, pool, clean=False, whole_ink=False, looks=m.OLD_PRINT_LOOKS, shape=False):
    if looks is m.SHAPE_LOOKS:
        scripts_seen[shard, language in ("ell", "rus")] += 1
    return real_old_print_line(rng, language, pool, clean, whole_ink, looks, shape)


m.make_old_print_line = spy_old_print_line
for shard in (m.FIRST_SHAPE_SHARD_2 - 1, m.FIRST_SHAPE_SHARD_2):
    for number in range(120):
        m.make_line("train", shard, number)
m.make_old_print_line = real_old_print_line
check(scripts_seen[m.FIRST_SHAPE_SHARD_2 - 1, True] == 0 and scripts_seen[m.FIRST_SHAPE_SHARD_2 - 1, False] > 0
      and scripts_seen[m.FIRST_SHAPE_SHARD_2, True] > 0 and scripts_seen[m.FIRST_SHAPE_SHARD_2, False] > 0,
      "shape old print by shard and script (Greek or Russian): %s" % dict(scripts_seen))
for number in (0, 5, 11):
    a, b = m.make_line("train", m.FIRST_SHAPE_SHARD, number), m.make_line("train", m.FIRST_SHAPE_SHARD, number)
    check((a is None and b is None) or (a["text"] == b["text"] and a["picture"].tobytes() == b["picture"].tobytes()),
          "shape shard line %d is not drawn the same twice" % number)

# Cut at the ink: a line's first and last ink (a line-final stop among it) lie within two pixels
# of the picture's sides, none of the ink is lost, and the picture keeps little above and below it.
for text, description in [("am Ende des Satzes.", "DejaVu Serif 12"), ("ein Komma,", "Liberation Sans 12"),
                          ("(569).", "TeX Gyre Termes 12"), ("Phil. 1100.", "FreeSans Bold 12")]:
    grey, box = real_render(text, description, 12, 300, 0.0, 1.0)
    for seed in range(4):
        part = m.ink_crop(random.Random(seed), grey, box)
        columns = numpy.nonzero((part < 0.999).any(axis=0))[0]
        what = "ink_crop of %r in %s, seed %d" % (text, description, seed)
        check(columns.size and columns[0] <= 2 and part.shape[1] - 1 - columns[-1] <= 2,
              "%s: ink from column %s to %s of %d" % (what, columns[:1], columns[-1:], part.shape[1]))
        check(kept_ink(grey, part) == 1.0, "%s lost ink" % what)
        check(part.shape[0] <= m.ink_box(grey)[1] - m.ink_box(grey)[0] + 0.2 * box[3] + 2, "%s: %d rows" % (
            what, part.shape[0]))

# The accent kinds' texts: always within the alphabet; the accented texts bring accented capitals
# (È, Å among them) and headings, the contrast texts are the richest in å, ä, á of what was drawn,
# the quoted texts set straight and curly marks about as often, the tight-end texts end on a stop.
ACCENT_CORPUS = {
    "ita": ["\u00e8 una citt\u00e0 gi\u00e0 pi\u00f9 grande", "la casa del padre", "un altro giorno"],
    "swe": ["\u00e5tg\u00e4rd f\u00f6r \u00e4ndring av \u00f6versikt", "ett stort hus", "\u00e5r och m\u00e5l"],
    "fra": ["\u00e9t\u00e9 \u00e0 la fen\u00eatre de l'\u00e9cole", "le chat \u00ab noir \u00bb dort",
            "il dit \u201cvoil\u00e0\u201d"],
    "eng": ["it's the \"best\" way", "don\u2019t say \u2018no\u2019 to it", "a plain line of words"],
}
for language, sentences in ACCENT_CORPUS.items():
    rng = random.Random("accent " + language)
    made = [m.accent_text(rng, language, sentences) for _ in range(60)]
    check(all(m._usable(t) for t in made), "%s: accent text outside the alphabet" % language)
    if language != "eng":
        capitals = {c for t in made for c in t if c.isupper() and ord(c) > 127}
        check(len(capitals) >= 2 and any(t == t.upper() for t in made),
              "%s: accented capitals %s in 60 accent texts, or no heading" % (language, sorted(capitals)))
        check(language != "ita" or "\u00c8" in capitals, "ita: no \u00c8 in 60 accent texts")
        check(language != "swe" or "\u00c5" in capitals, "swe: no \u00c5 in 60 accent texts")
    contrast = [m.accent_text(rng, language, sentences, contrast=True) for _ in range(30)]
    bare = [m.make_text(rng, language, sentences) for _ in range(30)]
    check(sum(map(m.contrast_letters, contrast)) >= sum(map(m.contrast_letters, bare)),
          "%s: contrast texts hold fewer of \u00e5 \u00e4 \u00e1 \u00e0 \u00e2 than plain ones" % language)
    quoted = [m.quotes_text(rng, language, sentences) for _ in range(80)]
    straight = sum(c in "'\"" for t in quoted for c in t)
    curly = sum(c in "\u2018\u2019\u201c\u201d" for t in quoted for c in t)
    check(all(m._usable(t) for t in quoted) and straight > 10 and curly > 10
          and 0.33 < straight / (straight + curly) < 0.75,
          "%s: quoted texts with %d straight and %d curly marks" % (language, straight, curly))
    ends = [m.tight_end_text(rng, language, sentences) for _ in range(40)]
    stops = collections.Counter(t[-1] for t in ends)
    check(set(stops) <= {k for k, _ in m.TIGHT_END_STOPS} and stops["."] > stops[","] > 0
          and all(m._usable(t) and t[-2] not in ".,;: " for t in ends),
          "%s: tight-end texts end on %s" % (language, dict(stops)))

# The accent shards draw the accent kinds (Latin lines in the geometric faces, some cut at their
# ink with a stop at the edge) and rehearse the earlier mixes (Greek and Russian, the camera at
# 720p, Fraktur); their validation shard draws the accent kinds alone. No line is set in a
# held-back face, and a line is drawn the same twice.
m.corpus = lambda language, cache: {"train": ACCENT_CORPUS.get(language, CORPUS["train"]), "test": CORPUS["test"]}
real_ink_crop = m.ink_crop
ink_cuts = []


def spy_ink_crop(rng, grey, box, whole_ink=True):
    ink_cuts.append(box)
    return real_ink_crop(rng, grey, box, whole_ink)


m.ink_crop = spy_ink_crop
seen = collections.Counter()
geometric = set(m.GEOMETRIC_LATIN + m.GEOMETRIC_LATIN_2)
for number in range(150):
    line = m.make_line("train", m.FIRST_ACCENT_SHARD, number)
    if line is None:
        continue
    what = "accent shard line %d" % number
    check(line["family"] not in every_held_back and m._usable(line["text"]), "%s: %r in %r" % (
        what, line["text"], line["family"]))
    seen["geometric"] += line["family"] in geometric
    seen["720p"] += line["look"] == "camera720"
    seen["fraktur"] += line["family"] in m.FRAKTUR_FAMILIES
    seen["ell/rus"] += line["language"] in ("ell", "rus")
    seen["ends on a stop"] += line["text"][-1:] in ".,;:"
check(ink_cuts and all(seen[k] > 0 for k in ("geometric", "720p", "fraktur", "ell/rus", "ends on a stop")),
      "accent shard %d: %d cut at the ink, %s" % (m.FIRST_ACCENT_SHARD, len(ink_cuts), dict(seen)))
ink_cuts.clear()
for number in range(40):
    line = m.make_line("train", m.FIRST_ACCENT_SHARD - 1, number)
check(not ink_cuts, "shard %d cut a line at its ink" % (m.FIRST_ACCENT_SHARD - 1))
accent_looks = {k for k, _ in m.ACCENT_LOOKS + m.TIGHT_END_LOOKS}
for number in range(40):
    line = m.make_line("val", m.ACCENT_VAL_SHARD, number)
    if line is None:
        continue
    check(line["renderer"] == "pango" and line["look"] in accent_looks and line["family"] not in every_held_back,
          "accent validation line %d drawn as %s %s in %s" % (number, line["renderer"], line["look"], line["family"]))
m.ink_crop = real_ink_crop
# The second accent shards also draw Greek and Russian old print; the first hardly do (their
# rehearsal of the old-print mix alone).
old_print_greek = collections.Counter()
for shard in (m.FIRST_ACCENT_SHARD_2 - 1, m.FIRST_ACCENT_SHARD_2):
    for number in range(150):
        line = m.make_line("train", shard, number)
        old_print_greek[shard] += bool(line and line["renderer"] == "pango-oldprint" and line["language"] in ("ell", "rus"))
check(old_print_greek[m.FIRST_ACCENT_SHARD_2] >= 10
      and old_print_greek[m.FIRST_ACCENT_SHARD_2] > 3 * old_print_greek[m.FIRST_ACCENT_SHARD_2 - 1],
      "Greek and Russian old-print lines in 150 of the accent shards: %s" % dict(old_print_greek))
for number in (0, 4, 9):
    a, b = m.make_line("train", m.FIRST_ACCENT_SHARD, number), m.make_line("train", m.FIRST_ACCENT_SHARD, number)
    check((a is None and b is None) or (a["text"] == b["text"] and a["picture"].tobytes() == b["picture"].tobytes()),
          "accent shard line %d is not drawn the same twice" % number)

sys.exit(exit_status())
