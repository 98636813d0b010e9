#!/usr/bin/python3
"""What each rule of the re-reading is worth: the errors qune-ocr makes with the rule switched off
alone (QUNE_REREADING_RULES_OFF=NAME) against those it makes with every rule on, on material the
rules were not made from.

usage: rule_worth.py run --qune QUNE_OCR --pages ROOT --out DIR [--procs N] [--real-data DIR]
                         [--lines DIR] [--tuning-lines DIR] [--rules NAME,...]
       rule_worth.py table DIR
       rule_worth.py together --qune QUNE_OCR --pages ROOT --out DIR --off NAME,... [...as run]

run reads every item once with every rule on and the trace on (QUNE_REREADING_RULES_TRACE: each
rule that changed something says so), then, for each rule, reads again with the rule off only
the items it changed (a rule that changed nothing on an item leaves it as it was). Results are kept per rule in DIR, so an
interrupted run goes on where it stopped. together reads, with all the rules named switched off
at once, the items any of them changed, and prints what that costs per group (rules that each
help nothing may help together). table prints the rules in the table's order with the
errors each saves (errors with the rule off less errors with it on) per group of material, and
the rules worth nothing measurable on the judging material.

The material (groups):
  judging    the pages of the sweep's sets (sweep.py draw ROOT) in the judging half: a fixed,
             seeded split of each set's pages by a hash of their names (the sets have no split of
             their own; the rules were tuned on pages of every set)
  tuning     the other half, reported apart: what a rule does only there is tuning, not reading
  real-page  the shared real scanned page (ocr-pages-real)
  real-lines the shared real scanned lines (ocr-lines-real, every line without Greek), read as
             lines (--layout line)
  receipts   the shared scanned receipts (receipts-scanned), read as pages; their texts are in
             capitals, so both sides are compared in capitals
  test-lines the held-back judging lines (make_lines.py test sets, --lines), read as lines
  tuning-lines the lines the rules were tuned on (make_lines.py tune sets, --tuning-lines),
             reported apart as the tuning half is

Errors are the edit distance between the normalised truth and reading (as sweep.py scores a page;
lines as eval_lines.py scores them).
"""
import argparse
import concurrent.futures
import csv
import hashlib
import json
import os
import re
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ocr_compare  # noqa: E402
import sweep  # noqa: E402

# The seed of the judging split: changing it makes another split (and another table).
SPLIT_SEED = "rereading-rules-2024"
JUDGING = ("judging", "real-page", "real-lines", "receipts", "test-lines")
GROUPS = JUDGING + ("tuning", "tuning-lines")
TRACE_RE = re.compile(r"^rereading rule ([A-Za-z0-9_]+): (\d+)$", re.MULTILINE)
# The long s and the double hyphen read as the round s and the hyphen, as eval_lines.py folds lines.
LINE_FOLD = str.maketrans({"\u017f": "s", "\u2e17": "-"})


def judging_half(set_name, page):
    digest = hashlib.sha256(("%s/%s/%s" % (SPLIT_SEED, set_name, page)).encode("utf-8")).digest()
    return digest[0] % 2 == 0


def norm_line(text):
    text = unicodedata.normalize("NFC", text).translate(LINE_FOLD)
    return re.sub(r"\s+", " ", text).strip()


def items(args):
    """Each item as a dict: key, group, command (without the program), truth text, scoring kind."""
    out = []
    for name in sweep.ALL_SETS:
        if name.startswith("real-"):
            continue
        for stem, picture, truth, language, keys, options in sweep.items_of(name, args.pages, args.real_data):
            with open(truth, encoding="utf-8") as f:
                text = f.read()
            out.append({"key": "%s/%s" % (name, stem), "group": "judging" if judging_half(name, stem) else "tuning",
                        "command": list(options) + ["--lang", language, picture], "truth": text,
                        "score": "fold-rules" if any("kind:" in k for k in keys) else "page"})
    for stem, picture, truth, language, keys, options in sweep.items_of("real-page", args.pages, args.real_data):
        with open(truth, encoding="utf-8") as f:
            out.append({"key": "real-page/" + stem, "group": "real-page", "truth": f.read(), "score": "typed",
                        "command": list(options) + ["--lang", language, picture]})
    for picture, truth, language, _, _ in ocr_compare.read_real_lines(os.path.join(args.real_data, "ocr-lines-real"), 1):
        with open(truth, encoding="utf-8") as f:
            text = f.read()
        book = os.path.basename(os.path.dirname(os.path.dirname(picture)))
        out.append({"key": "real-lines/%s/%s" % (book, os.path.basename(picture)), "group": "real-lines",
                    "truth": text, "score": "line", "command": ["--layout", "line", "--lang", language, picture]})
    receipts = os.path.join(args.real_data, "receipts-scanned")
    for name in sorted(os.listdir(receipts)):
        if not name.endswith(".csv"):
            continue
        stem = name[:-len(".csv")]
        with open(os.path.join(receipts, name), encoding="utf-8", errors="replace") as f:
            # x1,y1,...,y4,TEXT: the text is everything after the eighth field.
            lines = [",".join(row[8:]) for row in csv.reader(f) if len(row) > 8]
        out.append({"key": "receipts/" + stem, "group": "receipts", "truth": "\n".join(lines), "score": "capitals",
                    "command": ["--lang", "eng", os.path.join(receipts, stem + ".jpg")]})
    for folder, group in ((args.lines, "test-lines"), (args.tuning_lines, "tuning-lines")):
        if not folder:
            continue
        with open(os.path.join(folder, "lines.tsv"), encoding="utf-8") as f:
            rows = [r.rstrip("\n").split("\t") for r in f][1:]
        for row in rows:
            name, language = row[0], row[1]
            with open(os.path.join(folder, name + ".gt.txt"), encoding="utf-8") as f:
                text = f.read()
            out.append({"key": group + "/" + name, "group": group, "truth": text, "score": "line",
                        "command": ["--engine", "classic", "--layout", "line", "--lang", language,
                                    os.path.join(folder, name + ".png")]})
    return out


