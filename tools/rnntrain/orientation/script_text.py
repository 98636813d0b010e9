"""Text and faces of the script-and-orientation engine's training and judging.

Text comes from the message catalogs Debian installs (translations of program messages), kept
when most of their letters belong to the wanted script. Faces are split in two: the training
draws "train" faces only; the judges draw the "judge" faces, which the model never saw.
"""
import gettext
import glob
import os
import unicodedata

# The engine's alphabets, in label order (label 4 * index + 1 + orientation).
ALPHABETS = ["ARABIC", "CHINESE", "JAPANESE", "KOREAN", "LATIN", "THAI", "GREEK", "CYRILLIC", "HEBREW", "GENERAL"]

# Locales of each script's catalogs.
LOCALES = {
    "LATIN": ["fr", "de", "es", "it", "pt", "nl", "sv", "pl", "cs", "tr", "en_GB"],
    "GREEK": ["el"],
    "CYRILLIC": ["ru", "uk", "bg", "sr"],
    "ARABIC": ["ar", "fa"],
    "HEBREW": ["he"],
    "THAI": ["th"],
    "CHINESE": ["zh_CN", "zh_TW"],
    "JAPANESE": ["ja"],
    "KOREAN": ["ko"],
}

FACES = {
    "LATIN": {
        "train": ["Liberation Serif", "DejaVu Sans", "Nimbus Roman", "FreeSans", "Noto Serif", "Liberation Mono",
                  "Carlito", "TeX Gyre Termes", "DejaVu Serif", "Nimbus Sans", "Liberation Sans", "Nimbus Mono PS",
                  "URW Gothic", "DejaVu Sans Mono", "FreeMono", "FreeSerif", "Noto Sans", "Liberation Sans Narrow",
                  "Nimbus Sans Narrow", "DejaVu Sans Condensed", "TeX Gyre Cursor"],
        "judge": ["Gentium Basic", "Open Sans", "C059", "Linux Biolinum O", "URW Bookman"],
    },
    "GREEK": {
        "train": ["DejaVu Serif", "DejaVu Sans", "Liberation Serif", "Liberation Sans", "FreeSerif", "Noto Sans",
                  "DejaVu Sans Mono", "Noto Serif", "Nimbus Roman", "Nimbus Sans", "URW Gothic", "Carlito",
                  "Liberation Mono", "FreeSans", "FreeMono", "Nimbus Mono PS", "Liberation Sans Narrow"],
        "judge": ["Open Sans", "C059", "Linux Libertine O", "P052", "Linux Biolinum O"],
    },
    "ARABIC": {"train": ["Noto Sans Arabic", "DejaVu Sans", "FreeSerif", "DejaVu Sans Mono", "FreeMono"],
               "judge": ["Noto Naskh Arabic", "Noto Kufi Arabic"]},
    "HEBREW": {"train": ["Noto Sans Hebrew", "DejaVu Sans", "FreeSerif", "Noto Serif Hebrew", "FreeSans", "FreeMono"],
               "judge": ["Linux Libertine O", "Noto Rashi Hebrew", "Linux Biolinum O"]},
    "THAI": {"train": ["Noto Sans Thai", "Noto Serif Thai"], "judge": ["Noto Looped Thai", "FreeSerif"]},
    "CHINESE": {"train": ["WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Serif CJK SC", "Noto Sans CJK TC",
                          "Noto Serif CJK TC", "WenQuanYi Micro Hei Mono"],
                "judge": ["WenQuanYi Zen Hei"]},
    "JAPANESE": {"train": ["IPAGothic", "WenQuanYi Micro Hei", "IPAPGothic", "Noto Sans CJK JP", "Noto Serif CJK JP"],
                 "judge": ["IPAMincho"]},
    "KOREAN": {"train": ["NanumGothic", "NanumMyeongjo", "Noto Sans CJK KR", "Noto Serif CJK KR", "NanumSquare",
                         "NanumGothicCoding"],
               "judge": ["NanumBarunGothic", "NanumSquareRound"]},
}
FACES["CYRILLIC"] = FACES["GREEK"]

