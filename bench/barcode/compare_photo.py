#!/usr/bin/env python3
"""Reads the photo-like corpus of qbc_photo_corpus with the engine (qbc_read), ZXingReader and
zbarimg in one run, every reader looking for every symbology of the corpus at once, as a
camera program does. Prints per part and symbology the symbols each reader read, the texts
each reported that are on no symbol of the picture (wrong texts), the no-code pictures where
each reported anything, and the time per picture of each (process start included).

CORPUS_DIR is a corpus of qbc_photo_corpus, a corpus of tools/barcode_photos/make_photos.py
(its manifest opens with "# part": escaped texts, alternates, tolerated readings after "~",
pictures without any symbol in every part, symbols partly out of the picture in kinds ending
"_partial", which are not counted but whose own text is no wrong text), or a folder of real
photographs: gzip'd PGM files listed in a manifest.tsv of file, symbology, escaped text, source
and alternate texts (../shared/data/barcode-photos/); those are unpacked once into a scratch
folder so that the three readers see the very same pixels, and all count as one "photo" part.

Usage: compare_photo.py [-r REPEATS] [--parts tune,check,nocode] [--engine-args "..."]
                        [--json FILE] QBC_READ CORPUS_DIR
ZXingReader runs without downscaling (-noscale): Debian's build asserts on its downscaling path.
With -r each reader's run is repeated and the shortest time kept (the machine may be shared).
"""
import argparse
import collections
import gzip
import html
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

# The engine's decoder types with the check-character settings of the engine plug-in
# (type, verify, strip): EAN-13, EAN-8, UPC-A, UPC-E, Codabar, ITF, Code 39 (as Full ASCII,
# type 13: plain symbols read as they stand, Full ASCII pairs decoded), Code 93, Code 128,
# PDF417, QR Code.
ENGINE_TYPES = ["1,1,0", "2,1,0", "7,1,0", "8,0,0", "9,0,0", "10,0,0", "13,0,0", "15,1,1", "16,1,0", "17",
                "28"]
ZXING_FORMATS = "EAN-13,EAN-8,UPC-A,UPC-E,Code128,Code39,Code93,ITF,Codabar,PDF417,QRCode"
ZBAR_SYMBOLOGIES = ["ean13", "ean8", "upca", "upce", "i25", "code39", "code93", "code128", "codabar", "qrcode"]
READERS = ("engine", "zxing", "zbar")


