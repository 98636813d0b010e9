#!/usr/bin/python3
"""Sorts the errors of line readers by kind, and by face, from a run of eval_lines.py.

usage: error_kinds.py EVAL_JSON [--lines LINES_TSV] [--readers NAME,...] [--faces N] [--looks] [--out FILE]

EVAL_JSON is the FILE.json that eval_lines.py --out FILE writes (each line's folded truth and
every reader's folded text); LINES_TSV the lines.tsv of the rendered test lines, which names each
line's face (the scanned lines count under their book). Each reader's text is aligned with the
truth by a least-cost edit path, and every edit on it is given one kind, the first that fits:

  space        a space dropped, added, or put for another character
  punctuation  a mark that is neither a letter, a digit nor a space, dropped, added or confused
  mark         a letter read with another accent, or without its accent (é for e, e for é)
  case         a letter read in the other case (the same letter otherwise)
  look-alike   a letter or digit read as one that looks the same (l 1 I, O 0, Latin a and
               Cyrillic а, rn and m, ...)
  letter       any other letter or digit put for another
  dropped      a letter or digit left out
  added        a letter or digit read where the truth has none

The tables give the errors of each kind over the truth's characters (in %, as the character error
rate), for every reader side by side, then the faces with most errors; --looks adds a table of the
rendered lines by set, look and script (Latin, Greek, Cyrillic, by the line's language).
"""
import argparse
import collections
import json
import sys
import unicodedata

KINDS = ["space", "punctuation", "mark", "case", "look-alike", "letter", "dropped", "added"]

# Characters that a reader confuses by their look: each group's members look alike in common faces.
LOOK_ALIKE_GROUPS = ["l1I|iíìj!", "O0oQDΟοОо", "5Ss", "2Zz", "8B", "6b", "9gq", "uvυ", "nh", "ce", "ft", "rt",
                     "aаα", "eе", "pрρ", "cс", "yуγ", "xхχ", "AАΑ", "BВΒ", "EЕΕ", "HНΗ", "KКΚ", "MМΜ",
                     "PРΡ", "TТΤ", "XХΧ", "CС", "ΝN", "ΙI", "ΖZ", "ΥY", "ɑa", "wω", "ηn", "ικ"]
LOOK_ALIKE = {(x, y) for g in LOOK_ALIKE_GROUPS for x in g for y in g if x != y}
# Pairs of one character and two that look alike (rn for m, cl for d, ...): one edit on each side.
LOOK_ALIKE_SPANS = {("m", "rn"), ("d", "cl"), ("w", "vv"), ("ü", "ii"), ("h", "li"), ("m", "nn")}


def base(c):
    """The letter without its marks (é -> e); a letter without marks is itself."""
    return "".join(x for x in unicodedata.normalize("NFD", c) if not unicodedata.combining(x)) or c


def is_punct(c):
    return not (c.isalnum() or c.isspace())


