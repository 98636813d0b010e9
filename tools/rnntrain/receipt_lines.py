"""Texts and looks of shop receipts for the line models' training and judging lines (make_lines.py
draws them; this module holds what needs no renderer).

Texts: the fields a receipt's line finder cuts (a shop's name and address, item names in columns with
wide gaps, quantities, prices, totals, dates, times, codes, card numbers, a footer), item and street
names drawn from Debian's word lists (/usr/share/dict, wamerican and the other languages' lists),
one word in ten (the first byte of its SHA-1 modulo 10 is 0) held back for judging.

Looks, on a grey picture (float, 0 black .. 1 white):
- dot_grid: a line printed by a print head through a grid of dots (dot-matrix pins, a thermal head's
  elements): each pixel of a small bitmap of the line becomes a round dot, some dots dropped, their
  ink uneven;
- thermal_fade: a thermal print greying out toward one side (the head's pressure or the paper's
  age), with pale streaks down the feed direction where elements fail;
- faded: ink brought close to the paper, unevenly along the line;
- scan: a scanner's copy at a given scale (72 to 300 dpi of the receipt), blurred, noisy, JPEG;
- loose: the line cut loosely, carrying the feet of the line above, the tops of the line below, a bit
  of a rule or of a stamp;
- thin_strokes: the ink a print head loses first, its strokes of a dot or two and its steep
  diagonals (M's and N's middle strokes, V's and W's arms), the verticals and bars kept.
"""
import hashlib
import io
import math
import os
import re

import numpy
from PIL import Image, ImageFilter

WORD_LISTS = {"eng": ["american-english", "british-english"], "fra": ["french"], "deu": ["ngerman"],
              "spa": ["spanish"], "ita": ["italian"], "por": ["portuguese"], "nld": ["dutch"],
              "swe": ["swedish"]}
DICT_DIR = "/usr/share/dict"
# Receipts' languages: English most, the other Latin languages of the model now and then.
RECEIPT_LANGUAGES = [("eng", 0.7), ("fra", 0.05), ("deu", 0.05), ("spa", 0.04), ("ita", 0.04), ("por", 0.04),
                     ("nld", 0.04), ("swe", 0.04)]
CAPITALS = 0.65           # receipt lines set all in capitals
CURRENCIES = ["", "", "", "$", "RM", "EUR", "€", "£", "USD", "GBP", "S$", "kr", "CHF"]
COMPANY = ["LTD", "LIMITED", "INC", "SDN BHD", "GMBH", "S.A.", "B.V.", "AB", "SRL", "CO.", "& SONS", "PLC",
           "ENTERPRISE", "TRADING", "MART", "STORE", "SUPERMARKET", "RESTAURANT", "CAFE", "BAKERY",
           "HARDWARE", "PHARMACY", "STATIONERY", "MINI MARKET"]
STREETS = ["STREET", "ST", "ROAD", "RD", "AVENUE", "AVE", "JALAN", "JLN", "LANE", "DRIVE", "RUE", "STRASSE",
           "VIA", "CALLE", "RUA", "STRAAT", "GATAN", "BOULEVARD", "PLAZA", "TAMAN", "LORONG"]
LABELS = ["DATE", "TIME", "CASHIER", "MEMBER", "TOTAL", "SUBTOTAL", "SUB TOTAL", "AMOUNT", "QTY", "PRICE",
          "DISC", "DISCOUNT", "TAX", "GST", "VAT", "SST", "CASH", "CHANGE", "CHANGE DUE", "BALANCE", "ROUNDING",
          "ROUNDING ADJ", "NET TOTAL", "GRAND TOTAL", "TOTAL SALES", "ITEM", "ITEMS", "DESCRIPTION",
          "CODE/DESC", "UNIT PRICE", "TABLE", "PAX", "SERVER", "INVOICE NO", "RECEIPT NO", "BILL NO",
          "DOC NO", "REF", "TERMINAL", "COUNTER", "SALESPERSON", "CUSTOMER", "TEL", "FAX", "ROUND",
          "VISA", "MASTERCARD", "DEBIT", "CREDIT CARD", "APPROVAL CODE", "AUTH", "CARD NO", "TENDER",
          "PAYMENT", "DEPOSIT", "SERVICE CHARGE", "TOTAL QTY", "TOTAL INCL. GST", "TOTAL EXCL. TAX"]
HEADINGS = ["TAX INVOICE", "SIMPLIFIED TAX INVOICE", "CASH BILL", "CASH SALE", "RECEIPT", "OFFICIAL RECEIPT",
            "INVOICE", "CUSTOMER COPY", "MERCHANT COPY", "DUPLICATE", "SALES RECEIPT", "REPRINT"]
