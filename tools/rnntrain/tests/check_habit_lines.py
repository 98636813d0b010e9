#!/usr/bin/python3
"""The habit shards' lines (make_lines.py FIRST_HABIT_SHARD on) are labelled as a page's truth
writes them: leader dots drawn and left out of the label as the page scorer folds them, letter
spacing set over whole words (Pango's byte offsets, Greek and Cyrillic among them) with the label
unspaced, Greek and Cyrillic codes of capitals and figures kept in their own script, a fax's rows
bilevel, "l" beside "1" in the codes, condensed lines in the training faces' narrow widths; every
line in the training faces, of the habit kind, the same when drawn twice. The second mix
(FIRST_HABIT_SHARD_2 on, val-00008) draws its own kinds, no code of look-alike capitals and no
made-up "l"/"1" code among them; the third (FIRST_HABIT_SHARD_3 on) no leader dots either.

usage: check_habit_lines.py
Exit 0 on success, 1 on a failure, 77 when python3-gi, numpy or PIL is missing.
"""
import collections
import os
import re
import sys
import tempfile
import unicodedata

try:
    import numpy
    import gi  # noqa: F401
    import PIL  # noqa: F401
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TREE, "tools", "ocrpages"))
import make_lines as m  # noqa: E402
import page_habits as habits  # noqa: E402
from ocr_compare import fold_rules  # noqa: E402

from checks import check, exit_status  # noqa: E402

LINES = 140
HELD_BACK = set(m.HELD_BACK_LGC + m.HELD_BACK_LATIN + m.RECEIPT_MONO_HELD_BACK)


def script_of(ch):
    name = unicodedata.name(ch, "")
    return "greek" if name.startswith("GREEK") else "cyrillic" if name.startswith("CYRILLIC") else \
        "latin" if name.startswith("LATIN") else "other"


# The spans of letter spacing as Pango takes them: byte offsets of the UTF-8 text.
BYTE_SPANS = [("ab cd", (3, 5), (3, 5)), ("αβ γδ", (3, 5), (5, 9)), ("жук и лук", (6, 9), (10, 16)),
              ("é x", (0, 1), (0, 2))]
for text, span, expected in BYTE_SPANS:
    got = habits.byte_span(text, span)
    check(got == expected, "byte_span(%r, %r) = %r, expected %r" % (text, span, got, expected))

# The codes in their own scripts: capitals and figures, never a Latin letter.
import random  # noqa: E402
rng = random.Random(7)
for language, script in (("ell", "greek"), ("rus", "cyrillic")):
    for _ in range(40):
        code = habits.script_code(rng, language, ["λόγος", "ΚΕΦΑΛΑΙΟ", "книга", "ГОСТ"])
        letters = [c for c in code if c.isalpha()]
        check(letters and all(script_of(c) == script and c.isupper() for c in letters) and any(c.isdigit() for c in code),
              "the %s code %r holds capitals of its own script and figures" % (language, code))
for _ in range(40):
    code = habits.l1_code(rng)
    check("l" in code and "1" in code and " " not in code, "the code %r holds l and 1" % code)

# The drawn lines: what was rendered (the text and its letter-spacing spans) beside the label.
drawn = {}
real_render = m.render


def spy_render(text, description, points, dpi, ink, paper, features=None, weight=1.0, spans=None):
    if "text" not in drawn:  # the line's own picture (later ones are its neighbours, drawn for the book look)
        attrs = spans() if spans else []
        drawn["text"], drawn["spans"], drawn["dpi"] = text, [
            (a.start_index, a.end_index, a.as_int().value) for a in attrs], dpi
    return real_render(text, description, points, dpi, ink, paper, features, weight, spans)


m.render = spy_render
m.CACHE = tempfile.mkdtemp(prefix="habit-corpus-")


