#!/usr/bin/python3
"""Old-book lines set as 19th-century books set them: a wide space after each sentence's period.

usage: sentence_space_lines.py --corpus DIR OUT [--lines N] [--seed S] [--procs N]

The line model's training lines have one word space after a period; the scanned books it reads
set an en or em quad there, and some set every space of a loose line wide. These lines are the
training split's sentences (the corpus cache of make_lines.py, --corpus) cut into stretches
around a sentence's end (some closed by a comma before a capitalized word instead, which must
stay a comma), in the training old-book faces, with make_lines.py's old-book looks
(book, degraded, clean), the sentence spaces widened in the picture only: the truth keeps one
space. OUT gets NAME.png and NAME.gt.txt for each line and lines.tsv as make_lines.py writes
it, so eval_lines.py --rendered OUT reads them.
"""
import argparse
import os
import random
import sys
from multiprocessing import Pool

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "rnntrain"))
import make_lines  # noqa: E402

LANGUAGES = ["eng", "fra", "deu", "spa", "ita", "por", "nld", "swe"]
LOOKS = ["book", "degraded", "clean"]
EN_QUAD, EM_QUAD = "\u2002", "\u2003"
# The share of lines whose every space is set wide (a loose justified line), not only the
# sentences' spaces.
LOOSE_SHARE = 0.25
ENDS = ".!?"
# The share of stretches closed by a comma before a capitalized word (a German noun, a name),
# which must stay a comma.
COMMA_SHARE = 0.3


def stretch(rng, sentences, first):
    """A few words of a sentence: its start (capitalized) or, when not first, its end."""
    for _ in range(50):
        words = rng.choice(sentences).split()
        if len(words) < 3:
            continue
        n = rng.randint(2, min(7, len(words)))
        piece = words[:n] if first else words[-n:]
        text = " ".join(piece).strip(" ,;:.!?")
        if len(text) >= 6 and make_lines._usable(text):
            return text
    return "Debian"


def sentence_text(rng, sentences):
    """Two to four stretches, each closed by a sentence's mark or a comma; the next starts in
    capitals."""
    pieces = []
    for k in range(rng.randint(2, 4)):
        piece = stretch(rng, sentences, first=k > 0)
        if k > 0:
            piece = piece[0].upper() + piece[1:]
        r = rng.random()
        pieces.append(piece + ("," if r < COMMA_SHARE else rng.choice(ENDS) if r < COMMA_SHARE + 0.1 else "."))
    text = " ".join(pieces)
    if rng.random() < 0.5:
        text = text[:-1]  # the line runs on into the next sentence
    return make_lines._clean(text)


def widen(rng, text):
    """The picture's text: a quad after each sentence's mark, or every space a wide one."""
    if rng.random() < LOOSE_SHARE:
        return text.replace(" ", EN_QUAD + " " if rng.random() < 0.5 else EN_QUAD)
    quad = rng.choice([EN_QUAD + " ", EM_QUAD, EM_QUAD + " "])
    out = []
    for i, c in enumerate(text):
        out.append(quad if c == " " and i > 0 and text[i - 1] in ENDS else c)
    return "".join(out)


def make(job):
    corpus_dir, out, number, seed = job
    rng = random.Random(seed * 1000003 + number)
    language = LANGUAGES[number % len(LANGUAGES)]
    sentences = make_lines.corpus(language, corpus_dir)["train"]
    text = sentence_text(rng, sentences)
    shown = widen(rng, text)
    family, face, description = make_lines.pick_old_book_face(rng, language, held_back=False)
    look = LOOKS[(number // len(LANGUAGES)) % len(LOOKS)]
    points, dpi = make_lines.book_size(rng)
    ink, paper = rng.uniform(0.0, 0.15), rng.uniform(0.85, 1.0)
    rendered = make_lines.render(shown, description, points, dpi, ink, paper)
    if rendered is None:
        return None
    grey, box = rendered
    grey = make_lines.tight_crop(rng, grey, box)
    if look == "book":
        def other():
            return make_lines.render(widen(rng, sentence_text(rng, sentences)), description, points, dpi, ink, paper)
        grey = make_lines.degrade_hard(rng, grey, look, dpi / 72.0, other)
    else:
        grey = make_lines.degrade(rng, grey, look, dpi / 72.0)
    name = "space-%05d" % number
    make_lines.to_image(grey).save(os.path.join(out, name + ".png"))
    with open(os.path.join(out, name + ".gt.txt"), "w", encoding="utf-8") as f:
        f.write(text + "\n")
    return "\t".join([name, language, look, "%s %s" % (family, face), "%.1f" % points, str(dpi)])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--corpus", required=True, help="make_lines.py's corpus cache folder")
    p.add_argument("out")
    p.add_argument("--lines", type=int, default=480)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--procs", type=int, default=4)
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    with Pool(a.procs) as pool:
        rows = [r for r in pool.map(make, [(a.corpus, a.out, n, a.seed) for n in range(a.lines)]) if r]
    with open(os.path.join(a.out, "lines.tsv"), "w", encoding="utf-8") as f:
        f.write("name\tlanguage\tlook\tface\tpoints\tdpi\n")
        f.write("".join(r + "\n" for r in rows))
    print("%d lines in %s" % (len(rows), a.out))


if __name__ == "__main__":
    main()
