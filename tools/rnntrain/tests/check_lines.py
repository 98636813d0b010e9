#!/usr/bin/python3
"""The line generator's rules for the faces of old books: the long s where old books set it while
the labels keep the round s, held-back faces never drawn for training and only they for the
judging set, and the same line drawn twice is the same picture.

usage: check_lines.py
Exit 0 on success, 1 on a failure, 77 when python3-gi, numpy or PIL is missing.
"""
import os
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

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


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

# Held back: no family of the judging faces is drawn for training, in any language, and no font
# file either (a clone under another name).
for language in m.LANGUAGES:
    trained = set(m.old_book_families(language, False))
    trained |= set(m.TRAIN_FAMILIES_LGC) | (set() if language in ("ell", "rus") else set(m.TRAIN_FAMILIES_LATIN))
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

# The same command writes the same files: a line drawn again is the same picture.
for split, shard, number in [("oldbook", 0, 2), ("oldbook", 0, 17), ("train", m.FIRST_OLD_BOOK_SHARD, 5)]:
    a = m.make_line(split, shard, number)
    b = m.make_line(split, shard, number)
    same = (a is None and b is None) or (
        a is not None and b is not None and a["text"] == b["text"]
        and numpy.array_equal(numpy.asarray(a["picture"]), numpy.asarray(b["picture"])))
    check(same, "%s %d line %d is not drawn the same twice" % (split, shard, number))

print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