FOOTERS = ["THANK YOU", "THANK YOU. PLEASE COME AGAIN", "THANK YOU FOR SHOPPING WITH US", "PLEASE COME AGAIN",
           "GOODS SOLD ARE NOT RETURNABLE", "GOODS SOLD ARE NOT REFUNDABLE", "KEEP THIS RECEIPT",
           "NO REFUND", "HAVE A NICE DAY", "PRICES INCLUDE TAX", "E. & O.E.", "SERVICE TAX INCLUDED",
           "EXCHANGE WITHIN {n} DAYS WITH RECEIPT", "RETURNS TO THE SAME STORE WITHIN {w}({n}) DAYS",
           "VALID FOR {n} DAYS", "POINTS EARNED: {n}", "YOU SAVED {p}", "{n} ITEM(S) SOLD"]
NUMBER_WORDS = ["one", "two", "three", "five", "seven", "ten", "fourteen", "fifteen", "twenty", "thirty",
                "sixty", "ninety"]
NUMBER_OF = {"one": 1, "two": 2, "three": 3, "five": 5, "seven": 7, "ten": 10, "fourteen": 14, "fifteen": 15,
             "twenty": 20, "thirty": 30, "sixty": 60, "ninety": 90}
UNITS = ["KG", "G", "PC", "PCS", "EA", "L", "ML", "PKT", "BTL", "BOX", "CTN", "M", "X"]
KINDS = [("item", 0.3), ("label", 0.12), ("number", 0.12), ("datetime", 0.1), ("code", 0.1), ("address", 0.1),
         ("heading", 0.06), ("footer", 0.1)]

_WORDS = {}


def held_back_word(word):
    return hashlib.sha1(word.encode("utf-8")).digest()[0] % 10 == 0


def words_of(language, held):
    """The word list of the language (words of 3 to 12 letters), the held-back tenth or the rest."""
    key = (language, held)
    if key not in _WORDS:
        out = set()
        for name in WORD_LISTS.get(language, WORD_LISTS["eng"]):
            path = os.path.join(DICT_DIR, name)
            if not os.path.exists(path):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for w in f:
                    w = w.strip()
                    if 3 <= len(w) <= 12 and re.fullmatch(r"[^\W\d_]+", w):
                        out.add(w)
        if not out:
            raise RuntimeError("no word list for %s in %s (the wordlist packages)" % (language, DICT_DIR))
        _WORDS[key] = sorted(w for w in out if held_back_word(w) == held)
    return _WORDS[key]


def price(rng, currency=None):
    r = rng.random()
    v = rng.randint(0, 999) + rng.choice([0, 0, 5, 10, 20, 25, 50, 75, 90, 95, 99, rng.randint(0, 99)]) / 100.0
    if r < 0.1:
        v = rng.randint(1000, 99999) + rng.randint(0, 99) / 100.0
    s = "%.2f" % v
    if v >= 1000 and rng.random() < 0.5:
        s = "{:,.2f}".format(v)
    if rng.random() < 0.15:
        s = s.replace(".", ",") if "," not in s else s
    if rng.random() < 0.06:
        s = "-" + s
    c = rng.choice(CURRENCIES) if currency is None else currency
    if c:
        s = (c + rng.choice(["", " "]) + s) if rng.random() < 0.8 else (s + " " + c)
    if rng.random() < 0.12:
        s += rng.choice([" SR", " ZR", " S", " Z", " T", " A", " *", " E"])
    return s


def date(rng):
    d, m, y = rng.randint(1, 28), rng.randint(1, 12), rng.randint(1995, 2030)
    r = rng.random()
    if r < 0.15:
        return "%04d-%02d-%02d" % (y, m, d)
    if r < 0.3:
        return "%02d/%02d/%02d" % (d, m, y % 100)
    if r < 0.4:
        return "%02d %s %04d" % (d, ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV",
                                      "DEC"][m - 1], y)
    return rng.choice(["%02d/%02d/%04d", "%02d-%02d-%04d", "%02d.%02d.%04d"]) % (d, m, y)


def clock(rng):
    h, m, s = rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59)
    r = rng.random()
    if r < 0.35:
        return "%02d:%02d" % (h, m)
    if r < 0.7:
        return "%02d:%02d:%02d" % (h, m, s)
    return "%d:%02d:%02d %s" % ((h % 12) or 12, m, s, "PM" if h >= 12 else "AM")


def code(rng):
    letters = "ABCDEFGHJKLMNPQRSTUVWXYZ"
    r = rng.randrange(8)
    if r == 0:
        return "".join(rng.choice(letters) for _ in range(rng.randint(1, 3))) + "%0*d" % (rng.randint(5, 10), rng.randint(0, 10 ** 9))
    if r == 1:
        return "%d-%s" % (rng.randint(1000, 9999999), rng.choice(letters))
    if r == 2:
        return "".join(rng.choice("0123456789") for _ in range(rng.choice([8, 12, 13])))
    if r == 3:  # a card's number, masked
        mask = rng.choice("*X*x#")
        groups = [mask * 4] * rng.choice([1, 2, 3]) + ["%04d" % rng.randint(0, 9999)]
        return rng.choice(["", " "]).join(groups)
    if r == 4:
        return "#%d" % rng.randint(1, 99999)
    if r == 5:
        return "(%0*d-%s)" % (rng.randint(6, 9), rng.randint(0, 10 ** 8), rng.choice(letters))
    if r == 6:
        return "%s%02d %04d" % (rng.choice(["POS", "REG", "T", "C", "S"]), rng.randint(1, 20), rng.randint(0, 9999))
    return "%03d-%03d %04d" % (rng.randint(1, 999), rng.randint(100, 999), rng.randint(0, 9999))


