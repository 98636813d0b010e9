"""The label alphabet of the line models, shared by the data generator, the trainer, the
exporter and the evaluation.

Label 0 is a reject placeholder (U+FFFD) that no line ever asks for: the decoders take label 0 as
the alphabet's first character and hand it the share of forbidden characters that have no
look-alike, so it must never stand for a real character. U+0020 is kept (words split at it); the
network's last output, after the alphabet, is the CTC blank.
"""

REJECT = "\ufffd"

# The recognizer's Latin alphabet: letters, digits, punctuation and symbols, in its own order.
LATIN = ("abcdefghijklmnopqrstuvwxyz" "ABCDEFGHIJKLMNOPQRSTUVWXYZ" "0123456789"
         ",.;:'()\"\\/<>!?=+*-#&$%{}@_[]"
         "\u00a9\u00ab\u00bb\u00ae\u00b0\u00b1\u00b7\u2022\u00b5\u20ac\u00a2\u00a3\u00a5")


def _ranges(*spans):
    out = []
    for span in spans:
        if isinstance(span, tuple):
            out.extend(chr(c) for c in range(span[0], span[1] + 1))
        else:
            out.append(chr(span))
    return "".join(out)


# National letters of the Latin languages the models read (German, French, Spanish, Italian,
# Dutch, Portuguese, Swedish), as the recognizer's character-set tables give them.
NATIONAL = _ranges(
    0xC4, 0xD6, 0xDC, 0xDF, 0xE4, 0xF6, 0xFC, 0x201E, 0x2018, 0x201C,                     # German
    0xC0, 0xC2, (0xC6, 0xCB), 0xCE, 0xCF, 0xD4, 0xD9, 0xDB, 0xE0, 0xE2, (0xE6, 0xEB),    # French
    0xEE, 0xEF, 0xF4, 0xF9, 0xFB, 0x152, 0x153,
    0xC1, 0xCD, 0xD1, 0xD3, 0xDA, 0xE1, 0xED, 0xF1, 0xF3, 0xFA, 0xA1, 0xBF, 0xAA, 0xBA,  # Spanish
    0xC8, 0xCC, 0xD2, 0xEC, 0xF2,                                                        # Italian
    0xC3, 0xD5, 0xE3, 0xF5,                                                              # Portuguese
    0xC5, 0xE5)                                                                          # Swedish
GREEK = _ranges(0x386, (0x388, 0x38A), 0x38C, (0x38E, 0x3A1), (0x3A3, 0x3CE))
CYRILLIC = _ranges(0x401, (0x410, 0x44F), 0x451)
# Typographic punctuation of running prose in these languages.
EXTRA = "\u2019\u201d\u2013\u2014\u2026"


def _unique(text):
    seen, out = set(), []
    for c in text:
        if c not in seen:
            seen.add(c)
            out.append(c)
    return "".join(out)


ALPHABETS = {
    "lgc": _unique(REJECT + LATIN + NATIONAL + EXTRA + GREEK + CYRILLIC + " "),
}


def alphabet(name):
    return ALPHABETS[name]


def blank(name):
    """The blank label: the network's last output."""
    return len(ALPHABETS[name])


def encode(text, name):
    """Labels of a line's text; None when a character is outside the alphabet. The reject
    placeholder is never a target."""
    index = {c: i for i, c in enumerate(ALPHABETS[name])}
    out = []
    for c in text:
        i = index.get(c)
        if i is None or i == 0:
            return None
        out.append(i)
    return out
