#!/usr/bin/python3
"""Typesets a page set with groff (ms macros, tbl) and rasterizes it with Ghostscript, and some
pages with Poppler's pdftoppm: a typesetter and rasterizers the kit's own tools do not use, with
groff's URW PostScript faces. The prose is Debian's message catalogs, as on the Pango set, in eight
Latin-script languages. Each picture is written beside its truth: the text as laid out, one line a
line, in the order groff drew it (running head, heading, the columns left to right, a table row by
row, the footnote, the foot), taken from groff's own intermediate output of the same run, so that
hyphenated line ends, ligatures and footnote marks are what the picture shows.

usage: groff_pages.py OUTPUT_DIR [--only N,N,...]

--only makes the pages of those numbers alone, each as in the whole set.

Needs the Debian packages groff, ghostscript and poppler-utils. The same command writes the same
files: every choice is a function of the page's number, and the looks' noise comes from seeded
generators. pages.tsv lists the pages and their groups, in the columns of the Pango set's list
and a "rasterizer" column.

Russian is left out: groff's PostScript faces carry no Cyrillic. Debian's TrueType faces are left
out too: groff reads only faces converted into its own font files, which needs tools Debian's groff
does not bring.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pango_pages import apply_look, catalog_prose, output_and_pages, write_page, write_table  # noqa: E402

PAGES = 36
LANGUAGES = ["eng", "fra", "deu", "spa", "ita", "por", "nld", "swe"]
# The languages groff has hyphenation patterns for; the others are set without hyphenating.
HYPHENATION = {"eng": ("us", "hyphen.us"), "fra": ("fr", "hyphen.fr"), "deu": ("de", "hyphen.det"),
               "swe": ("sv", "hyphen.sv")}
# Quotation marks of each language, as groff names them.
QUOTES = {"eng": ("\\(lq", "\\(rq"), "fra": ("\\(Fo\\~", "\\~\\(Fc"), "deu": ("\\(Bq", "\\(lq"),
          "spa": ("\\(Fo", "\\(Fc"), "ita": ("\\(Fo", "\\(Fc"), "por": ("\\(lq", "\\(rq"),
          "nld": ("\\(lq", "\\(rq"), "swe": ("\\(rq", "\\(rq")}
# groff's family letters, their class, whether the dictionary builders drew a clone of the face
# (URW's Nimbus Roman, Nimbus Sans and Nimbus Mono are Times, Helvetica and Courier) and a name.
FAMILIES = [("T", "serif", "seen", "Times"), ("P", "serif", "unseen", "Palatino"),
            ("H", "sans", "seen", "Helvetica"), ("BM", "serif", "unseen", "Bookman"),
            ("N", "serif", "unseen", "NewCenturySchlbk"), ("A", "sans", "unseen", "AvantGarde"),
            ("C", "mono", "seen", "Courier")]
LOOKS = ["clean", "skewed", "noisy", "jpeg", "blurred", "thin", "clean", "heavy", "uneven"]
RESOLUTIONS = [300, 200, 150]
FONT_DIR = "/usr/share/groff/current/font/devps"
GLYPH_LIST = "/usr/share/ghostscript"
# The programs the set is made with, and the Debian package of each.
PROGRAMS = {"groff": "groff", "gs": "ghostscript", "ps2pdf": "ghostscript", "pdftoppm": "poppler-utils"}


def page_spec(i):
    family, kind, seen, face = FAMILIES[(i + i // 7) % len(FAMILIES)]
    dpi = RESOLUTIONS[(i + i // 3) % 3]
    points = 9 + (i * 3) % 5
    if dpi == 150 and points < 10:
        points += 1
    columns = 1 if kind == "mono" and points > 10 else 1 + (i // 2) % 2
    declared = 72 if i % 7 == 4 else dpi
    return dict(number=i, language=LANGUAGES[i % len(LANGUAGES)], family=kind, font=seen, face=face,
                groff_family=family, points=points, columns=columns, dpi=dpi, declared=declared,
                look=LOOKS[i % len(LOOKS)], table=i % 3 == 0, footnote=i % 4 != 2, justify=i % 5 not in (1, 3),
                numbered=i % 2 == 1, head=["centre", "sides", "foot"][i % 3], sections=i % 4 == 1,
                rasterizer="pdftoppm" if i % 4 == 3 else "gs")


def troff_text(sentence):
    """A sentence as an input line: a leading period or apostrophe would be a request."""
    return ("\\&" + sentence) if sentence[:1] in ".'" else sentence


def source(spec, prose):
    """The groff source of the page: a first page that is thrown away (ms prints no running head on
    its first page), then the page itself."""
    n = len(prose)
    start = (spec["number"] * 7919) % n
    pick = lambda k: prose[(start + k) % n]  # noqa: E731
    language = spec["language"]
    points = spec["points"]
    out = [".nr PS %d" % points, ".nr VS %d" % (points + 2), ".nr FPS %d" % max(7, points - 2),
           ".nr FVS %d" % max(8, points - 1), ".nr PO 0.6i", ".nr LL 4.6i", ".nr HM 0.7i", ".nr FM 0.75i",
           ".nr PD 0.4v", ".nr PI 1.5n", ".fam %s" % spec["groff_family"], ".pn %d" % (2 + spec["number"] * 3)]
    if language in HYPHENATION and spec["justify"]:
        name, patterns = HYPHENATION[language]
        out += [".hla %s" % name, ".hpf %s" % patterns, ".nr HY 4"]
    else:
        out += [".nr HY 0"]
    title = " ".join(pick(0).rstrip(".").split()[:5])
    short = " ".join(title.split()[:2])
    if spec["head"] == "centre":
        out += [".ds LH", ".ds CH \\(en\\~%\\~\\(en", ".ds RH", ".ds CF"]
    elif spec["head"] == "sides":
        out += [".ds LH \\f[I]%s\\f[P]" % short, ".ds CH", ".ds RH %", ".ds CF"]
    else:
        out += [".ds LH", ".ds CH", ".ds RH", ".ds CF %"]
    out += [".LP", "\\&", ".bp"]
    if not spec["justify"]:
        out += [".na"]
    out += [".ce 1", "\\f[B]\\s[+4]%s\\s[0]\\f[P]" % troff_text(title), ".sp 0.5v"]
    if spec["columns"] == 2:
        out += [".2C"]
    open_quote, close_quote = QUOTES[language]

    def paragraph(first, count, quote=False, note=None):
        out.append(".PP" if spec["number"] % 2 else ".LP")
        if not spec["justify"]:
            out.append(".na")
        for k in range(count):
            s = troff_text(pick(first + k))
            if quote and k == 0:
                words = s.split()
                words[2] = open_quote + words[2]
                words[3] = words[3] + close_quote
                s = " ".join(words)
            if k == 1 and count > 2:
                # Two sentences joined by a dash, as an editor sets an aside.
                s = s.rstrip(".") + " \\(em " + troff_text(pick(first + count))
            out.append(s)
            if note and k == 0:
                out[-1] += "\\**"
                out.extend([".FS", troff_text(note), ".FE"])

    paragraph(1, 3, quote=True, note=pick(30) if spec["footnote"] else None)
    if spec["sections"]:
        out += [".SH", troff_text(" ".join(pick(5).rstrip(".").split()[:3]))]
    for k in range(3):
        if spec["numbered"]:
            out += [".IP %d. 3n" % (k + 1)]
        else:
            out += [".IP \\(bu 3n"]
        out.append(troff_text(pick(6 + k)))
    if spec["table"]:
        words = [w.strip(".,;:") for w in pick(9).split() if len(w.strip(".,;:")) > 2][:4]
        while len(words) < 4:
            words.append(words[-1])
        r = spec["number"]
        rows = [[words[0], "%d\\(en%d" % (10 + r % 7, 40 + r % 9), "%d,%d" % (r % 10, (r * 7) % 10)],
                [words[1], "%d" % ((r * 37) % 1000), "%d,%d" % ((r + 3) % 10, (r * 3) % 10)],
                [words[2], "%d" % ((r * 113 + 7) % 1000), "%d,%d" % ((r + 5) % 10, (r * 9) % 10)]]
        out += [".TS", ("allbox" if r % 2 else "box") + " center tab(@);", "lb lb lb", "l n n.",
                "@".join([words[3], "Nr.", "%"]),
                *["@".join(row) for row in rows], ".TE"]
    for k in range(14):
        paragraph(12 + 3 * k, 3)
    return "\n".join(out) + "\n"


class Glyphs:
    """What groff's glyphs are: their width and Unicode text, from groff's PostScript font files
    and the Adobe glyph list Ghostscript ships."""

    def __init__(self):
        self.unicode = {}
        for root, _, files in os.walk(GLYPH_LIST):
            if "gs_agl.ps" in files:
                with open(os.path.join(root, "gs_agl.ps"), encoding="latin-1") as f:
                    for m in re.finditer(r"^/(\S+) 16#([0-9A-Fa-f]+)", f.read(), re.M):
                        self.unicode.setdefault(m.group(1), chr(int(m.group(2), 16)))
                break
        if not self.unicode:
            sys.exit("no Adobe glyph list under %s (Debian package ghostscript)" % GLYPH_LIST)
        self.fonts = {}
        with open(os.path.join(FONT_DIR, "DESC")) as f:
            self.special = next(line.split()[2:] for line in f if line.startswith("fonts"))
            self.special = [s for s in self.special if s != "0"]

    def font(self, name):
        if name not in self.fonts:
            charset, last, section = {}, None, None
            with open(os.path.join(FONT_DIR, name), encoding="latin-1") as f:
                for line in f.read().split("\n"):
                    fields = line.split("\t") if "\t" in line else line.split()
                    if len(fields) == 1:
                        section = fields[0]
                        continue
                    if section != "charset" or len(fields) < 2:
                        continue
                    if fields[1] == '"':
                        charset[fields[0]] = last
                        continue
                    last = (int(fields[1].split(",")[0]), fields[4] if len(fields) > 4 else None)
                    charset[fields[0]] = last
            self.fonts[name] = charset
        return self.fonts[name]

    def find(self, font, name):
        """(width at unit size, text) of a glyph, looked for in the font then the special fonts."""
        for f in [font] + self.special:
            entry = self.font(f).get(name)
            if entry:
                width, ps_name = entry
                return width, self.text(name, ps_name)
        if name.startswith("u"):
            return None, self.text(name, None)
        raise ValueError("groff drew a glyph %r that no font file names" % name)

    def text(self, name, ps_name):
        m = re.fullmatch(r"u([0-9A-F]{4,6})((?:_[0-9A-F]{4,6})*)", name)
        if m:
            text = chr(int(m.group(1), 16)) + "".join(chr(int(c, 16)) for c in m.group(2).split("_")[1:])
            return unicodedata.normalize("NFC", text)
        if ps_name and ps_name.startswith("uni") and len(ps_name) == 7:
            return chr(int(ps_name[3:], 16))
        if ps_name not in self.unicode:
            raise ValueError("no Unicode for groff's glyph %r (%s)" % (name, ps_name))
        text = self.unicode[ps_name]
        # A ligature is its letters in the text; the picture shows the joined glyph.
        if "\ufb00" <= text <= "\ufb06":
            text = unicodedata.normalize("NFKC", text)
        return text


def drawn_motion(command):
    """How far a drawing command moves the pen to the right: a line, spline, arc or polygon by the
    sum of its horizontal offsets, a circle by its diameter, an ellipse by its width; colour and
    thickness not at all."""
    op, numbers = command[1:2], [int(v) for v in re.findall(r"-?\d+", command[2:])]
    if op in ("l", "p", "P", "~", "a"):
        return sum(numbers[0::2])
    if op in ("c", "C", "e", "E") and numbers:
        return numbers[0]
    return 0


def lines_of(intermediate, sheet, glyphs):
    """The text lines groff drew on a sheet (1 the first), from its intermediate output (groff -Z), in drawing
    order. A word space is where groff marks one or where the pen jumps over a fifth of an em
    (the gap between table cells)."""
    lines, current = [], []
    fonts, font, size = {}, None, 10000
    x, end = 0, None
    on_page, sheets = False, 0

    def put(text, width, moves=True):
        nonlocal x, end
        if end is not None and x - end > 0.2 * size and current and current[-1] != " ":
            current.append(" ")
        current.append(text)
        end = x + width
        if moves:
            x = end

    def close():
        nonlocal end
        text = "".join(current).strip()
        if text and on_page:
            lines.append(re.sub(r" +", " ", text))
        current.clear()
        end = None

    for raw in intermediate.split("\n"):
        if raw.startswith("p"):
            close()
            sheets += 1
            on_page = sheets == sheet
            continue
        if raw.startswith(("x font", )):
            _, _, number, name = raw.split()[:4]
            fonts[number] = name
            continue
        if raw.startswith("D"):
            x += drawn_motion(raw)
            continue
        if raw.startswith(("x", "#", "F", "m")) or not raw:
            continue
        i = 0
        while i < len(raw):
            c = raw[i]
            if c == "t":
                for ch in raw[i + 1:]:
                    width, text = glyphs.find(fonts[font], ch)
                    put(text, width * size // 1000)
                break
            if c == "C":
                name = raw[i + 1:].split()[0]
                width, text = glyphs.find(fonts[font], name)
                # A named glyph leaves the pen where it was: groff moves it on with the next motion.
                put(text, (width or 0) * size // 1000, moves=False)
                i += 1 + len(name)
                continue
            if c == "w":
                if current and current[-1] != " ":
                    current.append(" ")
                i += 1
                continue
            m = re.match(r"([fshvHVn])(-?\d+)( -?\d+)?", raw[i:])
            if not m:
                raise ValueError("unread groff output %r" % raw)
            op, value = m.group(1), int(m.group(2))
            if op == "f":
                font = str(value)
            elif op == "s":
                size = value
            elif op == "h":
                x += value
            elif op == "H":
                x = value
            elif op == "n":
                close()
            i += len(m.group(0))
            while i < len(raw) and raw[i] == " ":
                i += 1
    close()
    return lines


def run_groff(ms_source, folder):
    """The PostScript file groff makes of an ms source (A5, tbl), and groff's intermediate output,
    which places every glyph (the truth's lines come from it)."""
    source_path = os.path.join(folder, "page.ms")
    with open(source_path, "w", encoding="utf-8") as f:
        f.write(ms_source)
    command = ["groff", "-ms", "-t", "-k", "-Tps", "-dpaper=a5", "-P-pa5", source_path]
    intermediate = subprocess.run(command[:1] + ["-Z"] + command[1:], check=True, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL).stdout.decode("latin-1")
    postscript = subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    ps_path = os.path.join(folder, "page.ps")
    with open(ps_path, "wb") as f:
        f.write(postscript)
    return ps_path, intermediate


def typeset(spec, prose, glyphs, folder):
    """The page's PostScript and the lines of its second page."""
    ps_path, intermediate = run_groff(source(spec, prose), folder)
    return ps_path, lines_of(intermediate, 2, glyphs)


def rasterize(spec, ps_path, folder):
    """The page's second sheet as grey pixels, at the page's resolution."""
    dpi = spec["dpi"]
    out = os.path.join(folder, "page.png")
    if spec["rasterizer"] == "gs":
        subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r%d" % dpi,
                        "-sPAPERSIZE=a5", "-dFIXEDMEDIA", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                        "-dFirstPage=2", "-dLastPage=2", "-sOutputFile=" + out, ps_path], check=True)
    else:
        pdf = os.path.join(folder, "page.pdf")
        subprocess.run(["ps2pdf", "-sPAPERSIZE=a5", ps_path, pdf], check=True)
        subprocess.run(["pdftoppm", "-gray", "-r", str(dpi), "-f", "2", "-l", "2", "-singlefile", pdf,
                        os.path.join(folder, "page")], check=True)
        out = os.path.join(folder, "page.pgm")
    with Image.open(out) as image:
        return numpy.asarray(image.convert("L"), numpy.float64)