def masked_number(rng):
    """A card's or an account's number as a receipt masks it: a run of X or * (no groups, or
    groups of four apart), the last digits shown, often after its label or the card's brand."""
    mask = rng.choice("XXXX*x")
    digits = rng.choice([4, 4, 4, 3, 5, 6])
    hidden = rng.choice([12, 12, 12, 6, 8, 9, 10, 11, 15])
    r = rng.random()
    if r < 0.35:
        number = mask * hidden
    elif r < 0.7:
        number = " ".join([mask * 4] * max(1, hidden // 4))
    elif r < 0.85:
        number = "-".join([mask * 4] * max(1, hidden // 4)) + "-"
    else:
        number = mask * hidden
        digits = 0
    number += "".join(rng.choice("0123456789") for _ in range(digits))
    if rng.random() < 0.75:
        label = rng.choice(["CARD NO", "CARD NO.", "CARD", "CARD #", "ACCT", "ACCOUNT", "A/C NO", "ACC NO",
                            "VISA", "MASTERCARD", "AMEX", "DEBIT", "CREDIT CARD", "PAN", "MEMBER NO", "VISA CARD",
                            "MASTER", "MAESTRO", "NETS", "CARD NUMBER"])
        number = label + rng.choice([": ", " : ", " ", "  ", ":"]) + number
    if rng.random() < 0.15:
        number += " " + rng.choice(["(SWIPE)", "(CHIP)", "CONTACTLESS", "EXP **/**", "EXP XX/XX", "VISA", "MC"])
    return number


def phone(rng):
    return rng.choice(["%02d-%03d %04d", "(%02d) %03d-%04d", "+%d %03d %04d", "%03d-%d-%04d"]) % (
        rng.randint(1, 99), rng.randint(100, 999), rng.randint(0, 9999))


def item_name(rng, words):
    n = rng.choice([1, 1, 2, 2, 2, 3, 3, 4])
    parts = [rng.choice(words) for _ in range(n)]
    r = rng.random()
    if r < 0.25:
        parts.append("%d%s" % (rng.choice([1, 2, 5, 10, 12, 100, 250, 330, 500, 750, 1000]), rng.choice(
            ["G", "ML", "KG", "L", "S", "PCS", "'S", "OZ"])))
    elif r < 0.35:
        parts.insert(0, "%d" % rng.randint(1, 9999))  # the item's number in the shop's list
    if rng.random() < 0.1:
        i = rng.randrange(len(parts))
        parts[i] = parts[i][:rng.randint(2, max(2, len(parts[i]) - 1))] + "."
    return " ".join(parts)


def gap(rng):
    """Spaces between a receipt's columns (shown; the label keeps one)."""
    return " " * rng.choice([1, 2, 3, 4, 6, 8, 10, 14])


def receipt_text(rng, language, sentences, held):
    """(shown, label) of one receipt field or line: shown may hold runs of spaces (the columns'
    wide gaps), the label has one space for each."""
    words = words_of(language, held)
    kind = rng.choices([k for k, _ in KINDS], [w for _, w in KINDS])[0]
    cur = rng.choice(CURRENCIES)
    if kind == "item":
        parts = [item_name(rng, words)]
        r = rng.random()
        if r < 0.3:
            parts.append(price(rng, cur))
        elif r < 0.6:
            q = rng.choice(["%d" % rng.randint(1, 12), "%d X" % rng.randint(1, 12), "%.3f" % (rng.randint(1, 3000) / 1000.0),
                            "%d @" % rng.randint(1, 9)])
            parts += [q, price(rng, cur)] + ([price(rng, cur)] if rng.random() < 0.6 else [])
        elif r < 0.7:
            parts = [code(rng)] + parts
        out = parts[0]
        for p in parts[1:]:
            out += gap(rng) + p
        text = out
    elif kind == "label":
        text = rng.choice(LABELS) + rng.choice(["", ":", " :", ".", " #", ":"])
        if rng.random() < 0.5:
            text += gap(rng) + rng.choice([price(rng, cur), clock(rng), date(rng), code(rng), "%d" % rng.randint(1, 99),
                                           rng.choice(words)])
    elif kind == "number":
        r = rng.random()
        if r < 0.4:
            text = price(rng, cur)
        elif r < 0.6:
            text = "%d X %s" % (rng.randint(1, 12), price(rng, ""))
        elif r < 0.8:
            text = "%.3f %s @ %s" % (rng.randint(1, 5000) / 1000.0, rng.choice(UNITS), price(rng, cur)) + (
                "/" + rng.choice(UNITS) if rng.random() < 0.4 else "")
        else:
            text = "%d%s" % (rng.randint(0, 25), rng.choice(["%", " %", ".00%"]))
    elif kind == "datetime":
        r = rng.random()
        text = date(rng) if r < 0.35 else clock(rng) if r < 0.5 else date(rng) + gap(rng) + clock(rng)
        if rng.random() < 0.3:
            text = rng.choice(["DATE", "DATE/TIME", "TIME", "DATE :", "DT"]) + rng.choice([": ", " ", "   "]) + text
    elif kind == "code":
        text = code(rng)
        if rng.random() < 0.6:
            text = rng.choice(LABELS) + rng.choice([": ", " : ", " NO: ", " # ", " "]) + text
    elif kind == "address":
        r = rng.random()
        if r < 0.4:
            text = "%s%d%s, %s %s" % (rng.choice(["NO.", "NO. ", "", "LOT ", "UNIT "]), rng.randint(1, 999),
                                      rng.choice(["", "A", "-1", ", %d" % rng.randint(1, 99)]),
                                      rng.choice(STREETS) if rng.random() < 0.5 else rng.choice(words),
                                      rng.choice(words) + (" %d" % rng.randint(1, 30) if rng.random() < 0.3 else ""))
        elif r < 0.6:
            text = "%05d %s%s" % (rng.randint(1000, 99999), rng.choice(words), rng.choice(["", ",", "."]))
        elif r < 0.8:
            text = rng.choice(["TEL", "TEL:", "TEL NO:", "PHONE", "FAX:", "H/P:"]) + " " + phone(rng)
        else:
            text = rng.choice(["www.%s.com", "%s.com", "www.%s.%s", "%s@%s.com"]).replace("%s", rng.choice(words).lower(), 1) \
                .replace("%s", rng.choice(["my", "de", "fr", "net", "co.uk", "com"]), 1)
    elif kind == "heading":
        text = rng.choice(HEADINGS) if rng.random() < 0.4 else \
            " ".join(rng.choice(words) for _ in range(rng.randint(1, 3))) + " " + rng.choice(COMPANY)
    else:
        if rng.random() < 0.3 and sentences:
            s = rng.choice(sentences).split()
            start = rng.randrange(len(s))
            text = " ".join(s[start:start + rng.randint(2, 8)])
        else:
            w = rng.choice(NUMBER_WORDS)
            footer = rng.choice(FOOTERS)
            n = NUMBER_OF[w] if "{w}" in footer else rng.randint(1, 999)
            text = footer.format(n=n, w=w, p=price(rng, cur))
            if rng.random() < 0.5:
                text = text.capitalize() if rng.random() < 0.5 else text.title()
    if rng.random() < CAPITALS:
        text = text.upper()
    elif kind == "item" and rng.random() < 0.5:
        text = text.title()
    text = text.strip() or "TOTAL"
    return text, re.sub(r"\s+", " ", text)


# ---------------------------------------------------------------------------------------------
# Looks

def paper_level(grey):
    return float(numpy.percentile(grey, 90))


def dot_grid(rng, bitmap, pitch, ink, paper):
    """A print head's line: every set pixel of the bitmap (bool, the line at the head's resolution)
    printed as a round dot pitch pixels apart, a share of dots dropped, each dot's ink a little
    uneven, now and then a pin that never fires (a row of the grid left out)."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    h, w = bitmap.shape
    on = bitmap.copy()
    on &= nprng.random(on.shape) >= rng.uniform(0.0, 0.08)
    if rng.random() < 0.1 and h > 4:
        on[rng.randrange(h)] = False
    strength = numpy.clip(nprng.normal(1.0, rng.uniform(0.02, 0.2), on.shape), 0.3, 1.0) * on
    radius = pitch * rng.uniform(0.32, 0.6)
    size = pitch
    yy, xx = numpy.mgrid[0:size, 0:size].astype(numpy.float32) + 0.5 - size / 2.0
    disc = numpy.clip(radius + 0.5 - numpy.sqrt(yy * yy + xx * xx), 0, 1)
    cover = numpy.kron(strength, disc)
    if radius * 2 > pitch:  # dots that overlap their neighbours
        spread = Image.fromarray((cover * 255).astype(numpy.uint8), "L").filter(ImageFilter.MaxFilter(3))
        cover = numpy.maximum(cover, 0.8 * numpy.asarray(spread, numpy.float32) / 255.0)
    return (paper + (ink - paper) * cover).astype(numpy.float32)


def thermal_fade(rng, grey):
    """Thermal print greying out toward one side: the ink's density falls along the line (or across
    it), printed pixels pale in specks where it is thin, and pale streaks run down the feed
    direction where elements fail."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    h, w = grey.shape
    paper = paper_level(grey)
    lo = float(grey.min())
    cover = numpy.clip((paper - grey) / max(paper - lo, 1e-3), 0, 1)
    ramp = numpy.linspace(0, 1, w, dtype=numpy.float32)
    if rng.random() < 0.5:
        ramp = ramp[::-1]
    density = 1.0 - rng.uniform(0.2, 0.85) * ramp ** rng.uniform(0.5, 2.0)
    density = numpy.broadcast_to(density, (h, w)).copy()
    if rng.random() < 0.3:
        density *= 1.0 - rng.uniform(0.1, 0.4) * numpy.linspace(0, 1, h, dtype=numpy.float32)[:, None]
    # Where the ink is thin a few of its pixels print paler still (the grey-out's speckle).
    pale = nprng.random((h, w)) < rng.uniform(0.0, 0.5) * (1.0 - density)
    cover = cover * numpy.where(pale, density * 0.5, density)
    if rng.random() < 0.4:
        for _ in range(rng.randint(1, 4)):
            x = rng.randrange(w)
            cover[:, x:x + rng.randint(1, 2)] *= rng.uniform(0.0, 0.4)
    ink = rng.uniform(0.0, 0.3)
    return (paper + (ink - paper) * cover).astype(numpy.float32)


def faded(rng, grey):
    """Ink brought close to the paper (a faded ribbon or an old thermal print), unevenly along the line."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    h, w = grey.shape
    paper = paper_level(grey)
    lo = float(grey.min())
    cover = numpy.clip((paper - grey) / max(paper - lo, 1e-3), 0, 1)
    knots = nprng.uniform(0.3, 1.0, max(2, w // max(8, h) + 2)).astype(numpy.float32)
    along = numpy.interp(numpy.linspace(0, len(knots) - 1, w), numpy.arange(len(knots)), knots).astype(numpy.float32)
    contrast = rng.uniform(0.3, 0.65) * along
    new_paper = rng.uniform(0.75, 1.0)
    return (new_paper - contrast[None, :] * cover * new_paper).astype(numpy.float32)


def jpeg(grey, quality):
    buf = io.BytesIO()
    Image.fromarray(numpy.clip(grey * 255.0 + 0.5, 0, 255).astype(numpy.uint8), "L").save(buf, "JPEG", quality=quality)
    return numpy.asarray(Image.open(buf), numpy.float32) / 255.0


def scan(rng, grey, scale, min_rows=8):
    """The scanner's copy at scale times the picture's resolution (area-averaged, never below
    min_rows rows), with a little blur, noise and on most lines JPEG."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    h, w = grey.shape
    scale = max(scale, min_rows / max(h, 1))
    image = Image.fromarray(numpy.clip(grey * 255.0 + 0.5, 0, 255).astype(numpy.uint8), "L")
    if rng.random() < 0.5:
        image = image.filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 1.0) / max(scale, 0.1)))
    if scale < 1.0:
        image = image.resize((max(8, int(round(w * scale))), max(4, int(round(h * scale)))), Image.BOX)
    g = numpy.asarray(image, numpy.float32) / 255.0
    if rng.random() < 0.6:
        g = g + nprng.normal(0, rng.uniform(0.005, 0.05), g.shape).astype(numpy.float32)
    if rng.random() < 0.75:
        g = jpeg(g, rng.randint(25, 90))
    return numpy.clip(g, 0, 1).astype(numpy.float32)


