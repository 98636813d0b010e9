"""Symbols for the photo corpus: what each holds, how zint or qrencode is asked to draw it, and
the texts a reader may give back for it.

A symbol's `expected` text is the text the encoder was given (the judge); `alternates` are the
other spellings of the same data that count as read (UPC-A with the EAN-13 leading 0, UPC-E
expanded, Codabar without its start and stop characters, an EAN with its add-on joined);
`tolerated` are readings that are neither right nor wrong: a Code 39 symbol read in the other
of its two interpretations (plain, or Full ASCII pairs), which the symbol itself cannot tell.
"""
import os
import subprocess

DIGITS = "0123456789"
UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
LOWER = UPPER.lower()
CODE39_SET = DIGITS + UPPER + "-. $/+%"  # in the order of the modulo 43 check values


class Symbol:
    def __init__(self, family, kind, tool, args, data, expected, alternates=(), tolerated=()):
        self.family = family
        self.kind = kind
        self.tool = tool          # "zint" or "qrencode"
        self.args = list(args)    # encoder arguments other than the data and the output
        self.data = data          # str for zint, bytes for qrencode
        self.expected = expected
        self.alternates = list(alternates)
        self.tolerated = list(tolerated)
        self.linear = family not in ("pdf417", "qr")


def ean_check(digits):
    total = 0
    for i, d in enumerate(reversed(digits)):
        total += int(d) * (3 if i % 2 == 0 else 1)
    return str((10 - total % 10) % 10)


def upce_to_upca(six):
    """The UPC-A number (number system 0) a UPC-E body of six digits stands for."""
    d6 = six[5]
    if d6 in "012":
        m = six[0:2] + d6 + "0000" + six[2:5]
    elif d6 == "3":
        m = six[0:3] + "00000" + six[3:5]
    elif d6 == "4":
        m = six[0:4] + "00000" + six[4]
    else:
        m = six[0:5] + "0000" + d6
    return "0" + m


# Code 39 Full ASCII: the pair standing for each character of 0 to 127 (the 43 characters of
# plain Code 39 stand for themselves, except that $ / + % are written as pairs too).
def _full_ascii_pairs():
    pairs = {}
    for c in range(128):
        ch = chr(c)
        if ch in UPPER + DIGITS + "-. ":
            pairs[ch] = ch
        elif c == 0:
            pairs[ch] = "%U"
        elif 1 <= c <= 26:
            pairs[ch] = "$" + chr(64 + c)
        elif 27 <= c <= 31:
            pairs[ch] = "%" + chr(ord("A") + c - 27)
        elif ch in "!\"#$%&'()*+,/":
            pairs[ch] = "/" + chr(ord("A") + c - 33)
        elif ch == ":":
            pairs[ch] = "/Z"
        elif ch in ";<=>?":
            pairs[ch] = "%" + chr(ord("F") + c - 59)
        elif ch == "@":
            pairs[ch] = "%V"
        elif ch in "[\\]^_":
            pairs[ch] = "%" + chr(ord("K") + c - 91)
        elif ch == "`":
            pairs[ch] = "%W"
        elif "a" <= ch <= "z":
            pairs[ch] = "+" + ch.upper()
        elif ch in "{|}~":
            pairs[ch] = "%" + chr(ord("P") + c - 123)
        elif c == 127:
            pairs[ch] = "%T"
    return pairs


FULL_ASCII = _full_ascii_pairs()
_PAIR_TO_CHAR = {v: k for k, v in FULL_ASCII.items() if len(v) == 2}
_PAIR_TO_CHAR.update({"%X": "\x7f", "%Y": "\x7f", "%Z": "\x7f"})


def full_ascii_encode(text):
    return "".join(FULL_ASCII[c] for c in text)


def full_ascii_decode(raw):
    """The Full ASCII reading of a plain Code 39 text, or None when it holds no pair."""
    out, i, any_pair = [], 0, False
    while i < len(raw):
        pair = raw[i:i + 2]
        if raw[i] in "$%/+" and pair in _PAIR_TO_CHAR:
            out.append(_PAIR_TO_CHAR[pair])
            any_pair = True
            i += 2
        else:
            out.append(raw[i])
            i += 1
    return "".join(out) if any_pair else None