def errors_of(item, read):
    truth = item["truth"]
    if item["score"] == "line":
        return ocr_compare.edit_distance(norm_line(read), norm_line(truth))
    truth, read = ocr_compare.normalise(truth), ocr_compare.normalise(read)
    if item["score"] == "typed":
        read = ocr_compare.as_typed(read, truth)
    elif item["score"] == "fold-rules":
        read = ocr_compare.normalise(ocr_compare.fold_rules(read))
    elif item["score"] == "capitals":
        truth, read = truth.upper(), read.upper()
    return sweep.levenshtein(truth, read)


def read_item(qune, resources, item, off=None, trace=False):
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    env.pop("QUNE_REREADING_RULES_OFF", None)
    env.pop("QUNE_REREADING_RULES_TRACE", None)
    if off:
        env["QUNE_REREADING_RULES_OFF"] = off
    if trace:
        env["QUNE_REREADING_RULES_TRACE"] = "1"
    command = [qune] + (["--resources", resources] if resources else []) + item["command"]
    result, _ = ocr_compare.run(command, env=env, timeout=900)
    text = result.stdout.decode("utf-8", "replace") if result.returncode == 0 else ""
    fired = {}
    for name, n in TRACE_RE.findall(result.stderr.decode("utf-8", "replace")):
        fired[name] = fired.get(name, 0) + int(n)
    return text, fired, result.returncode


def rule_names(qune, resources, sample):
    """The table's rule names in order, asked of the program itself: a name it lacks fails the run."""
    _, _, status = read_item(qune, resources, sample, off="no_such_rule")
    if status == 0:
        sys.exit("qune-ocr runs with an unknown rule switched off: is its re-reading on?")
    names = []
    with open(os.path.join(HERE, "..", "..", "kit", "rnn", "rereading", "rule_table.cpp"), encoding="utf-8") as f:
        for name in re.findall(r'^\s*\{ "([a-z_A-Z0-9]+)", [WLP], S::', f.read(), re.MULTILINE):
            if name not in names:
                names.append(name)
    return names


def save(path, data):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)
    os.replace(tmp, path)


def run(args):
    qune = os.path.abspath(args.qune)
    resources = sweep.resources_of(qune, args.resources)
    os.makedirs(os.path.join(args.out, "off"), exist_ok=True)
    material = items(args)
    by_key = {i["key"]: i for i in material}
    base_path = os.path.join(args.out, "base.json")
    base = json.load(open(base_path, encoding="utf-8")) if os.path.exists(base_path) else {}
    todo = [i for i in material if i["key"] not in base]
    if todo:
        print("reading %d items with every rule on" % len(todo), file=sys.stderr, flush=True)
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.procs) as pool:
            futures = {pool.submit(read_item, qune, resources, i, None, True): i for i in todo}
            for k, f in enumerate(concurrent.futures.as_completed(futures), 1):
                i = futures[f]
                text, fired, status = f.result()
                base[i["key"]] = {"errors": errors_of(i, text), "fired": fired, "status": status,
                                  "text": hashlib.sha256(text.encode("utf-8")).hexdigest()}
                if k % 200 == 0:
                    save(base_path, base)
                    print("%d of %d" % (k, len(todo)), file=sys.stderr, flush=True)
        save(base_path, base)
    names = rule_names(qune, resources, material[0])
    save(os.path.join(args.out, "order.json"), names)
    if args.rules:
        names = [n for n in names if n in args.rules.split(",")]
    for name in names:
        path = os.path.join(args.out, "off", name + ".json")
        if os.path.exists(path):
            continue
        keys = [k for k, b in base.items() if name in b["fired"] and k in by_key]
        print("%s: %d items" % (name, len(keys)), file=sys.stderr, flush=True)
        result = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.procs) as pool:
            futures = {pool.submit(read_item, qune, resources, by_key[k], name): k for k in keys}
            for f in concurrent.futures.as_completed(futures):
                k = futures[f]
                text, _, status = f.result()
                result[k] = {"errors": errors_of(by_key[k], text), "status": status,
                             "same": hashlib.sha256(text.encode("utf-8")).hexdigest() == base[k]["text"]}
        save(path, result)


