#!/usr/bin/python3
"""Makes a page set of running prose with numbers, codes, prices and addresses woven in (dates,
times, prices with their currency, percentages, phone numbers, account and order codes, version
numbers, ISBNs, part numbers, e-mail addresses, web addresses, units, Roman numerals, ordinals,
grouped numbers) in each language's own way of writing them, and a list of items with their
quantity and price. Most pages are drawn with Pango and Cairo, some typeset with groff and
rasterized by Ghostscript: renderers the kit's own tools do not use. The prose is Debian's message
catalogs, as on the Pango and groff sets, in ten languages; the tokens come from a generator
seeded by the page's number.

usage: numbers_pages.py OUTPUT_DIR [--only N,N,...]

Each picture is written beside its truth (the text as laid out, one line a line, in reading order:
heading, paragraphs, the list row by row) and NAME.tokens.tsv: every woven token the page shows,
with its kind, one a line ("kind<TAB>token"). pages.tsv lists the pages and their groups (the
columns of the Pango set's list and "renderer"). The same command writes the same files.
"""
import os
import random
import sys
import tempfile

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
import numpy  # noqa: E402
from gi.repository import PangoCairo  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pango_pages import (LATIN_FONTS, SCRIPT_FONTS, apply_look, catalog_prose, check_face,  # noqa: E402
                         layout_lines, make_layout, output_and_pages, pango_context, write_page, write_table)

PAGES = 40
PAGE_INCHES = (5.5, 7.0)
MARGIN_INCHES = 0.45
LANGUAGES = ["eng", "fra", "deu", "spa", "ita", "por", "nld", "swe", "ell", "rus"]
LOOKS = ["clean", "clean", "blurred"]
# groff's URW faces: family letter, class, whether a builder drew a clone of it, and a name.
GROFF_FAMILIES = [("T", "serif", "seen", "Times"), ("P", "serif", "unseen", "Palatino"),
                  ("H", "sans", "seen", "Helvetica"), ("N", "serif", "unseen", "NewCenturySchlbk"),
                  ("BM", "serif", "unseen", "Bookman"), ("A", "sans", "unseen", "AvantGarde")]

MONTHS = {
    "eng": "January February March April May June July August September October November December",
    "fra": "janv. févr. mars avr. mai juin juil. août sept. oct. nov. déc.",
    "deu": "Januar Februar März April Mai Juni Juli August September Oktober November Dezember",
    "spa": "enero febrero marzo abril mayo junio julio agosto septiembre octubre noviembre diciembre",
    "ita": "gennaio febbraio marzo aprile maggio giugno luglio agosto settembre ottobre novembre dicembre",
    "por": "janeiro fevereiro março abril maio junho julho agosto setembro outubro novembro dezembro",
    "nld": "januari februari maart april mei juni juli augustus september oktober november december",
    "swe": "januari februari mars april maj juni juli augusti september oktober november december",
    "ell": "Ιανουαρίου Φεβρουαρίου Μαρτίου Απριλίου Μαΐου Ιουνίου Ιουλίου Αυγούστου Σεπτεμβρίου "
           "Οκτωβρίου Νοεμβρίου Δεκεμβρίου",
    "rus": "января февраля марта апреля мая июня июля августа сентября октября ноября декабря",
}
# Decimal mark and thousands separator.
MARKS = {"eng": (".", ","), "fra": (",", " "), "deu": (",", "."), "spa": (",", "."), "ita": (",", "."),
         "por": (",", "."), "nld": (",", "."), "swe": (",", " "), "ell": (",", "."), "rus": (",", " ")}
PHONES = {"eng": ("+44", [2, 4, 4]), "fra": ("+33", [1, 2, 2, 2, 2]), "deu": ("+49", [2, 8]),
          "spa": ("+34", [3, 3, 3]), "ita": ("+39", [2, 4, 4]), "por": ("+351", [2, 3, 4]),
          "nld": ("+31", [2, 3, 4]), "swe": ("+46", [1, 3, 3, 2]), "ell": ("+30", [2, 4, 4]),
          "rus": ("+7", [3, 3])}
IBAN = {"eng": ("GB", [4, 4, 4, 4, 4, 2]), "fra": ("FR", [4, 4, 4, 4, 4, 4, 3]), "deu": ("DE", [4, 4, 4, 4, 4, 2]),
        "spa": ("ES", [4, 4, 4, 4, 4, 4]), "ita": ("IT", [4, 4, 4, 4, 4, 4, 3]), "por": ("PT", [4, 4, 4, 4, 4, 4, 1]),
        "nld": ("NL", [4, 4, 4, 4, 2]), "swe": ("SE", [4, 4, 4, 4, 4, 4]), "ell": ("GR", [4, 4, 4, 4, 4, 4, 3]),
        "rus": ("RU", [4, 4, 4, 4, 4])}