def fit_width(rows, w, paper, rng):
    """rows set to width w: shifted by a random offset and padded with paper, or cut."""
    h, rw = rows.shape
    out = numpy.full((h, w), paper, numpy.float32)
    shift = rng.randint(-max(1, rw // 3), max(1, w // 3))
    src0, dst0 = max(0, -shift), max(0, shift)
    n = min(rw - src0, w - dst0)
    if n > 0:
        out[:, dst0:dst0 + n] = rows[:, src0:src0 + n]
    return out


def rule(rng, w, h, paper, ink):
    """A receipt's rule, solid, dashed or of = signs, a line's height band of paper around it."""
    band = numpy.full((max(2, h), w), paper, numpy.float32)
    thick = max(1, int(h * rng.uniform(0.05, 0.15)))
    y = rng.randrange(0, max(1, band.shape[0] - thick))
    r = rng.random()
    if r < 0.4:
        band[y:y + thick] = ink
    else:
        period = max(3, int(h * rng.uniform(0.3, 0.7)))
        on = max(1, int(period * rng.uniform(0.4, 0.8)))
        cols = (numpy.arange(w) % period) < on
        band[y:y + thick, cols] = ink
        if r > 0.75 and y + 3 * thick < band.shape[0]:
            band[y + 2 * thick:y + 3 * thick, cols] = ink
    return band


def stamp(rng, grey):
    """Part of a rubber stamp's ring over the line, in a paler ink."""
    h, w = grey.shape
    r = rng.uniform(1.0, 4.0) * h
    cy = rng.uniform(-r, h + r)
    cx = rng.uniform(0, w)
    yy, xx = numpy.mgrid[0:h, 0:w].astype(numpy.float32)
    d = numpy.sqrt((yy - cy) ** 2 + (xx - cx) ** 2)
    thick = max(1.0, h * rng.uniform(0.05, 0.12))
    ring = numpy.clip(thick / 2 + 0.5 - numpy.abs(d - r), 0, 1)
    level = rng.uniform(0.35, 0.7)
    return numpy.minimum(grey, 1.0 - ring * (1.0 - level)).astype(numpy.float32)


def loose(rng, grey, render_other, rule_share=0.2, stamp_share=0.1):
    """The line cut loosely from its receipt: above it the feet of the line above, below it the
    tops of the line below (each on most lines, 15 to 50 % of that line's height, after a gap of
    paper), now and then a rule in place of one of them, and a bit of a stamp over it."""
    h, w = grey.shape
    paper = paper_level(grey)
    ink = float(grey.min())
    parts = [grey]
    for edge in ("top", "bottom"):
        if rng.random() >= 0.8:
            continue
        gap_rows = numpy.full((int(h * rng.uniform(0.0, 0.3)), w), paper, numpy.float32)
        if rng.random() < rule_share:
            band = rule(rng, w, int(h * rng.uniform(0.2, 0.5)), paper, ink)
        else:
            other = render_other()
            if other is None:
                continue
            og, (ox, oy, ow, oh) = other
            take = max(1, int(oh * rng.uniform(0.15, 0.5)))
            rows = og[oy + oh - take:oy + oh] if edge == "top" else og[oy:oy + take]
            band = fit_width(rows[:, max(0, ox - int(h * 0.3)):], w, paper, rng)
        if edge == "top":
            parts = [band, gap_rows] + parts
        else:
            parts = parts + [gap_rows, band]
    out = numpy.concatenate(parts, axis=0)
    if rng.random() < stamp_share:
        out = stamp(rng, out)
    return out


# ---------------------------------------------------------------------------------------------
# Receipts printed at the paper's resolution and scanned down (the scanned maker): each line is
# composed as it lies on the paper, with its neighbours above and below, at one of PAPER_DPI; the print
# is a thermal head's raster, a dot-matrix head's dots or plain print, on paper of its own tone and
# grain; the scanner's optics blur it, its sensor averages it down to 72 to 300 dpi, its levels,
# noise, sharpening and JPEG follow; and the line is cut by its box, a few pixels around, as a
# line finder's boxes cut it (loosely now and then, into the neighbours).

PAPER_DPI = (300, 400, 600)


def run_lengths(on, axis):
    """The length of the run of set pixels (bool array) each set pixel lies in, along the axis (1
    rows, 0 columns); 0 off the ink."""
    a = on if axis == 1 else on.T
    h, w = a.shape
    flat = numpy.concatenate([a, numpy.zeros((h, 1), bool)], axis=1).ravel()
    edges = numpy.diff(numpy.concatenate([[0], flat.astype(numpy.int8), [0]]))
    lengths = numpy.flatnonzero(edges == -1) - numpy.flatnonzero(edges == 1)
    out = numpy.zeros(flat.shape, numpy.int32)
    out[flat] = numpy.repeat(lengths, lengths)
    out = out.reshape(h, w + 1)[:, :w]
    return out if axis == 1 else out.T


def thin_mask(on, reach):
    """The set pixels of thin and diagonal strokes: those whose runs across and down are both at
    most reach times the print's stroke (the median of every pixel's shorter run) and under half
    a stem's length (the 90th percentile of the runs down; a face so bold at so few dots that its
    strokes are as long as they are wide loses nothing whole). A vertical is long down, a bar long
    across; a steep diagonal stroke is short both ways."""
    across, down = run_lengths(on, 1), run_lengths(on, 0)
    if not on.any():
        return on.copy()
    stroke = float(numpy.median(numpy.minimum(across, down)[on]))
    stem = float(numpy.percentile(down[on], 90))
    return on & (numpy.maximum(across, down) <= min(reach * stroke, 0.5 * stem))


def thin_strokes(rng, on, loss):
    """A print head's line (bool bitmap at the head's resolution) with the ink of its thin and
    diagonal strokes lost first, as a worn thermal head's or a light dot-matrix ribbon's print
    loses it: a share loss of those dots dropped, the rest kept whole."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    thin = thin_mask(on, rng.uniform(2.5, 3.5))
    return on & ~(thin & (nprng.random(on.shape) < loss))


def smooth_field(nprng, h, w, cell, amplitude):
    """A smooth random field (mean 0, about +-amplitude) with features some cell pixels apart."""
    gh, gw = max(2, int(h / cell) + 2), max(2, int(w / cell) + 2)
    knots = nprng.normal(0.0, amplitude, (gh, gw)).astype(numpy.float32)
    image = Image.fromarray(knots, "F").resize((w, h), Image.BICUBIC)
    return numpy.asarray(image, numpy.float32)


def blur_float(values, radius, lo, hi):
    """A Gaussian blur of a float array whose values lie in lo .. hi (PIL blurs 8-bit pictures)."""
    span = max(hi - lo, 1e-6)
    eight = numpy.clip((numpy.asarray(values, numpy.float32) - lo) / span * 255.0 + 0.5, 0, 255).astype(numpy.uint8)
    blurred = Image.fromarray(eight, "L").filter(ImageFilter.GaussianBlur(radius))
    return (numpy.asarray(blurred, numpy.float32) / 255.0 * span + lo).astype(numpy.float32)


def paper_texture(rng, h, w):
    """The paper's tone at the paper's resolution: a base level (thermal paper is often a little
    grey), slow blotches and a fine fibre grain."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    base = rng.uniform(0.8, 0.98)
    tone = base + smooth_field(nprng, h, w, rng.uniform(40, 200), rng.uniform(0.0, 0.03))
    spread = rng.uniform(0.0, 0.04)
    grain = blur_float(nprng.normal(0.0, spread, (h, w)), rng.uniform(0.5, 1.5), -4 * spread, 4 * spread)
    return numpy.clip(tone + grain, 0.5, 1.0).astype(numpy.float32)


def head_raster(bitmap, factor, spread, level):
    """A thermal head's raster (bool, one pixel an element's dot) at the paper's resolution: each
    dot grown to factor x factor pixels, its heat spread by a blur of spread pixels and cut at
    level (below 0.5 the dots run into each other, above they shrink apart). Cover 0 .. 1."""
    h, w = bitmap.shape
    up = Image.fromarray((bitmap * 255).astype(numpy.uint8), "L").resize(
        (max(1, int(round(w * factor))), max(1, int(round(h * factor)))), Image.NEAREST)
    if spread > 0:
        up = up.filter(ImageFilter.GaussianBlur(spread))
    g = numpy.asarray(up, numpy.float32) / 255.0
    return numpy.clip((g - level) / 0.2 + 0.5, 0.0, 1.0).astype(numpy.float32)


def thermal_density(rng, h, w, head_pitch):
    """The density a thermal print reaches across a strip of the receipt (0 .. 1 of full ink): a
    grey-out toward one side or across the feed, heat fade along the line, pale speckle where it is
    thin, and streaks down the feed where elements of the head fail (every line of the strip)."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    density = numpy.ones((h, w), numpy.float32)
    r = rng.random()
    if r < 0.45:
        ramp = numpy.linspace(0, 1, w, dtype=numpy.float32)
        if rng.random() < 0.5:
            ramp = ramp[::-1]
        density *= 1.0 - rng.uniform(0.1, 0.8) * ramp[None, :] ** rng.uniform(0.5, 2.5)
    elif r < 0.6:
        ramp = numpy.linspace(0, 1, h, dtype=numpy.float32)
        if rng.random() < 0.5:
            ramp = ramp[::-1]
        density *= 1.0 - rng.uniform(0.1, 0.5) * ramp[:, None]
    if rng.random() < 0.5:  # heat fade, uneven along the line
        density *= numpy.clip(1.0 - numpy.abs(smooth_field(nprng, h, w, rng.uniform(h * 0.5, h * 3),
                                                           rng.uniform(0.1, 0.45))), 0.2, 1.0)
    density = numpy.clip(density, 0.05, 1.0)
    pale = nprng.random((h, w)) < rng.uniform(0.0, 0.6) * (1.0 - density)
    density = numpy.where(pale, density * rng.uniform(0.2, 0.6), density)
    if rng.random() < 0.35:
        for _ in range(rng.randint(1, 5)):
            x = rng.randrange(w)
            width = max(1, int(round(head_pitch * rng.choice([1, 1, 1, 2, 3]))))
            density[:, x:x + width] *= rng.uniform(0.0, 0.35)
    return density.astype(numpy.float32)


def scanner(rng, grey, scale):
    """A flatbed scanner's or a phone scanner app's copy of the paper at scale times its
    resolution: the optics' blur (0.3 to 1 of a scanned pixel), the sensor's area average, its
    levels (paper brought toward white, a gamma), noise, now and then sharpening, JPEG on most (on
    some saved twice)."""
    nprng = numpy.random.default_rng(rng.getrandbits(32))
    h, w = grey.shape
    image = Image.fromarray(numpy.clip(grey * 255.0 + 0.5, 0, 255).astype(numpy.uint8), "L")
    image = image.filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 1.0) / max(scale, 0.05)))
    image = image.resize((max(4, int(round(w * scale))), max(4, int(round(h * scale)))), Image.BOX)
    g = numpy.asarray(image, numpy.float32) / 255.0
    if rng.random() < 0.55:  # the paper brought to white, the ink's level kept
        white = float(numpy.percentile(g, 95)) * rng.uniform(0.92, 1.0)
        g = numpy.clip(g / max(white, 0.2), 0, 1)
    g = numpy.clip(g, 0, 1) ** rng.uniform(0.7, 1.4)
    if rng.random() < 0.6:
        g = g + nprng.normal(0, rng.uniform(0.004, 0.03), g.shape).astype(numpy.float32)
    if rng.random() < 0.25:
        sharp = Image.fromarray(numpy.clip(g * 255.0 + 0.5, 0, 255).astype(numpy.uint8), "L").filter(
            ImageFilter.UnsharpMask(radius=rng.uniform(0.8, 2.0), percent=rng.randint(40, 160), threshold=2))
        g = numpy.asarray(sharp, numpy.float32) / 255.0
    if rng.random() < 0.75:
        g = jpeg(numpy.clip(g, 0, 1), rng.randint(30, 92))
        if rng.random() < 0.15:
            g = jpeg(g, rng.randint(40, 90))
    return numpy.clip(g, 0, 1).astype(numpy.float32)


LOOSE_REACH = (0.1, 0.6)


def box_cut(rng, grey, box, loose_share, reach=LOOSE_REACH, side_reach=0.0):
    """The line cut by its box with 1 to 5 pixels around (a line finder's or an annotator's box):
    on loose lines the box reaches reach (10 to 60 %) of the line's height further up or down (or
    both), into the neighbours' feet and tops, and up to side_reach of it further left and right;
    now and then it clips a little of the line's own top or bottom. box: (x, y, w, h) in grey's
    pixels."""
    x, y, w, h = box
    top, bottom = rng.randint(1, 5), rng.randint(1, 5)
    left, right = rng.randint(1, 5), rng.randint(1, 5)
    if rng.random() < loose_share:
        side = rng.random()
        if side < 0.4 or side >= 0.7:
            top += int(h * rng.uniform(*reach))
        if side >= 0.4:
            bottom += int(h * rng.uniform(*reach))
        if side_reach > 0:
            left += int(h * rng.uniform(0, side_reach))
            right += int(h * rng.uniform(0, side_reach))
    elif rng.random() < 0.1:
        if rng.random() < 0.5:
            top = -int(h * rng.uniform(0.0, 0.08))
        else:
            bottom = -int(h * rng.uniform(0.0, 0.08))
    y0, y1 = max(0, y - top), min(grey.shape[0], y + h + bottom)
    x0, x1 = max(0, x - left), min(grey.shape[1], x + w + right)
    return grey[y0:y1, x0:x1]


def turned(grey, box, degrees):
    """The strip turned by degrees about the line's centre, as it lay crooked on the scanner (the
    corners filled with the paper's tone), and the line's box grown to hold it turned, as an
    annotator's upright box does."""
    x, y, w, h = box
    paper = paper_level(grey)
    image = Image.fromarray(numpy.clip(grey * 255.0 + 0.5, 0, 255).astype(numpy.uint8), "L")
    image = image.rotate(degrees, resample=Image.BICUBIC, center=(x + w / 2.0, y + h / 2.0),
                         fillcolor=int(paper * 255.0 + 0.5))
    rise = int(math.ceil(abs(math.sin(math.radians(degrees))) * w / 2.0))
    return numpy.asarray(image, numpy.float32) / 255.0, (x, max(0, y - rise), w, h + 2 * rise)


def bent(grey, box, amplitude, rng):
    """The strip as a curled or creased receipt lies on the scanner: each column moved up or down
    along one smooth bow or wave of at most amplitude pixels (the paper's tone filling in), and the
    line's box grown to hold it bent, as an annotator's upright box does."""
    x, y, w, h = box
    rows, cols = grey.shape
    t = (numpy.arange(cols, dtype=numpy.float32) - x) / max(w, 1)
    if rng.random() < 0.5:
        shift = amplitude * (4.0 * (t - 0.5) ** 2 - 0.5) * rng.choice([-2.0, 2.0])  # a bow over the line
    else:
        shift = amplitude * numpy.sin(2.0 * math.pi * (t * rng.uniform(0.5, 1.5) + rng.random()))
    shift = numpy.clip(shift, -amplitude, amplitude).astype(numpy.float32)
    source = numpy.arange(rows, dtype=numpy.float32)[:, None] - shift[None, :]
    low = numpy.floor(source)
    frac = source - low
    low = low.astype(numpy.int64)
    paper = paper_level(grey)
    columns = numpy.arange(cols)[None, :]

    def at(r):
        inside = (r >= 0) & (r < rows)
        return numpy.where(inside, grey[numpy.clip(r, 0, rows - 1), columns], paper)
    out = at(low) * (1.0 - frac) + at(low + 1) * frac
    reach = int(math.ceil(amplitude))
    return out.astype(numpy.float32), (x, max(0, y - reach), w, h + 2 * reach)