def group_of(key):
    group = key.split("/")[0]
    if group in sweep.ALL_SETS and not group.startswith("real-"):
        return "judging" if judging_half(group, key.split("/", 1)[1]) else "tuning"
    return group


def prepared(args):
    """The program, its resources, the material by key and the readings with every rule on."""
    qune = os.path.abspath(args.qune)
    resources = sweep.resources_of(qune, args.resources)
    material = items(args)
    base = json.load(open(os.path.join(args.out, "base.json"), encoding="utf-8"))
    return qune, resources, {i["key"]: i for i in material}, base


def together(args):
    qune, resources, by_key, base = prepared(args)
    off = [n for n in args.off.split(",") if n]
    keys = sorted(k for k, b in base.items() if k in by_key and any(n in b["fired"] for n in off))
    saved = {g: [0, 0] for g in GROUPS}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.procs) as pool:
        futures = {pool.submit(read_item, qune, resources, by_key[k], ",".join(off)): k for k in keys}
        for f in concurrent.futures.as_completed(futures):
            k = futures[f]
            text, _, _ = f.result()
            if hashlib.sha256(text.encode("utf-8")).hexdigest() == base[k]["text"]:
                continue
            g = saved[group_of(k)]
            g[0] += errors_of(by_key[k], text) - base[k]["errors"]
            g[1] += 1
    print("%d rules off together, %d items read again" % (len(off), len(keys)))
    for g in GROUPS:
        print("  %-12s %+d errors with them off (%d items changed)" % (g, saved[g][0], saved[g][1]))
    print("  judging total %+d" % sum(saved[g][0] for g in JUDGING))


def worth(folder):
    """Per rule in the table's order: {group: (errors saved, items changed)}."""
    base = json.load(open(os.path.join(folder, "base.json"), encoding="utf-8"))
    rows = []
    for name in json.load(open(os.path.join(folder, "order.json"), encoding="utf-8")) \
            if os.path.exists(os.path.join(folder, "order.json")) else sorted(
                f[:-len(".json")] for f in os.listdir(os.path.join(folder, "off"))):
        path = os.path.join(folder, "off", name + ".json")
        if not os.path.exists(path):
            continue
        off = json.load(open(path, encoding="utf-8"))
        groups = {g: [0, 0] for g in GROUPS}
        for key, r in off.items():
            group = group_of(key)
            if r["same"]:
                continue
            groups[group][0] += r["errors"] - base[key]["errors"]
            groups[group][1] += 1
        rows.append((name, groups, len(off)))
    return rows


def table(args):
    rows = worth(args.out)
    print("| rule | " + " | ".join(GROUPS) + " | judging total |")
    print("|---|" + "---|" * (len(GROUPS) + 1))
    useless = []
    for name, groups, _ in rows:
        total = sum(groups[g][0] for g in JUDGING)
        cells = ["%+d (%d)" % tuple(groups[g]) if groups[g][1] else "." for g in GROUPS]
        print("| %s | %s | %+d |" % (name, " | ".join(cells), total))
        if total <= 0:
            useless.append((name, total))
    print()
    print("Each cell: errors saved by the rule (errors with it off less errors with it on; + helps), and in")
    print("brackets the items whose reading it changed; '.' where it changed none.")
    print()
    print("Worth nothing measurable on the judging material (%d): %s" % (
        len(useless), ", ".join("%s (%+d)" % u for u in useless)))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = p.add_subparsers(dest="command", required=True)
    r = sub.add_parser("run")
    r.add_argument("--qune", required=True)
    r.add_argument("--pages", required=True)
    r.add_argument("--out", required=True)
    r.add_argument("--procs", type=int, default=4)
    r.add_argument("--resources")
    r.add_argument("--real-data", default=sweep.real_data_folder())
    r.add_argument("--lines")
    r.add_argument("--tuning-lines")
    r.add_argument("--rules")
    g = sub.add_parser("together")
    for a in ("--qune", "--pages", "--out", "--off"):
        g.add_argument(a, required=True)
    g.add_argument("--procs", type=int, default=4)
    g.add_argument("--resources")
    g.add_argument("--real-data", default=sweep.real_data_folder())
    g.add_argument("--lines")
    g.add_argument("--tuning-lines")
    t = sub.add_parser("table")
    t.add_argument("out")
    args = p.parse_args()
    {"run": run, "together": together, "table": table}[args.command](args)


if __name__ == "__main__":
    main()
