"""Texts of the lines a page shows and a receipt does not, labelled as a page's truth writes them
(make_lines.py draws them, training shards from FIRST_HABIT_SHARD on). A model fine-tuned on
receipts carried the receipts' habits onto pages: words set letter-spaced or stretched by a fax read
with a space between their letters, a Greek or Cyrillic code of capitals and figures read in Latin
letters, leader dots read as runs of dots and dashes, spaces read into URLs, "l" and "1" swapped
in codes. These lines show each of those looks with the page's label.

Every function takes the line's generator (random.Random) and returns plain data; the drawing is
make_lines.py's.
"""
import re

# Capitals of the Greek and Cyrillic alphabets, those that look like Latin capitals drawn more
# often: the code must be read in its own script although its letters could be Latin.
GREEK_CAPITALS = "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ"
GREEK_LOOKALIKES = "ΑΒΕΖΗΙΚΜΝΟΡΤΥΧ"
CYRILLIC_CAPITALS = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЭЮЯ"
CYRILLIC_LOOKALIKES = "АВЕКМНОРСТУХ"
LOOKALIKE_SHARE = 0.6
CODE_JOINERS = ["", "", "-", "/", ".", " "]

# Lower-case codes that hold "l" beside figures (the two look alike in many faces).
L1_PIECES = ["lib", "l", "1", "ll", "11", "l1", "1l", "cl", "al", "el", "il", "ol", "ul", "tl", "log", "lv", "v1",
             "x1", "sl", "1x", "21", "l0", "10", "12", "1.1", "ls", "lst", "tbl", "col", "lbl", "pl", "fl"]
L1_SUFFIXES = ["", "", ".txt", ".log", ".cfg", ".so.1", "-l", "_1", ".1", "-11"]


def letter_spaced_words(rng, text, min_len=4):
    """(start, end) character spans of the words of text to set letter-spaced: one to three words,
    or the whole line when it is short (a heading)."""
    words = [(m.start(), m.end()) for m in re.finditer(r"\S+", text)]
    if not words:
        return []
    if len(words) <= 4 and rng.random() < 0.5:
        return [(words[0][0], words[-1][1])]
    long_words = [w for w in words if w[1] - w[0] >= min_len] or words
    k = min(len(long_words), rng.randint(1, 3))
    return sorted(rng.sample(long_words, k))


def byte_span(text, span):
    """A character span of text as Pango's byte offsets."""
    start, end = span
    return len(text[:start].encode("utf-8")), len(text[:end].encode("utf-8"))


def script_code(rng, language, words):
    """A code of capitals and figures in the line's own script (Greek for ell, Cyrillic for rus):
    a capitalized word of the text or a few capitals, with figures joined."""
    capitals, lookalikes = (GREEK_CAPITALS, GREEK_LOOKALIKES) if language == "ell" else (
        CYRILLIC_CAPITALS, CYRILLIC_LOOKALIKES)
    own = [w for w in words if len(w) >= 2 and all(c.upper() in capitals for c in w)]
    if own and rng.random() < 0.4:
        letters = rng.choice(own).upper()[:rng.randint(2, 8)]
    else:
        letters = "".join(rng.choice(lookalikes if rng.random() < LOOKALIKE_SHARE else capitals)
                          for _ in range(rng.randint(2, 6)))
    figures = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 5)))
    joiner = rng.choice(CODE_JOINERS)
    form = rng.randrange(4)
    if form == 0:
        return letters + joiner + figures
    if form == 1:
        return figures + joiner + letters
    if form == 2:
        return letters + figures + rng.choice(capitals)
    return letters[:2] + joiner + figures + joiner + letters[2:] if len(letters) > 2 else letters + figures


def l1_code(rng):
    """A lower-case code that holds "l" beside figures: file names, versions, identifiers."""
    pieces = [rng.choice(L1_PIECES) for _ in range(rng.randint(1, 3))]
    if not any("l" in p for p in pieces):
        pieces.append("l")
    if not any("1" in p for p in pieces):
        pieces.append("1")
    rng.shuffle(pieces)
    return rng.choice(["", "", "_", "-", "."]).join(pieces) + rng.choice(L1_SUFFIXES)


def insert_tokens(rng, text, tokens):
    """text with the tokens set between its words at drawn places."""
    words = text.split()
    for token in tokens:
        words.insert(rng.randint(0, len(words)), token)
    return " ".join(words)


def leader_entry(rng, words):
    """(entry, number) of a line of a table of contents or a list of amounts: a numbered heading or
    a label, and a page number or an amount set right."""
    name = " ".join(words[:rng.randint(1, 4)]) if words else "Total"
    # An entry's own ellipsis before the leader dots would run into them: no truth writes it so.
    name = name.rstrip(".…") or "Total"
    name = name[:1].upper() + name[1:]
    if rng.random() < 0.5:
        number = "%d" % rng.randint(1, 350)
        if rng.random() < 0.5:  # a numbered heading: "2.", "2.1", "2.1.3"
            parts = [str(rng.randint(1, 9)) for _ in range(rng.randint(1, 3))]
            name = ".".join(parts) + ("." if len(parts) == 1 else "") + " " + name
    else:
        number = "%d.%02d" % (rng.randint(0, 9999), rng.randint(0, 99))
        if rng.random() < 0.4:
            number = number.replace(".", ",")
    return name, number


def leader_dots(count):
    """Leader dots as a word processor sets them from a tab stop: a dot and a space on a pitch."""
    return " ".join("." * count)
