#!/usr/bin/python3
"""Character error rates of the line readers on the same lines, in the same run.

usage: eval_lines.py --model DIR/NAME.rnn --qune-nn PATH --rnnfeatures PATH
                     [--qune-ocr PATH] [--resources DIR (its rnn/ folder holds the model, for --engine rnn)] [--tesseract PATH]
                     [--rendered DIR] [--real DIR] [--real-every N] [--procs N] [--out FILE]
                     [--readers NAME,...]

Readers:
  ours-nn      the kit's forward pass (qune-nn, fast activations) on rnnfeatures' input, decoded
               along the best path here (blank and the reject placeholder dropped)
  ours-exact   the same with the exact activations (--exact)
  ours-script  ours-nn with the labels outside the line's script set to 0 before the best path
               (as the engine's character set of the line's language does)
  ours-ocr     qune-ocr --engine rnn --layout line (when the qune-ocr given knows it): its default
               decoder (the lexicon beam where the resources hold the language's lexicon; the
               best path in builds before that default)
  ours-best    the same with --decoder best: the best path
  ours-beam    the same with --decoder beam: the lexicon beam with the line language's lexicon
               (and its character set)
  classic      qune-ocr --engine classic --rereading off --layout line (when it knows it): the
               classic engine alone
  classic-reread  qune-ocr --engine classic --layout line: its default road, the classic reading
               re-read by the line model of qune-ocr's own resources (--resources is for the rnn engine)
  tesseract    tesseract --psm 7 --oem 1 -l LANG, LANG the line's language

--rendered is a folder of make_lines.py test lines (lines.tsv names the language and look; the
oldbook, fraktur, cam720 and numbers lines are sets of their own, apart from the rendered totals);
--real the GT-pairs folders of scanned lines (data/BOOK/GT-pairs/*.png with .gt.txt), of which
every N-th line is read. Real lines are counted twice: all lines, and those without Greek
letters (their polytonic Greek is outside the models' alphabet).

CER = edit distance / truth length over a group, after NFC, the long s read as s and the double
hyphen as the hyphen (truths and readers alike), and runs of spaces made one.
WER = edit distance over the words (split at spaces) / truth words over a group.
--readers keeps only the readers named (all that are available by default); --reuse
JSON[=TAG][@READER,...] adds the readers of an earlier run's FILE.json on the same lines (those
named, or all), named TAG/reader with a TAG.
"""
import argparse
import collections
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import unicodedata
from multiprocessing import Pool

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "ocrpages"))
from ocr_compare import edit_distance  # noqa: E402

TESS_LANG = {"eng": "eng", "fra": "fra", "deu": "deu", "spa": "spa", "ita": "ita", "por": "por",
             "nld": "nld", "swe": "swe", "ell": "ell", "rus": "rus"}
# The books of the scanned lines and the language of their running text (Lobeck writes Latin,
# for which no Tesseract data is installed: English data reads its letters).
BOOKS = {"sophoclesplaysa05campgoog": "eng", "cu31924087948174": "eng", "sophokle1v3soph": "deu",
         "Wecklein1894": "deu", "bsb10234118": "eng"}


# The models' alphabet has neither the long s nor the double hyphen of Fraktur (they are read as
# the round s and the hyphen): truths and every reader's text are folded alike, so that no reader
# gains or loses by the transcription's convention.
FOLD = str.maketrans({"\u017f": "s", "\u2e17": "-"})


def norm(text):
    text = unicodedata.normalize("NFC", text).translate(FOLD)
    return re.sub(r"\s+", " ", text).strip()


def word_errors(text, truth):
    return edit_distance(text.split(" ") if text else [], truth.split(" ") if truth else [])


def model_alphabet(rnn_path):
    """The label alphabet from the model document (the XML form)."""
    text = open(rnn_path, encoding="utf-8").read()
    m = re.search(r"<defaultWalphabet>(.*?)</defaultWalphabet>", text, re.S)
    if not m:
        sys.exit("no alphabet in %s" % rnn_path)
    raw = m.group(1)
    # The writer stores the wide string as its characters (XML escaped).
    import html
    return html.unescape(raw)