def skew(spec, grey):
    angle = (1.0 + (spec["number"] % 4) * 0.6) * (1 if spec["number"] % 2 else -1)
    image = Image.fromarray(numpy.clip(grey, 0, 255).astype(numpy.uint8))
    turned = image.rotate(angle, resample=Image.BICUBIC, fillcolor=255)
    return numpy.asarray(turned, numpy.float64)


def main():
    args = sys.argv[1:]
    out, chosen = output_and_pages(args, PAGES, __doc__)
    missing = ["%s (Debian package %s)" % (p, d) for p, d in PROGRAMS.items() if not shutil.which(p)]
    if missing or not os.path.isdir(FONT_DIR):
        sys.exit("the page set needs " + ", ".join(missing or ["groff's PostScript fonts in " + FONT_DIR]))
    os.makedirs(out, exist_ok=True)
    glyphs = Glyphs()
    prose, rows = {}, []
    for i in chosen:
        spec = page_spec(i)
        if spec["language"] not in prose:
            prose[spec["language"]] = catalog_prose(spec["language"])
        with tempfile.TemporaryDirectory(prefix="groff-page-") as folder:
            ps_path, truth = typeset(spec, prose[spec["language"]], glyphs, folder)
            grey = rasterize(spec, ps_path, folder)
        if spec["look"] == "skewed":
            grey = skew(spec, grey)
        pixels = apply_look(spec, grey)
        name = "g%02d-%s-%s-%s-%dpt-%dcol-%ddpi%s-%s-%s" % (
            i, spec["language"], spec["face"], spec["font"], spec["points"], spec["columns"], spec["dpi"],
            "" if spec["declared"] == spec["dpi"] else "-as%d" % spec["declared"], spec["look"], spec["rasterizer"])
        picture = write_page(out, name, spec, pixels, truth)
        rows.append([picture, spec["language"], spec["family"], spec["font"], spec["face"], str(spec["points"]),
                     str(spec["columns"]), str(spec["dpi"]), str(spec["declared"]), spec["look"],
                     "yes" if spec["table"] else "no", spec["rasterizer"]])
    write_table(out, ["picture", "language", "family", "font", "face", "points", "columns", "dpi", "declared",
                      "look", "table", "rasterizer"], rows)


if __name__ == "__main__":
    main()