LIST_HEADS = {"eng": "Item Qty Price", "fra": "Article Qté Prix", "deu": "Artikel Menge Preis",
              "spa": "Artículo Cant. Precio", "ita": "Articolo Q.tà Prezzo", "por": "Artigo Qtd. Preço",
              "nld": "Artikel Aantal Prijs", "swe": "Artikel Antal Pris", "ell": "Είδος Ποσ. Τιμή",
              "rus": "Товар Кол. Цена"}
NAMES = ["anna", "jan.smit", "m.rossi", "info", "j.dupont", "k.berg", "support", "eva-lund", "p.silva", "orders"]
DOMAINS = ["example.org", "example.com", "mail.example.net", "shop-example.eu"]
PATHS = ["docs/index.html", "help/faq", "files/report-2026.pdf", "order?id=4711", "manual/v2/ch3.html"]
ROMAN = [(1000, "M"), (900, "CM"), (500, "D"), (400, "CD"), (100, "C"), (90, "XC"), (50, "L"), (40, "XL"),
         (10, "X"), (9, "IX"), (5, "V"), (4, "IV"), (1, "I")]
# Letters and digits that look alike, for codes that mix them as real ones do.
CODE_SHAPES = "0O1lI5S8B2Z"


def grouped(n, separator):
    s = str(n)
    parts = []
    while len(s) > 3:
        parts.insert(0, s[-3:])
        s = s[:-3]
    return separator.join([s] + parts)


def amount(rng, language, large=False):
    """A sum of money as the language writes the number (no currency)."""
    decimal, thousands = MARKS[language]
    whole = rng.randint(1000, 99999) if large else rng.randint(1, 999)
    return grouped(whole, thousands) + decimal + "%02d" % rng.randint(0, 99)


def price(rng, language, large=False):
    a = amount(rng, language, large)
    if language == "eng":
        sign = rng.choice(["$", "£", "$"])
        if rng.random() < 0.3:
            return sign + str(rng.randint(1, 99))
        return sign + a
    if language == "swe":
        return a + " kr"
    if language == "rus":
        return a + " руб."
    if language in ("ita", "nld"):
        return "€ " + a
    return a + " €"


def roman(n):
    out = ""
    for value, letters in ROMAN:
        while n >= value:
            out += letters
            n -= value
    return out


def code(rng):
    """An order or reference code, sometimes mixing letters and digits that look alike."""
    kind = rng.randint(0, 3)
    if kind == 0:
        return "%s-%d-%04d" % (rng.choice(["INV", "ORD", "REF", "PO"]), rng.randint(2019, 2027), rng.randint(1, 9999))
    if kind == 1:
        letters = "".join(rng.choice("ABCDEFGHJKMNPQRSTUVWXYZ") for _ in range(3))
        tail = "".join(rng.choice("abcdefghjkmnpqrstuvwxyz") for _ in range(3))
        return letters + str(rng.randint(100, 999)) + tail
    if kind == 2:
        return "".join(rng.choice(CODE_SHAPES) for _ in range(4)) + "-" + "".join(rng.choice(CODE_SHAPES) for _ in range(4))
    return "%s%d/%02d" % (rng.choice(["A", "B", "K", "X"]), rng.randint(10, 999), rng.randint(1, 99))


def ordinal(rng, language):
    n = rng.randint(1, 31)
    if language == "eng":
        suffix = "th" if 10 <= n % 100 <= 20 else {1: "st", 2: "nd", 3: "rd"}.get(n % 10, "th")
        return "%d%s" % (n, suffix)
    if language == "fra":
        return "1er" if n == 1 else "%de" % n
    if language in ("spa", "ita", "por"):
        return "%d%s" % (n, rng.choice("ºª"))
    if language == "nld":
        return "%de" % n
    if language == "swe":
        return "%d:%s" % (n, "a" if n % 10 in (1, 2) and n % 100 not in (11, 12) else "e")
    if language == "ell":
        return "%dος" % n
    if language == "rus":
        return "%d-й" % n
    return "%d." % n