def unescape(text):
    """The photo manifest's escapes: \\\\ \\t \\n \\r \\xNN \\u{X}."""
    simple = {"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}

    def one(m):
        e = m.group(1)
        if e in simple:
            return simple[e]
        if e[0] == "x":
            return chr(int(e[1:], 16))
        return chr(int(e[2:-1], 16))
    return re.sub(r"\\(\\|t|n|r|x[0-9A-Fa-f]{2}|u\{[0-9A-Fa-f]+\})", one, text)


def load_photos(root, scratch):
    """Real photographs: (pictures, part_of) with every picture unpacked to scratch as PGM."""
    pictures, part_of = collections.OrderedDict(), {}
    for line in open(os.path.join(root, "manifest.tsv"), encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            continue
        f = line.rstrip("\n").split("\t")
        name = f[0][:-3] if f[0].endswith(".gz") else f[0]
        out = os.path.join(scratch, name)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        opener = gzip.open if f[0].endswith(".gz") else open
        with opener(os.path.join(root, f[0]), "rb") as src, open(out, "wb") as dst:
            shutil.copyfileobj(src, dst)
        part_of[name] = "photo"
        alternates = tuple(unescape(t) for t in f[4:])
        pictures.setdefault(name, []).append(Symbol(f[1], f[1], unescape(f[2]), alternates, (), "photo"))
    return pictures, part_of


def load_made(root, parts):
    """A corpus of make_photos.py: (pictures, part_of), every part's no-code pictures in it."""
    pictures, part_of = collections.OrderedDict(), {}
    for line in open(os.path.join(root, "manifest.tsv"), encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            continue
        f = line.rstrip("\n").split("\t")
        part, name, family, kind, expected, look = f[:6]
        if part not in parts:
            continue
        part_of[name] = part
        pictures.setdefault(name, [])
        if family == "-":
            continue
        alternates = tuple(unescape(t) for t in f[6:] if not t.startswith("~"))
        tolerated = tuple(unescape(t[1:]) for t in f[6:] if t.startswith("~"))
        condition = re.search(r"condition=(\S+)", look)
        pictures[name].append(Symbol(family, kind, unescape(expected), alternates, tolerated,
                                     condition.group(1) if condition else "-"))
    return pictures, part_of


class Symbol(collections.namedtuple("Symbol", "family kind expected alternates tolerated condition")):
    """One symbol of a picture; `tolerated` readings are neither right nor wrong."""

    @property
    def counted(self):
        return not self.kind.endswith("_partial")


# ZXingReader -1 shows control characters by their ASCII names
CONTROL_NAMES = ["NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF", "VT", "FF", "CR", "SO",
                 "SI", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS",
                 "RS", "US"]


def zxing_text(text):
    text = re.sub(r"<U\+([0-9A-Fa-f]+)>", lambda u: chr(int(u.group(1), 16)), text)
    return re.sub(r"<(%s|DEL)>" % "|".join(CONTROL_NAMES),
                  lambda m: "\x7f" if m.group(1) == "DEL" else chr(CONTROL_NAMES.index(m.group(1))), text)


def same_line(text):
    """qbc_read prints a result on one line, with tabs and line breaks as spaces."""
    return re.sub(r"[\t\r\n]", " ", text)


def matches(text, family, expected, alternates=()):
    """The same content, allowing for how each reader shows number systems and guards."""
    if text is None:
        return False
    text = same_line(text)
    expected = same_line(expected)
    if text == expected or text in [same_line(t) for t in alternates]:
        return True
    if family in ("upca", "ean13") and (text == "0" + expected or (expected[:1] == "0" and text == expected[1:])):
        return True
    if family == "upce" and text == expected[1:]:
        return True
    # EAN and UPC with the check digit cut (an engine slot that strips it)
    if family in ("ean13", "ean8", "upca", "upce") and text in (expected[:-1], expected[1:-1]):
        return True
    if family == "codabar" and len(expected) > 2 and text.upper() in (expected[1:-1], expected):
        return True
    return False


def run(cmd, repeats):
    best, out = None, ""
    for _ in range(repeats):
        start = time.perf_counter()
        p = subprocess.run(cmd, capture_output=True)
        t = time.perf_counter() - start
        if best is None or t < best:
            best, out = t, p.stdout.decode("utf-8", "replace")
    return out, best


def read_engine(qbc, files, root, repeats, extra, types=None):
    cmd = [qbc, "-qrtext"] + extra
    for t in types or ENGINE_TYPES:
        cmd += ["-t", t]
    out, t = run(cmd + [root + "/" + f for f in files], repeats)
    found = collections.defaultdict(list)
    for line in out.split("\n"):  # not splitlines: it also cuts at GS, RS, FS
        f = line.split("\t")
        if len(f) >= 3 and f[1] != "-":
            found[f[0][len(root) + 1:]].append(f[2])
    return found, t


def read_zxing(files, root, repeats):
    """Debian's ZXingReader aborts on an assertion on some pictures: the picture it stopped on
    counts as read without result and the run goes on from the next one."""
    found = collections.defaultdict(list)
    total = 0.0
    rest = list(files)
    crashed = []
    while rest:
        # line-buffered, so that what was printed before an abort is not lost
        cmd = ["stdbuf", "-oL", "ZXingReader", "-noscale", "-1", "-format", ZXING_FORMATS] + [root + "/" + f for f in rest]
        best, out, code = None, "", 0
        for _ in range(repeats):
            start = time.perf_counter()
            p = subprocess.run(cmd, capture_output=True)
            t = time.perf_counter() - start
            if best is None or t < best:
                best, out, code = t, p.stdout.decode("utf-8", "replace"), p.returncode
        total += best
        done = set()
        for line in out.split("\n"):  # not splitlines: it also cuts at GS, RS, FS
            m = re.match(r'^(\S+) (.*)$', line)
            if not m:
                continue
            f = m.group(1)[len(root) + 1:]
            done.add(f)
            m = re.match(r'^\S+ "(.*)"$', m.group(2))
            if m:
                found[f].append(zxing_text(m.group(1)))
        if code == 0:
            break
        last = max([rest.index(f) for f in done], default=-1)
        crashed.append(rest[last + 1] if last + 1 < len(rest) else "?")
        rest = rest[last + 2:]
    if crashed:
        print("ZXingReader aborted on: %s" % ", ".join(crashed))
    return found, total


def read_zbar(files, root, repeats):
    cmd = ["zbarimg", "--xml", "-q", "-Sdisable"] + ["-S%s.enable" % s for s in ZBAR_SYMBOLOGIES]
    out, t = run(cmd + [root + "/" + f for f in files], repeats)
    found = collections.defaultdict(list)
    for src in re.finditer(r"<source href='([^']*)'>(.*?)</source>", out, re.S):
        for d in re.finditer(r"<data><!\[CDATA\[(.*?)\]\]></data>", src.group(2), re.S):
            found[src.group(1)[len(root) + 1:]].append(html.unescape(d.group(1)))
    return found, t


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-r", type=int, default=1)
    ap.add_argument("--parts", default="tune,check,nocode")
    ap.add_argument("--engine-args", default="")
    ap.add_argument("--engine-types", help="the engine's slots as qbc_read -t values, space separated")
    ap.add_argument("--json")
    ap.add_argument("--only", help="readers to run, comma separated", default=",".join(READERS))
    ap.add_argument("--list-misses", action="store_true", help="every symbol the engine missed, with its look")
    ap.add_argument("--families", help="only pictures holding a symbol of these families, comma separated")
    ap.add_argument("qbc_read")
    ap.add_argument("corpus")
    a = ap.parse_args()
    parts = a.parts.split(",")
    readers = a.only.split(",")
    with open(a.corpus + "/manifest.tsv", encoding="utf-8") as m:
        head = m.readline()
    scratch = None
    if head.startswith("# file"):
        scratch = tempfile.mkdtemp(prefix="compare_photo_")
        pictures, part_of = load_photos(a.corpus, scratch)
        parts = ["photo"]
        a.corpus = scratch
    elif head.startswith("# part"):
        if a.parts == "tune,check,nocode":
            parts = ["tune", "check"]
        pictures, part_of = load_made(a.corpus, parts)
    else:
        rows = [line.rstrip("\n").split("\t") for line in open(a.corpus + "/manifest.tsv", encoding="utf-8")]
        pictures = collections.OrderedDict()  # file -> [Symbol]
        part_of = {}
        for part, f, family, kind, expected, _look in rows:
            if part not in parts:
                continue
            part_of[f] = part
            pictures.setdefault(f, [])
            if family != "-":
                pictures[f].append(Symbol(family, kind, expected, (), (), "-"))
    if a.families:
        wanted = a.families.split(",")
        pictures = collections.OrderedDict((f, syms) for f, syms in pictures.items()
                                           if any(s.family in wanted for s in syms))
    try:
        run_readers(a, parts, readers, pictures, part_of)
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)


def is_read(found, s):
    return any(matches(t, s.family, s.expected, s.alternates) for t in found)


def is_wrong(t, symbols):
    """A text that is no reading of any symbol of the picture, nor one it tolerates."""
    return not any(matches(t, s.family, s.expected, s.alternates) or same_line(t) in [same_line(x) for x in s.tolerated]
                   for s in symbols)


def print_table(title, table, readers):
    print(title)
    key = title.split("per ")[-1].split(":")[0]
    print("  %-22s %5s" % (key, "n") + "".join(" %8s" % w for w in readers))
    totals = collections.Counter()
    for k, cell in table.items():
        print("  %-22s %5d" % (k, cell["n"]) + "".join(" %8d" % cell[w] for w in readers))
        for c, v in cell.items():
            totals[c] += v
    print("  %-22s %5d" % ("all", totals["n"]) + "".join(" %8d" % totals[w] for w in readers))
    print()


def run_readers(a, parts, readers, pictures, part_of):
    files = list(pictures)
    found, seconds = {}, {}
    for who in readers:
        if who == "engine":
            found[who], seconds[who] = read_engine(a.qbc_read, files, a.corpus, a.r, a.engine_args.split(),
                                                   a.engine_types.split() if a.engine_types else None)
        elif who == "zxing":
            found[who], seconds[who] = read_zxing(files, a.corpus, a.r)
        elif who == "zbar":
            found[who], seconds[who] = read_zbar(files, a.corpus, a.r)

    report = {"read": {}, "wrong": {}, "nocode": {}, "seconds": seconds, "pictures": len(files), "missed": {}}
    for part in [p for p in parts if p != "nocode"]:
        in_part = [f for f in files if part_of[f] == part]
        with_code = [f for f in in_part if pictures[f]]
        if not with_code:
            continue
        groups = ("family", "kind", "condition")
        for group in groups:
            table = collections.OrderedDict()
            for f in with_code:
                for s in pictures[f]:
                    if not s.counted:
                        continue
                    cell = table.setdefault(getattr(s, group), {"n": 0, **{w: 0 for w in readers}})
                    cell["n"] += 1
                    for who in readers:
                        if is_read(found[who].get(f, []), s):
                            cell[who] += 1
                        elif who == "engine" and group == "family":
                            report["missed"].setdefault(part, []).append(f)
            report["read"]["%s/%s" % (part, group)] = table
            if group == "family" and "engine" in readers and "zbar" in readers:
                lost = [f for f in with_code for s in pictures[f] if s.counted and is_read(found["zbar"].get(f, []), s)
                        and not is_read(found["engine"].get(f, []), s)]
                print("%s part, read by zbarimg, not by the engine: %s" % (part, " ".join(lost) or "none"))
            if group == "family" and "engine" in readers and "zxing" in readers:
                lost = [f for f in with_code for s in pictures[f] if s.counted and is_read(found["zxing"].get(f, []), s)
                        and not is_read(found["engine"].get(f, []), s)]
                print("%s part, read by ZXingReader, not by the engine: %s" % (part, " ".join(lost) or "none"))
            if group != "family" and (len(table) <= 1 or list(table) == list(report["read"]["%s/family" % part])):
                continue
            print_table("%s part, per %s: symbols read (%s)" % (part, group, " | ".join(readers)), table, readers)
        if a.list_misses and "engine" in readers:
            for f in with_code:
                for s in pictures[f]:
                    if s.counted and not is_read(found["engine"].get(f, []), s):
                        print("  missed %s %s %r: %r" % (f, s.kind, s.expected[:40], found["engine"].get(f, [])))
        wrong = {}
        for who in readers:
            wrong[who] = [(f, t) for f in with_code for t in found[who].get(f, []) if is_wrong(t, pictures[f])]
        report["wrong"][part] = {w: len(v) for w, v in wrong.items()}
        print("%s part, wrong texts: %s" % (part, ", ".join("%s %d" % (w, len(wrong[w])) for w in readers)))
        for who in readers:
            for f, t in wrong[who][:40]:
                print("  %s %s: %r" % (who, f, t))
        print()
        nocode = [f for f in in_part if not pictures[f]]
        if nocode:
            print_nocode(part, nocode, found, readers, report)
    if "nocode" in parts:
        print_nocode("nocode", [f for f in files if part_of[f] == "nocode"], found, readers, report)
    print("time per picture in ms (process start and picture decoding included):")
    for who in readers:
        print("  %-8s %7.1f" % (who, 1000.0 * seconds[who] / max(1, len(files))))
    if "engine" in seconds and "zxing" in seconds:
        print("  engine / zxing %.2f" % (seconds["engine"] / seconds["zxing"]))
    if a.json:
        with open(a.json, "w", encoding="utf-8") as out:
            json.dump(report, out, indent=1, ensure_ascii=False)


def print_nocode(part, nocode, found, readers, report):
    print("%s part, pictures without a symbol (%d) with a report: %s" % (
        part, len(nocode), ", ".join("%s %d" % (w, sum(1 for f in nocode if found[w].get(f))) for w in readers)))
    for who in readers:
        for f in nocode:
            if found.get(who, {}).get(f):
                print("  %s %s: %r" % (who, f, found[who][f]))
    report["nocode"][part] = {w: sum(1 for f in nocode if found[w].get(f)) for w in readers}
    print()


if __name__ == "__main__":
    main()