def script_mask(alphabet, language):
    """Labels a line of the language may use: its script's letters, the digits, punctuation and
    symbols, the space, the blank (what the engine's character set leaves of the alphabet)."""
    import alphabet as alpha
    common = set(alpha.LATIN[52:]) | set(alpha.EXTRA) | {" ", "\u201e", "\u2018", "\u201c", "\u00a1", "\u00bf"}
    letters = {"ell": set(alpha.GREEK), "rus": set(alpha.CYRILLIC)}.get(
        language, set(alpha.LATIN[:52]) | set(alpha.NATIONAL))
    allowed = common | letters
    return numpy.array([c in allowed for c in alphabet] + [True])


def best_path(prob, alphabet, mask=None):
    if mask is not None:
        prob = numpy.where(mask[None, :], prob, 0)
    blank = prob.shape[1] - 1
    out, prev = [], -1
    for k in prob.argmax(1):
        k = int(k)
        if k != prev and k != blank and k != 0:
            out.append(alphabet[k])
        prev = k
    return "".join(out)


class Job:
    pass


def read_line(job):
    """Every reader on one line: {reader: text or None}."""
    name, png, language, args = job
    out = {}
    npy = args["features"].get(name)
    model_dir = os.path.dirname(args["model"])
    stem = os.path.basename(args["model"])[:-len(".rnn")]
    forward = any(r in args["readers"] for r in ("ours-nn", "ours-exact", "ours-script"))
    if npy is not None and forward:
        x = numpy.load(npy)
        with tempfile.TemporaryDirectory() as tmp:
            blob = os.path.join(tmp, "in.npy")
            numpy.save(blob, numpy.ascontiguousarray(x.T[None, None].astype(numpy.float32)))
            for reader, extra in (("ours-nn", []), ("ours-exact", ["--exact"])):
                result = os.path.join(tmp, "out.npy")
                r = subprocess.run([args["qune_nn"], "forward", os.path.join(model_dir, stem + "_net.prototxt"),
                                    os.path.join(model_dir, stem + ".caffemodel"), "--input", "data=" + blob,
                                    "--output", "prob=" + result] + extra, capture_output=True, timeout=120)
                if r.returncode == 0:
                    prob = numpy.load(result).reshape(-1, len(args["alphabet"]) + 1)
                    out[reader] = best_path(prob, args["alphabet"])
                    if reader == "ours-nn":
                        out["ours-script"] = best_path(prob, args["alphabet"], script_mask(args["alphabet"], language))
    else:
        out["ours-nn"] = out["ours-exact"] = out["ours-script"] = ""
    for reader, engine, extra in QUNE_OCR_READERS:
        if not args["qune_ocr"] or reader not in args["readers"]:
            continue
        cmd = [args["qune_ocr"], "--engine", engine, "--layout", "line", "--lang", language] + extra
        if args["resources"] and engine == "rnn":
            cmd += ["--resources", args["resources"]]
        r = subprocess.run(cmd + [png], capture_output=True, timeout=300)
        out[reader] = r.stdout.decode("utf-8", "replace") if r.returncode == 0 else ""
    if "tesseract" in args["readers"]:
        # One thread, as every other reader here: Tesseract's OpenMP threads only fight on a busy machine.
        r = subprocess.run([args["tesseract"], png, "stdout", "--psm", "7", "--oem", "1", "-l", TESS_LANG[language]],
                           capture_output=True, timeout=300, env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        out["tesseract"] = r.stdout.decode("utf-8", "replace") if r.returncode == 0 else ""
    return name, out


# The classic engine alone, re-reading off (qune-ocr re-reads the classic reading with the line
# model by default where the resources hold one); classic-reread is that default road.
QUNE_OCR_READERS = (("ours-ocr", "rnn", []), ("ours-best", "rnn", ["--decoder", "best"]),
                    ("ours-beam", "rnn", ["--decoder", "beam"]),
                    ("classic", "classic", ["--rereading", "off"]), ("classic-reread", "classic", []))


def probe_qune_ocr(path, png, resources):
    """The readers of qune-ocr that this build knows (an unknown option is a usage error, 2)."""
    found = []
    for reader, engine, extra in QUNE_OCR_READERS:
        cmd = [path, "--engine", engine, "--layout", "line", "--lang", "eng"] + extra
        if resources and engine == "rnn":
            cmd += ["--resources", resources]
        r = subprocess.run(cmd + [png], capture_output=True, timeout=300)
        if r.returncode != 2:
            found.append(reader)
        else:
            print("qune-ocr: %s not available: %s" % (reader, r.stderr.decode(errors="replace").strip()),
                  file=sys.stderr)
    return found


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--model", required=True)
    p.add_argument("--qune-nn", required=True)
    p.add_argument("--rnnfeatures", required=True)
    p.add_argument("--qune-ocr")
    p.add_argument("--resources")
    p.add_argument("--tesseract", default="/usr/bin/tesseract")
    p.add_argument("--rendered")
    p.add_argument("--real")
    p.add_argument("--real-every", type=int, default=5)
    p.add_argument("--procs", type=int, default=2)
    p.add_argument("--out")
    p.add_argument("--readers")
    p.add_argument("--reuse", action="append", default=[],
                   help="JSON[=TAG][@READER,...]: the texts of an earlier run's readers (its --out FILE.json, "
                        "those named or all) on the same lines, named TAG/reader with a TAG; a reader of this "
                        "run is never replaced")
    a = p.parse_args()
    wanted = set(a.readers.split(",")) if a.readers else None

    lines = []  # (name, png, truth, language, groups)
    if a.rendered:
        with open(os.path.join(a.rendered, "lines.tsv"), encoding="utf-8") as f:
            rows = [r.rstrip("\n").split("\t") for r in f][1:]
        for name, language, look, face, points, dpi in rows:
            png = os.path.join(a.rendered, name + ".png")
            truth = open(os.path.join(a.rendered, name + ".gt.txt"), encoding="utf-8").read()
            # Lines in the held-back old-book and Fraktur faces, the camera's lines at 720p, the
            # number lines and the receipt lines are sets of their own, apart from the totals.
            kind = "rendered"
            for prefix in ("oldbook", "fraktur", "cam720", "numbers", "receipts"):
                if look.startswith(prefix + "-"):
                    kind, look = prefix, look[len(prefix) + 1:]
            lines.append((name, png, truth, language,
                          ["%s %s %s" % (kind, language, look), "%s %s" % (kind, look), "%s all" % kind]))
    if a.real:
        for book in sorted(BOOKS):
            pngs = sorted(glob.glob(os.path.join(a.real, book, "GT-pairs", "*.png")))[::a.real_every]
            for png in pngs:
                truth = open(png[:-len(".png")] + ".gt.txt", encoding="utf-8").read()
                greek = any("\u0370" <= c <= "\u03ff" or "\u1f00" <= c <= "\u1fff" for c in truth)
                groups = ["real %s all" % book, "real all"]
                if not greek:
                    groups += ["real %s latin-only" % book, "real latin-only"]
                lines.append((book + "/" + os.path.basename(png)[:-4], png, truth, BOOKS[book], groups))
    if not lines:
        sys.exit("no lines: give --rendered and/or --real")

    # The lines' features live only as long as the readers need them (230 MB for the full sets).
    with tempfile.TemporaryDirectory(prefix="rnneval-") as work:
        features = {}
        chunk = 200
        for start in range(0, len(lines), chunk):
            args = [a.rnnfeatures]
            for k, (name, png, _, _, _) in enumerate(lines[start:start + chunk], start):
                npy = os.path.join(work, "%06d.npy" % k)
                args += [png, npy]
            subprocess.run(args, capture_output=True)
            for k, (name, _, _, _, _) in enumerate(lines[start:start + chunk], start):
                npy = os.path.join(work, "%06d.npy" % k)
                if os.path.exists(npy):
                    features[name] = npy

        readers = ["ours-nn", "ours-exact", "ours-script"]
        if a.qune_ocr:
            readers += probe_qune_ocr(a.qune_ocr, lines[0][1], a.resources)
        if os.path.exists(a.tesseract):
            readers.append("tesseract")
        if wanted is not None:
            readers = [r for r in readers if r in wanted]
        shared = dict(features=features, model=a.model, qune_nn=a.qune_nn, qune_ocr=a.qune_ocr, resources=a.resources,
                      tesseract=a.tesseract, alphabet=model_alphabet(a.model), readers=readers)
        jobs = [(name, png, language, shared) for name, png, _, language, _ in lines]
        results = {}
        with Pool(a.procs) as pool:
            for k, (name, out) in enumerate(pool.imap(read_line, jobs, chunksize=4), 1):
                results[name] = out
                if k % 250 == 0:
                    print("%d of %d lines read" % (k, len(jobs)), file=sys.stderr, flush=True)
    # Readers of earlier runs on the same lines (a reader that does not depend on the model need
    # not read them again to stand beside a new one).
    for spec in a.reuse:
        spec, _, only = spec.partition("@")
        path, _, tag = spec.partition("=")
        with open(path, encoding="utf-8") as f:
            earlier = {row["name"]: row for row in json.load(f)}
        names = []
        for row in earlier.values():
            names += [k for k in row if k not in ("name", "truth") and k not in names]
        if only:
            names = [r for r in names if r in only.split(",")]
        for reader in names:
            label = tag + "/" + reader if tag else reader
            if label in readers:
                continue
            readers.append(label)
            for name in results:
                results[name][label] = earlier.get(name, {}).get(reader)
            missing = sum(1 for name in results if earlier.get(name, {}).get(reader) is None)
            if missing:
                print("%s: %s has no text for %d lines (counted as read empty)" % (path, reader, missing), file=sys.stderr)

    errors = collections.defaultdict(lambda: collections.Counter())
    word_errs = collections.defaultdict(lambda: collections.Counter())
    word_totals = collections.Counter()
    totals = collections.Counter()
    counts = collections.Counter()
    same_fast_exact = 0
    detail = []
    for name, _, truth, _, groups in lines:
        t = norm(truth)
        got = results[name]
        if got.get("ours-nn") == got.get("ours-exact"):
            same_fast_exact += 1
        for g in groups:
            totals[g] += len(t)
            word_totals[g] += len(t.split(" ")) if t else 0
            counts[g] += 1
        row = {"name": name, "truth": t}
        for reader in readers:
            text = norm(got.get(reader) or "")
            d = edit_distance(text, t)
            w = word_errors(text, t)
            row[reader] = text
            for g in groups:
                errors[g][reader] += d
                word_errs[g][reader] += w
        detail.append(row)

    kinds = ["rendered", "oldbook", "fraktur", "cam720", "numbers", "receipts", "real"]
    order = sorted(totals, key=lambda g: (kinds.index(g.split(" ")[0]), g.endswith("all"), g))
    header = "| group | lines | " + " | ".join(readers) + " |"
    table = [header, "|" + "---|" * (len(readers) + 2)]
    for g in order:
        cells = ["%.2f" % (100.0 * errors[g][r] / max(totals[g], 1)) for r in readers]
        table.append("| %s | %d | %s |" % (g, counts[g], " | ".join(cells)))
    report = "\n".join(table)
    report += "\n\nCER in %%; fast and exact forward passes read the same text on %d of %d lines.\n" % (
        same_fast_exact, len(lines))
    table = ["| group | words | " + " | ".join(readers) + " |", "|" + "---|" * (len(readers) + 2)]
    for g in order:
        cells = ["%.2f" % (100.0 * word_errs[g][r] / max(word_totals[g], 1)) for r in readers]
        table.append("| %s | %d | %s |" % (g, word_totals[g], " | ".join(cells)))
    report += "\n" + "\n".join(table) + "\n\nWER in %.\n"
    print(report)
    if a.out:
        with open(a.out, "w", encoding="utf-8") as f:
            f.write(report)
        with open(a.out + ".json", "w", encoding="utf-8") as f:
            json.dump(detail, f, ensure_ascii=False, indent=0)


if __name__ == "__main__":
    main()