def zint_escape(text):
    """Text for zint's --esc: backslashes doubled, control characters as \\xNN."""
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ord(ch) < 32 or ord(ch) == 127:
            out.append("\\x%02X" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


def pick(r, alphabet, n):
    return "".join(r.choice(alphabet) for _ in range(n))


# Texts of the non-Latin character sets an ECI names, with the ECI of a set that holds them.
ECI_TEXTS = [
    (3, "Grüße aus Köln, Ærø, Señor"),        # ISO 8859-1
    (4, "Łódź, Žluťoučký kůň"),                # ISO 8859-2
    (7, "Съешь же ещё этих булок"),            # ISO 8859-5
    (9, "Καλημέρα κόσμε"),                     # ISO 8859-7
    (17, "Prix: 12€, œuvre"),                  # ISO 8859-15
    (21, "Zażółć gęślą jaźń"),                 # Windows-1250
    (22, "Привет, мир"),                       # Windows-1251
    (23, "Café, naïve, “quotes”"),             # Windows-1252
    (26, "日本語 テキスト ✓ Ω"),                # UTF-8
    (20, "東京都 漢字"),                         # Shift JIS
]


def _pdf_text(r, n):
    words = ["invoice", "Order", "No.", "2024-05-17", "qty", "Total", "EUR", "ship to", "Main St.", "box",
             "ID:", "ref", "A/B", "lot", "#42", "item", "weight", "kg", "(c)", "serial"]
    out = []
    while len(" ".join(out)) < n:
        w = r.choice(words)
        if r.random() < 0.3:
            w = pick(r, UPPER + DIGITS, r.randint(3, 9))
        out.append(w)
    return " ".join(out)[:n].strip() or "PDF"


def pdf417_symbol(r):
    v = r.random()
    ecc = "--secure=%d" % r.choice([0, 1, 2, 2, 3, 4, 5])
    cols = "--cols=%d" % r.randint(2, 8)
    if v < 0.22:
        text = _pdf_text(r, r.randint(10, 120))
        return Symbol("pdf417", "pdf417_text", "zint", ["-b", "PDF417", cols, ecc], text, text)
    if v < 0.32:
        text = pick(r, DIGITS, r.randint(20, 90))
        return Symbol("pdf417", "pdf417_numeric", "zint", ["-b", "PDF417", cols, ecc], text, text)
    if v < 0.44:
        text = _pdf_text(r, r.randint(80, 260))
        return Symbol("pdf417", "pdf417_dense", "zint", ["-b", "PDF417", "--cols=%d" % r.randint(6, 12), ecc],
                      text, text)
    if v < 0.56:
        eci, text = r.choice(ECI_TEXTS)
        if r.random() < 0.5:
            text = _pdf_text(r, r.randint(4, 20)) + " " + text
        return Symbol("pdf417", "pdf417_eci", "zint", ["-b", "PDF417", "--eci=%d" % eci, cols, ecc], text, text)
    if v < 0.68:
        segs = r.sample(ECI_TEXTS, r.randint(2, 3))
        args = ["-b", "PDF417", "--eci=%d" % segs[0][0], cols, ecc]
        for k, (eci, t) in enumerate(segs[1:], 1):
            args.append("--seg%d=%d,%s" % (k, eci, zint_escape(t)))
        text = "".join(t for _e, t in segs)
        return Symbol("pdf417", "pdf417_eci_multi", "zint", args, segs[0][1], text)
    if v < 0.76:
        text = _pdf_text(r, r.randint(8, 60))
        return Symbol("pdf417", "pdf417_init", "zint", ["-b", "PDF417", "--init", cols, ecc], text, text)
    if v < 0.88:
        count = r.randint(2, 9)
        index = r.randint(1, count)
        sa = "--structapp=%d,%d" % (index, count)
        if r.random() < 0.6:
            sa += ",%d" % r.randint(1, 899)
        text = _pdf_text(r, r.randint(8, 70))
        return Symbol("pdf417", "pdf417_macro", "zint", ["-b", "PDF417", sa, cols, ecc], text, text)
    text = _pdf_text(r, r.randint(6, 40))
    return Symbol("pdf417", "pdf417_compact", "zint", ["-b", "PDF417COMP", "--cols=%d" % r.randint(1, 4), ecc],
                  text, text)


def _addon(r):
    return pick(r, DIGITS, r.choice([2, 5]))


def ean_upc_symbol(r, family):
    addon = _addon(r) if r.random() < 0.3 else ""
    args = ["--addongap=%d" % r.randint(7, 12)] if addon else []
    if family == "ean13":
        body = pick(r, DIGITS, 12)
        if body[0] == "0":  # a leading 0 is a UPC-A
            body = r.choice("123456789") + body[1:]
        full = body + ean_check(body)
        data, kind = body, "ean13"
        args = ["-b", "EANX"] + args
    elif family == "ean8":
        body = pick(r, DIGITS, 7)
        full = body + ean_check(body)
        data, kind = body, "ean8"
        args = ["-b", "EANX"] + args
        addon = ""
        args = [a for a in args if not a.startswith("--addongap")]
    elif family == "upca":
        body = pick(r, DIGITS, 11)
        full = body + ean_check(body)
        data, kind = body, "upca"
        args = ["-b", "UPCA"] + args
    else:
        six = list(pick(r, DIGITS, 6))
        if six[5] == "3" and six[2] > "2":  # UPC-E cannot stand for every UPC-A
            six[2] = "1"
        if six[5] == "4" and six[3] == "0":
            six[3] = "5"
        if six[5] >= "5" and six[4] == "0":
            six[4] = "7"
        six = "".join(six)
        full = "0" + six + ean_check(upce_to_upca(six))
        data, kind = "0" + six, "upce"
        args = ["-b", "UPCE"] + args
    if addon:
        kind += "_addon"
        data += "+" + addon
    alternates = [full + addon, full + " " + addon] if addon else []
    if family == "upce":
        expanded = upce_to_upca(full[1:7]) + full[7]
        alternates += [expanded, "0" + expanded]
    return Symbol(family, kind, "zint", args, data, full, alternates)


def linear_symbol(r, family):
    if family in ("ean13", "ean8", "upca", "upce"):
        return ean_upc_symbol(r, family)
    if family == "code128":
        v = r.random()
        if v < 0.35:
            text = pick(r, DIGITS, 2 * r.randint(4, 10))
        elif v < 0.8:
            text = pick(r, UPPER + LOWER + DIGITS + "-./:+=#", r.randint(5, 20))
        else:
            text = pick(r, UPPER + DIGITS, r.randint(3, 6)) + pick(r, DIGITS, 8) + pick(r, LOWER, r.randint(1, 4))
        return Symbol("code128", "code128", "zint", ["-b", "CODE128"], text, text)
    if family == "code39":
        v = r.random()
        if v < 0.45:  # plain Code 39, now and then with a check character
            text = pick(r, UPPER + DIGITS + "-.", r.randint(4, 14))
            if r.random() < 0.3:  # the check character is read as one more character
                check = CODE39_SET[sum(CODE39_SET.index(c) for c in text) % 43]
                return Symbol("code39", "code39_check", "zint", ["-b", "CODE39", "--vers=1"], text, text,
                              [text + check])
            return Symbol("code39", "code39", "zint", ["-b", "CODE39"], text, text)
        if v < 0.6:  # plain, with the characters that also begin Full ASCII pairs
            text = pick(r, CODE39_SET, r.randint(5, 14)).strip(" ") or "A$1"
            other = full_ascii_decode(text)
            return Symbol("code39", "code39_shifts", "zint", ["-b", "CODE39"], text, text,
                          tolerated=[other] if other else [])
        words = ["Extended", "Code 39", "serial#", "lot:", "Part-No.", "a/b", "mix", "(x)", "Qty=3", "@home"]
        text = " ".join(r.choice(words) for _ in range(r.randint(1, 3)))
        if r.random() < 0.2:
            text += "\t" + pick(r, LOWER, 3)
        raw = full_ascii_encode(text)
        return Symbol("code39", "code39_full_ascii", "zint", ["-b", "EXCODE39"], text, text,
                      tolerated=[raw] if raw != text else [])
    if family == "code93":
        text = pick(r, UPPER + LOWER + DIGITS + "-. $/+%", r.randint(4, 16)).strip(" ") or "C93"
        return Symbol("code93", "code93", "zint", ["-b", "CODE93"], text, text)
    if family == "itf":
        text = pick(r, DIGITS, 2 * r.randint(3, 9))
        if r.random() < 0.25:
            body = pick(r, DIGITS, 13)
            full = body + ean_check(body)
            return Symbol("itf", "itf14", "zint", ["-b", "ITF14"], body, full)
        return Symbol("itf", "itf", "zint", ["-b", "C25INTER"], text, text)
    if family == "codabar":
        ends = "ABCD"
        body = pick(r, DIGITS + "-$:/.+", r.randint(4, 14))
        text = r.choice(ends) + body + r.choice(ends)
        return Symbol("codabar", "codabar", "zint", ["-b", "CODABAR"], text, text, [body])
    raise ValueError(family)


def qr_symbol(r):
    v = r.random()
    level = r.randint(1, 4)
    if v < 0.3:  # qrencode, byte mode URLs and words, any level and minimum version
        text = "https://example.%s/%s" % (r.choice(["org", "net", "com"]), pick(r, LOWER + DIGITS + "-_", r.randint(3, 70)))
        args = ["-l", "LMQH"[level - 1], "-v", str(r.randint(1, 12))]
        if r.random() < 0.5:
            args.append("-8")
        return Symbol("qr", "qr_qrencode", "qrencode", args, text.encode(), text)
    if v < 0.4:  # qrencode's Kanji mode
        kanji = "日本語漢字東京大阪山川木火水金土月人口"
        text = "".join(r.choice(kanji) for _ in range(r.randint(3, 16)))
        args = ["-l", "LMQH"[level - 1], "-k"]
        return Symbol("qr", "qr_kanji", "qrencode", args, text.encode("shift_jis"), text)
    args = ["-b", "QRCODE", "--secure=%d" % level]
    if r.random() < 0.5:
        args.append("--mask=%d" % r.randint(0, 7))
    if v < 0.55:
        text = pick(r, DIGITS, r.randint(8, 120))
        kind = "qr_numeric"
    elif v < 0.7:
        text = pick(r, UPPER + DIGITS + " $%*+-./:", r.randint(6, 80)).strip() or "QR"
        kind = "qr_alnum"
    elif v < 0.85:
        eci, text = r.choice([e for e in ECI_TEXTS if e[0] != 20])
        args.append("--eci=%d" % eci)
        kind = "qr_eci"
    else:
        text = _pdf_text(r, r.randint(20, 200))
        kind = "qr_text"
    if r.random() < 0.4:
        args.append("--vers=%d" % r.randint(1, 20))
    return Symbol("qr", kind, "zint", args, text, text)


def random_symbol(r, family):
    if family == "pdf417":
        return pdf417_symbol(r)
    if family == "qr":
        return qr_symbol(r)
    return linear_symbol(r, family)


def encode(symbol, path, pixels_per_module=4):
    """Draws the symbol to `path` (PNG) at a whole number of pixels a module; False on failure."""
    if os.path.exists(path):
        os.remove(path)
    if symbol.tool == "qrencode":
        cmd = ["qrencode", "-t", "PNG", "-s", str(pixels_per_module), "-m", "0", "-o", path] + symbol.args
        p = subprocess.run(cmd, input=symbol.data, capture_output=True)
    else:
        # zint's version for one module is scale 0.5; its --vers of QR Code is a minimum
        cmd = ["zint", "--esc", "--filetype=png", "--scale=%g" % (pixels_per_module / 2.0), "-o", path] + \
              symbol.args + ["-d", zint_escape(symbol.data)]
        p = subprocess.run(cmd, capture_output=True)
    return p.returncode == 0 and os.path.exists(path)