# Further training faces of the second model (make_lines.py --more-faces): Debian faces of other
# designs than the first list, none of them a judging face nor one of the faces the page corpus
# keeps unseen (page_corpus.UNSEEN).
MORE_FACES = {
    "LATIN": ["TeX Gyre Bonum", "TeX Gyre Adventor", "Caladea", "Noto Mono", "Quicksand", "Linden Hill",
              "Routed Gothic", "OCR B", "IBM 3270", "Agave", "Z003", "Oldania ADF Std", "Baskervald ADF Std"],
    "GREEK": ["Noto Mono", "Agave", "IBM 3270"],
    "CYRILLIC": ["Noto Mono", "Agave", "IBM 3270"],
}


def script_of(c):
    o = ord(c)
    if 0x0600 <= o <= 0x06FF or 0x0750 <= o <= 0x077F:
        return "ARABIC"
    if 0x0590 <= o <= 0x05FF:
        return "HEBREW"
    if 0x0E00 <= o <= 0x0E7F:
        return "THAI"
    if 0x0370 <= o <= 0x03FF:
        return "GREEK"
    if 0x0400 <= o <= 0x04FF:
        return "CYRILLIC"
    if 0x3040 <= o <= 0x30FF:
        return "KANA"
    if 0xAC00 <= o <= 0xD7A3 or 0x1100 <= o <= 0x11FF or 0x3130 <= o <= 0x318F:
        return "HANGUL"
    if 0x4E00 <= o <= 0x9FFF:
        return "HAN"
    if c.isalpha() and o < 0x0250:
        return "LATIN"
    return None


def fits(script, text):
    """Most letters of the text are of the script (kana for Japanese, hangul for Korean)."""
    counts = {}
    for c in text:
        s = script_of(c)
        if s:
            counts[s] = counts.get(s, 0) + 1
    total = sum(counts.values())
    if total < 6:
        return False
    if script == "JAPANESE":
        return counts.get("KANA", 0) >= 0.3 * total and counts.get("KANA", 0) + counts.get("HAN", 0) >= 0.9 * total
    if script == "CHINESE":
        return counts.get("HAN", 0) >= 0.95 * total
    if script == "KOREAN":
        return counts.get("HANGUL", 0) >= 0.9 * total
    return counts.get(script, 0) >= 0.9 * total


def clean(text):
    text = " ".join(t.strip() for t in text.replace("\t", " ").split("\n"))
    out = []
    for c in text:
        cat = unicodedata.category(c)
        if cat[0] in "CZ" and c != " ":
            continue
        if c in "%$<>{}|\\=_[]*#@^~\"`&":
            continue
        out.append(c)
    return " ".join("".join(out).split())


def sentences(script):
    """Every usable message of the script's catalogs, in a fixed order."""
    seen, out = set(), []
    for loc in LOCALES[script]:
        for path in sorted(glob.glob("/usr/share/locale/%s/LC_MESSAGES/*.mo" % loc)):
            try:
                with open(path, "rb") as f:
                    catalog = gettext.GNUTranslations(f)._catalog
            except Exception:
                continue
            for key in sorted(k for k in catalog if isinstance(k, str)):
                text = catalog[key]
                if not isinstance(text, str) or not key:
                    continue
                s = clean(text)
                if len(s) < 8 or s in seen or not fits(script, s):
                    continue
                seen.add(s)
                out.append(s)
    return out


def without_latin(text):
    """The text without its words that hold Latin letters (program names, units, markup left in
    the translations): lines of another script teach the network nothing good by them."""
    words = [w for w in text.split(" ") if not any(script_of(c) == "LATIN" for c in w)]
    return " ".join(w for w in words if w)


def split(items, part):
    """A fixed fifth of the messages is kept for judging, the rest trains."""
    keep = [(i % 5 == 0) for i in range(len(items))]
    return [s for s, k in zip(items, keep) if k == (part == "judge")]


def snippet(rng, texts, lo, hi):
    """A piece of lo..hi characters cut at a space when the text has spaces."""
    s = texts[rng.integers(len(texts))]
    while len(s) < hi:
        s = s + " " + texts[rng.integers(len(texts))]
    n = int(rng.integers(lo, hi + 1))
    start = int(rng.integers(0, len(s) - n + 1))
    if " " in s:
        while start > 0 and s[start - 1] != " ":
            start -= 1
    piece = s[start:start + n].strip()
    return piece if piece else s[:n]