def check_mix(split, shard, mix, tmp):
    """Draws LINES lines of a habit shard and checks each against its kind."""
    kinds = collections.Counter()
    for number in range(LINES):
        drawn.clear()
        line = m.make_line(split, shard, number, tmp)
        if line is None:
            continue
        kind = line["look"].split("-")[1] if not line["look"].startswith("habit-script-code") else "script-code"
        if line["look"].startswith("habit-l1-codes"):
            kind = "l1-codes"
        kinds[kind] += 1
        label, text = line["text"], drawn.get("text", "")
        what = "line %d (%s, %r)" % (number, line["look"], label)
        check(line.get("kind") == "habit" and line["family"] not in HELD_BACK,
              "%s: a habit line in a training face" % what)
        if kind == "leaders":
            check(re.search(r"(\. ){3,}\.", text) and not re.search(r"\.{2,}|(\. ){2,}", label)
                  and re.sub(r" \.(?: \.){3,} ", " ", text) == label and fold_rules(label) == label,
                  "%s: leader dots drawn (%r) and left out of the label, as the page's truth writes it" % (what, text))
        else:
            check(text == label, "%s: the label is the text drawn (%r)" % (what, text))
        raw = text.encode("utf-8")
        for start, end, value in drawn.get("spans", []):
            piece = raw[start:end].decode("utf-8", errors="strict") if start < end <= len(raw) else None
            words = [w for w in re.finditer(r"\S+", text)]
            ok_start = any(len(text[:w.start()].encode("utf-8")) == start for w in words) or start == 0
            ok_end = any(len(text[:w.end()].encode("utf-8")) == end for w in words) or end == len(raw)
            check(piece is not None and ok_start and ok_end, "%s: letter spacing over whole words (%r)" % (what, piece))
        if kind == "spaced":
            check(drawn.get("spans") and all(v > 0 for _, _, v in drawn["spans"]), "%s: words set letter-spaced" % what)
        if kind == "fax":
            values = set(numpy.unique(numpy.asarray(line["picture"])).tolist())
            check(drawn.get("dpi") == m.FAX_DPI and values <= {0, 255}, "%s: a fax's bilevel rows at %d dpi (%s)" % (
                what, m.FAX_DPI, sorted(values)[:4]))
        if kind == "script-code":
            caps = habits.GREEK_CAPITALS if line["language"] == "ell" else habits.CYRILLIC_CAPITALS
            code = re.search(r"[{0}]{{2,}}[-/. ]?\d|\d[-/. ]?[{0}]{{2,}}|[{0}]\d+[{0}]".format(caps), label)
            check(code, "%s: a code of capitals and figures in the line's own script" % what)
        if kind == "l1-codes":
            check(any("l" in w and "1" in w for w in label.split()), "%s: a code with l beside 1" % what)
        if kind == "condensed":
            check(line["family"] in m.CONDENSED_FAMILIES or "Condensed" in line["face"] or "Narrow" in line["family"],
                  "%s: a condensed face (%s %s)" % (what, line["family"], line["face"]))
        if kind == "urls":
            check(re.search(r"https://|www\.|@", label), "%s: a URL or an address" % what)
    for kind, _ in mix:
        check(kinds[kind] >= 3, "shard %s-%d draws %s lines (%d of %d)" % (split, shard, kind, kinds[kind], LINES))
    drawn_kinds = set(kinds)
    check(drawn_kinds <= {kind for kind, _ in mix}, "shard %s-%d draws only its mix's kinds (%s)" % (
        split, shard, sorted(drawn_kinds)))


with tempfile.TemporaryDirectory() as tmp:
    check_mix("train", m.FIRST_HABIT_SHARD, m.HABIT_MIX, tmp)
    check_mix("train", m.FIRST_HABIT_SHARD_2, m.HABIT_MIX_2, tmp)
    check_mix("val", m.HABIT_VAL_SHARD_2, m.HABIT_MIX_2, tmp)
    check_mix("train", m.FIRST_HABIT_SHARD_3, m.HABIT_MIX_3, tmp)
    a = m.make_line("train", m.FIRST_HABIT_SHARD + 3, 11, tmp)
    b = m.make_line("train", m.FIRST_HABIT_SHARD + 3, 11, tmp)
    check(a is not None and b is not None and a["text"] == b["text"] and a["picture"].tobytes() == b["picture"].tobytes(),
          "the same habit line drawn twice is the same picture")
    # The receipt shards before them draw as they did: no habit line among them.
    before = [m.make_line("train", m.FIRST_HABIT_SHARD - 1, n, tmp) for n in range(12)]
    check(not any(x and x.get("kind") == "habit" for x in before), "the shards before the habit shards draw no habit line")
sys.exit(exit_status())