def token(rng, kind, language):
    """One token of a kind, written as the language writes it."""
    decimal, thousands = MARKS[language]
    day, month, year = rng.randint(1, 28), rng.randint(1, 12), rng.randint(1990, 2030)
    if kind == "date":
        if language == "eng":
            return rng.choice(["%02d/%02d/%02d" % (month, day, year % 100), "%d-%02d-%02d" % (year, month, day)])
        if language == "swe":
            return "%d-%02d-%02d" % (year, month, day)
        if language == "nld":
            return "%02d-%02d-%d" % (day, month, year)
        if language in ("deu", "rus"):
            return "%02d.%02d.%d" % (day, month, year)
        return "%02d/%02d/%d" % (day, month, year)
    if kind == "date-words":
        name = MONTHS[language].split()[month - 1]
        return {"eng": "%s %d, %d" % (name, day, year), "deu": "%d. %s %d" % (day, name, year),
                "spa": "%d de %s de %d" % (day, name, year), "por": "%d de %s de %d" % (day, name, year),
                "rus": "%d %s %d г." % (day, name, year)}.get(language, "%d %s %d" % (day, name, year))
    if kind == "time":
        h, m = rng.randint(0, 23), rng.choice([0, 5, 15, 20, 30, 45, 50])
        if language == "fra":
            return rng.choice(["%dh%02d" % (h, m), "%02d:%02d" % (h, m)])
        if language == "deu":
            return "%02d:%02d Uhr" % (h, m)
        if language == "eng":
            return rng.choice(["%02d:%02d" % (h, m), "%d:%02d pm" % (1 + h % 12, m)])
        return "%02d:%02d" % (h, m)
    if kind == "price":
        return price(rng, language, large=rng.random() < 0.4)
    if kind == "percent":
        value = "%d%s%d" % (rng.randint(0, 99), decimal, rng.randint(1, 9))
        return value + ("%" if language in ("eng", "spa", "ita", "por", "nld", "ell") else " %")
    if kind == "phone":
        if language == "eng" and rng.random() < 0.5:
            return "(%03d) %03d-%04d" % (rng.randint(201, 989), rng.randint(200, 999), rng.randint(0, 9999))
        prefix, groups = PHONES[language]
        digits = ["".join(str(rng.randint(1 if k == 0 and i == 0 else 0, 9)) for i in range(g))
                  for k, g in enumerate(groups)]
        if language == "rus":
            return "%s %s %s-%02d-%02d" % (prefix, digits[0], digits[1], rng.randint(0, 99), rng.randint(0, 99))
        return " ".join([prefix] + digits)
    if kind == "iban":
        country, groups = IBAN[language]
        body = "".join(str(rng.randint(0, 9)) for _ in range(sum(groups)))
        parts, at = [], 0
        for g in groups:
            parts.append(body[at:at + g])
            at += g
        parts[0] = country + "%02d" % rng.randint(10, 99) + parts[0][:2]
        return " ".join([parts[0]] + parts[1:])
    if kind == "code":
        return code(rng)
    if kind == "version":
        return "v%d.%d.%d" % (rng.randint(0, 12), rng.randint(0, 20), rng.randint(0, 30))
    if kind == "isbn":
        digits = [9, 7, 8, rng.randint(0, 1)] + [rng.randint(0, 9) for _ in range(8)]
        check = (10 - sum(d * (3 if i % 2 else 1) for i, d in enumerate(digits)) % 10) % 10
        s = "".join(map(str, digits)) + str(check)
        return "ISBN %s-%s-%s-%s-%s" % (s[:3], s[3], s[4:6], s[6:12], s[12])
    if kind == "part":
        return "P/N %04d-%04d-%s" % (rng.randint(0, 9999), rng.randint(0, 9999), rng.choice("ABCDEFGH"))
    if kind == "email":
        return "%s@%s" % (rng.choice(NAMES), rng.choice(DOMAINS))
    if kind == "url":
        return "https://www.%s/%s" % (rng.choice(DOMAINS), rng.choice(PATHS))
    if kind == "unit":
        value = rng.choice(["%d kg" % rng.randint(1, 500), "%d%s%d mm" % (rng.randint(1, 99), decimal, rng.randint(1, 9)),
                            "%d V" % rng.choice([5, 12, 24, 110, 220, 230, 400]), "%d °C" % rng.randint(-30, 99),
                            "%d%s%d l" % (rng.randint(0, 20), decimal, rng.randint(1, 9)), "%d km" % rng.randint(2, 900)])
        return value
    if kind == "roman":
        return roman(rng.choice([rng.randint(2, 39), rng.randint(1900, 2030)]))
    if kind == "ordinal":
        return ordinal(rng, language)
    if kind == "number":
        return grouped(rng.randint(10000, 9999999), thousands)
    raise ValueError(kind)


KINDS = ["date", "date-words", "time", "price", "percent", "phone", "iban", "code", "version", "isbn", "part",
         "email", "url", "unit", "roman", "ordinal", "number"]


