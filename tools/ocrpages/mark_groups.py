#!/usr/bin/python3
"""Groups of a line set of receipt_box_lines.py --mix marks, for line_compare.py --list: whether a
line carries a mark of its own, the mark's kind and end, whether it reaches over the print's edge,
and the print's look, from the look lines.tsv names (an --unmarked twin has the same looks, so its
lines fall into the groups of the marks they would carry).

usage: mark_groups.py LINES_TSV OUT_TSV
Exit status 0, 2 when LINES_TSV is missing or has no look column.
"""
import csv
import sys


def groups(look):
    """(marked, kinds, ends, over, print) of a look such as
    roadcut-grown-thermal-greyout-loose-strip-mark-tickleft-stamprightover."""
    parts = look.split("-mark-")
    own = parts[1].split("-") if len(parts) > 1 else []
    kinds = sorted({o.replace("over", "").replace("left", "").replace("right", "") for o in own})
    ends = sorted({"left" if "left" in o else "right" for o in own})
    over = any(o.endswith("over") for o in own)
    words = parts[0].split("-")
    kind_of_print = "dotmatrix" if "dot" in words or "dotmatrix" in words else \
        "tillface" if "tillface" in words else "thermal"
    return ("yes" if own else "no", "+".join(kinds) or "none", "+".join(ends) or "none",
            "yes" if over else "no", kind_of_print)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as f:
            rows = list(csv.DictReader(f, delimiter="\t"))
    except OSError as e:
        print("mark_groups.py: %s" % e, file=sys.stderr)
        return 2
    if not rows or "look" not in rows[0]:
        print("mark_groups.py: %s has no look column" % argv[1], file=sys.stderr)
        return 2
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write("name\tlanguage\tmarked\tkind\tend\tover\tprint\n")
        for r in rows:
            marked, kinds, ends, over, kind_of_print = groups(r["look"])
            # line_compare names a group by its column: "marked:yes", "kind:tick", ...
            f.write("\t".join([r["name"], r.get("language", "eng"), marked, kinds, ends, over, kind_of_print]) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