def align(read, truth):
    """The edits of a least-cost path from read to truth, in order: (truth position, read
    position, truth char or '', read char or '')."""
    n, m = len(read), len(truth)
    cost = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        cost[i][0] = i
    for j in range(m + 1):
        cost[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            cost[i][j] = min(cost[i - 1][j] + 1, cost[i][j - 1] + 1,
                             cost[i - 1][j - 1] + (read[i - 1] != truth[j - 1]))
    edits = []
    i, j = n, m
    while i or j:
        if i and j and cost[i][j] == cost[i - 1][j - 1] + (read[i - 1] != truth[j - 1]):
            if read[i - 1] != truth[j - 1]:
                edits.append((j - 1, i - 1, truth[j - 1], read[i - 1]))
            i, j = i - 1, j - 1
        elif i and cost[i][j] == cost[i - 1][j] + 1:
            edits.append((j, i - 1, "", read[i - 1]))
            i -= 1
        else:
            edits.append((j - 1, i, truth[j - 1], ""))
            j -= 1
    edits.reverse()
    return edits


def kind_of(truth_char, read_char):
    chars = truth_char + read_char
    if " " in chars:
        return "space"
    if any(is_punct(c) for c in chars):
        return "punctuation"
    if truth_char and read_char:
        if base(truth_char) == base(read_char):
            return "mark"
        if truth_char.lower() == read_char.lower() or base(truth_char).lower() == base(read_char).lower():
            return "case"
        if (truth_char, read_char) in LOOK_ALIKE or (base(truth_char), base(read_char)) in LOOK_ALIKE:
            return "look-alike"
        return "letter"
    return "dropped" if truth_char else "added"


def kinds(read, truth):
    """Counter of the kinds of the edits from read to truth; a look-alike pair of one character
    and two side by side (rn read for m) counts as two look-alike edits."""
    out = collections.Counter()
    edits = align(read, truth)
    k = 0
    while k < len(edits):
        j, i, t, r = edits[k]
        if k + 1 < len(edits):
            j2, i2, t2, r2 = edits[k + 1]
            adjacent = (j2, i2) == (j + len(t), i + len(r))
            pair = (t + t2, r + r2)
            if adjacent and "" in (t, r, t2, r2) and (pair in LOOK_ALIKE_SPANS or pair[::-1] in LOOK_ALIKE_SPANS):
                out["look-alike"] += 2
                k += 2
                continue
        out[kind_of(t, r)] += 1
        k += 1
    return out


SCRIPTS = {"ell": "greek", "rus": "cyrillic"}


def looks_of(lines_tsv):
    """name -> (set, look, script) of the rendered lines in LINES_TSV."""
    looks = {}
    if lines_tsv:
        with open(lines_tsv, encoding="utf-8") as f:
            for row in f.read().split("\n")[1:]:
                if row:
                    name, language, look = row.split("\t")[:3]
                    group, _, kind = look.partition("-") if "-" in look else ("rendered", "", look)
                    looks[name] = (group, kind, SCRIPTS.get(language, "latin"))
    return looks


def faces_of(lines_tsv):
    faces = {}
    if lines_tsv:
        with open(lines_tsv, encoding="utf-8") as f:
            for row in f.read().split("\n")[1:]:
                if row:
                    name, _, look, face = row.split("\t")[:4]
                    faces[name] = (look.split("-")[0] if "-" in look else "rendered", face)
    return faces


def main():
    p = argparse.ArgumentParser()
    p.add_argument("eval_json")
    p.add_argument("--lines")
    p.add_argument("--readers")
    p.add_argument("--faces", type=int, default=12, help="faces shown in the table of faces")
    p.add_argument("--looks", action="store_true", help="a table of the rendered lines by look and script")
    p.add_argument("--out")
    a = p.parse_args()
    try:
        with open(a.eval_json, encoding="utf-8") as f:
            rows = json.load(f)
    except (OSError, ValueError) as e:
        sys.exit("%s: %s" % (a.eval_json, e))
    if not isinstance(rows, list) or not all(isinstance(r, dict) and "name" in r and "truth" in r for r in rows):
        sys.exit("%s: not the lines of eval_lines.py --out" % a.eval_json)
    readers = []
    for row in rows:
        readers += [k for k in row if k not in ("name", "truth") and k not in readers]
    if a.readers:
        unknown = [r for r in a.readers.split(",") if r not in readers]
        if unknown:
            sys.exit("no reader %s in %s (it has %s)" % (", ".join(unknown), a.eval_json, ", ".join(readers)))
        readers = a.readers.split(",")
    try:
        faces, looks = faces_of(a.lines), looks_of(a.lines)
    except (OSError, ValueError) as e:
        sys.exit("%s: %s" % (a.lines, e))
    by_look = collections.defaultdict(lambda: collections.defaultdict(collections.Counter))
    chars_look = collections.Counter()
    by_set = collections.defaultdict(lambda: collections.defaultdict(collections.Counter))
    by_face = collections.defaultdict(lambda: collections.defaultdict(collections.Counter))
    chars_set, chars_face = collections.Counter(), collections.Counter()
    for row in rows:
        name, truth = row["name"], row["truth"]
        group, face = faces.get(name, ("real", name.split("/")[0]) if "/" in name else ("rendered", "?"))
        chars_set[group] += len(truth)
        chars_face[group, face] += len(truth)
        for reader in readers:
            counted = kinds(row.get(reader) or "", truth)
            by_set[group][reader].update(counted)
            by_face[group, face][reader].update(counted)
            if name in looks:
                by_look[looks[name]][reader].update(counted)
        if name in looks:
            chars_look[looks[name]] += len(truth)

    def cells(counter, chars):
        return ["%.2f" % (100.0 * counter[k] / max(chars, 1)) for k in KINDS] + [
            "%.2f" % (100.0 * sum(counter.values()) / max(chars, 1))]

    out = ["| set | reader | chars | " + " | ".join(KINDS) + " | all |", "|" + "---|" * (len(KINDS) + 4)]
    for group in sorted(by_set):
        for reader in readers:
            out.append("| %s | %s | %d | %s |" % (group, reader, chars_set[group],
                                                  " | ".join(cells(by_set[group][reader], chars_set[group]))))
    out.append("")
    out.append("Errors of each kind over the truth's characters, in %.")
    out.append("")
    first = readers[0]
    worst = sorted(by_face, key=lambda key: -sum(by_face[key][first].values()) / max(chars_face[key], 1))
    out.append("| set | face | reader | chars | " + " | ".join(KINDS) + " | all |")
    out.append("|" + "---|" * (len(KINDS) + 5))
    for key in worst[:a.faces]:
        for reader in readers:
            out.append("| %s | %s | %s | %d | %s |" % (key[0], key[1], reader, chars_face[key],
                                                       " | ".join(cells(by_face[key][reader], chars_face[key]))))
    out.append("")
    out.append("The %d faces where %s errs most, in %% of their characters." % (min(a.faces, len(worst)), first))
    if a.looks:
        out += ["", "| set | look | script | reader | chars | " + " | ".join(KINDS) + " | all |",
                "|" + "---|" * (len(KINDS) + 6)]
        for key in sorted(by_look):
            for reader in readers:
                out.append("| %s | %s | %s | %s | %d | %s |" % (key + (reader, chars_look[key]) + (
                    " | ".join(cells(by_look[key][reader], chars_look[key])),)))
        out += ["", "The rendered lines by set, look and script, in % of their characters."]
    text = "\n".join(out) + "\n"
    print(text)
    if a.out:
        with open(a.out, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