def weave(rng, sentence, language, woven):
    """The sentence with one or two tokens put in after a word (never the last), noted in `woven`."""
    words = sentence.split()
    for _ in range(1 + (rng.random() < 0.5)):
        kind = KINDS[rng.randrange(len(KINDS))]
        t = token(rng, kind, language)
        at = rng.randint(1, max(1, len(words) - 1))
        shown = "(%s)" % t if rng.random() < 0.15 else t
        words.insert(at, shown)
        woven.append((kind, t))
    return " ".join(words)


def page_spec(i):
    language = LANGUAGES[i % len(LANGUAGES)]
    groff = i % 4 == 3 and language not in ("ell", "rus")
    fonts_seen = "seen" if i % 2 == 0 else "unseen"
    if groff:
        options = [f for f in GROFF_FAMILIES if f[2] == fonts_seen]
        letter, family, _, face = options[(i // 5) % len(options)]
    else:
        letter = None
        table = SCRIPT_FONTS if language in ("ell", "rus") else LATIN_FONTS
        family = ["serif", "sans", "serif", "mono", "sans"][(i // 2 + i) % 5]
        if not table[(family, fonts_seen)]:
            family = "sans"
        faces = table[(family, fonts_seen)]
        face = faces[(i // 6) % len(faces)]
    dpi = [300, 200][(i // 2) % 2]
    return dict(number=i, language=language, family=family, font=fonts_seen, face=face, groff_family=letter,
                dpi=dpi, declared=dpi, points=9 + (i * 3) % 4, columns=1, look=LOOKS[i % len(LOOKS)],
                table=True, renderer="groff" if groff else "pango")


def page_text(spec, prose):
    """The heading, paragraphs with woven tokens, the list's rows, and the tokens (kind, token)."""
    rng = random.Random(7001 + spec["number"])
    n = len(prose)
    start = (spec["number"] * 4051) % n
    pick = lambda k: prose[(start + k) % n]  # noqa: E731
    woven = []
    heading = " ".join(pick(0).rstrip(".").split()[:4]) + " " + token(rng, "code", spec["language"])
    woven.append(("code", heading.split()[-1]))
    paragraphs = []
    for p in range(6):
        paragraphs.append(" ".join(weave(rng, pick(1 + 3 * p + k), spec["language"], woven) for k in range(3)))
    items = [w.strip(".,;:") for w in pick(40).split() + pick(41).split() if len(w.strip(".,;:")) > 3][:5]
    while len(items) < 5:
        items.append(items[-1] if items else "item")
    rows = [LIST_HEADS[spec["language"]].split()]
    for k, item in enumerate(items):
        quantity = str(rng.randint(1, 250)) if k % 2 == 0 else token(rng, "unit", spec["language"])
        cost = price(rng, spec["language"], large=k == 4)
        rows.append([item[:1].upper() + item[1:], quantity, cost])
        woven.append(("list-quantity", quantity))
        woven.append(("list-price", cost))
    return heading, paragraphs, rows, woven


def draw_pango(spec, heading, paragraphs, rows):
    dpi = spec["dpi"]
    width, height = int(PAGE_INCHES[0] * dpi), int(PAGE_INCHES[1] * dpi)
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    ctx.set_source_rgb(0, 0, 0)
    context = pango_context(ctx, dpi)
    check_face(context, spec["face"])
    margin = MARGIN_INCHES * dpi
    text_width = width - 2 * margin
    points = spec["points"]
    truth = []

    def show(layout, text, x, y):
        lines = layout_lines(layout, text)
        for line, piece, top, _, baseline in lines:
            ctx.move_to(x, y + baseline)
            PangoCairo.show_layout_line(ctx, line)
        return lines

    hl = make_layout(context, spec["face"], points * 1.4, text_width, heading, bold=True)
    truth += [p for _, p, _, _, _ in show(hl, heading, margin, margin)]
    y = margin + hl.get_pixel_extents()[1].height + points * dpi / 72.0
    row_height = points * 1.6 * dpi / 72.0
    bottom = height - margin - row_height * len(rows) - points * dpi / 72.0
    gap = points * 0.6 * dpi / 72.0
    full = False
    for paragraph in paragraphs:
        pl = make_layout(context, spec["face"], points, text_width, paragraph)
        for line, piece, top, lh, baseline in layout_lines(pl, paragraph):
            if y + lh > bottom:
                full = True
                break
            ctx.move_to(margin, y + baseline - top)
            PangoCairo.show_layout_line(ctx, line)
            truth.append(piece)
            y += lh
        if full:
            break
        y += gap
    # The list: item left, quantity and price right-aligned in their columns, no rules.
    y = bottom + points * 0.5 * dpi / 72.0
    right_edges = [None, margin + text_width * 0.68, margin + text_width]
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            cl = make_layout(context, spec["face"], points, text_width * 0.5, value, bold=r == 0)
            w = cl.get_pixel_extents()[1].width
            x = margin if c == 0 else right_edges[c] - w
            show(cl, value, x, y + r * row_height)
        truth.append(" ".join(row))
    surface.flush()
    buffer = numpy.ndarray((height, surface.get_stride() // 4, 4), numpy.uint8, surface.get_data())
    grey = (0.299 * buffer[:, :width, 2] + 0.587 * buffer[:, :width, 1] + 0.114 * buffer[:, :width, 0])
    return grey.astype(numpy.float64), [t for t in truth if t]


# Characters a groff input line writes by name.
GROFF_NAMES = {"€": "\\[Eu]", "°": "\\[de]", "º": "\\[Om]", "ª": "\\[Of]", "£": "\\[Po]", "\\": "\\e"}


def troff_line(text):
    text = "".join(GROFF_NAMES.get(c, c) for c in text)
    return ("\\&" + text) if text[:1] in ".'" else text


def draw_groff(spec, heading, paragraphs, rows, glyphs):
    from groff_pages import lines_of, rasterize, run_groff  # noqa: E402 (groff is needed only here)
    points = spec["points"]
    out = [".nr PS %d" % points, ".nr VS %d" % (points + 3), ".nr PO 0.6i", ".nr LL 4.6i", ".nr HM 0.6i",
           ".nr FM 0.6i", ".nr PD 0.4v", ".nr HY 0", ".fam %s" % spec["groff_family"], ".ds CH", ".ds CF",
           ".LP", "\\&", ".bp", ".na", ".ce 1", "\\f[B]\\s[+3]%s\\s[0]\\f[P]" % troff_line(heading), ".sp 0.5v"]
    for paragraph in paragraphs[:4]:
        out += [".LP", ".na", troff_line(paragraph)]
    out += [".sp 0.5v", ".TS", "tab(@);", "lb rb rb", "l r r."]
    out += ["@".join(troff_line(v) for v in row) for row in rows]
    out += [".TE"]
    with tempfile.TemporaryDirectory(prefix="numbers-page-") as folder:
        ps_path, intermediate = run_groff("\n".join(out) + "\n", folder)
        grey = rasterize(dict(spec, rasterizer="gs"), ps_path, folder)
    return grey, lines_of(intermediate, 2, glyphs)


def shown_tokens(woven, truth):
    """The woven tokens the page shows: a paragraph cut at the page's foot drops some."""
    text = " ".join(" ".join(truth).split())
    out = []
    for kind, t in woven:
        if t in text:
            out.append((kind, t))
    return out


def main():
    out, chosen = output_and_pages(sys.argv[1:], PAGES, __doc__)
    os.makedirs(out, exist_ok=True)
    prose, rows, glyphs = {}, [], None
    for i in chosen:
        spec = page_spec(i)
        if spec["language"] not in prose:
            prose[spec["language"]] = catalog_prose(spec["language"])
        heading, paragraphs, table, woven = page_text(spec, prose[spec["language"]])
        if spec["renderer"] == "groff":
            if glyphs is None:
                from groff_pages import Glyphs  # noqa: E402
                glyphs = Glyphs()
            grey, truth = draw_groff(spec, heading, paragraphs, table, glyphs)
        else:
            grey, truth = draw_pango(spec, heading, paragraphs, table)
        pixels = apply_look(spec, grey)
        name = "n%02d-%s-%s-%s-%dpt-%ddpi-%s-%s" % (
            i, spec["language"], spec["face"].replace(" ", ""), spec["font"], spec["points"], spec["dpi"],
            spec["look"], spec["renderer"])
        picture = write_page(out, name, spec, pixels, truth)
        with open(os.path.join(out, name + ".tokens.tsv"), "w", encoding="utf-8") as f:
            for kind, t in shown_tokens(woven, truth):
                f.write("%s\t%s\n" % (kind, t))
        rows.append([picture, spec["language"], spec["family"], spec["font"], spec["face"], str(spec["points"]),
                     str(spec["columns"]), str(spec["dpi"]), str(spec["declared"]), spec["look"], "yes",
                     spec["renderer"]])
    write_table(out, ["picture", "language", "family", "font", "face", "points", "columns", "dpi", "declared",
                      "look", "table", "renderer"], rows)


if __name__ == "__main__":
    main()
