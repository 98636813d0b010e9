#!/usr/bin/env python3
"""Lists the functions of the tree that are longer than a number of lines, longest first.

    long_functions.py [--source DIR] [--lines N] [--with-tests] [ROOT ...]

ROOTs are folders relative to --source (default: the repository holding this script); without
any, `kit` and `app`. A function's length runs from the line of its name to its closing brace,
as universal-ctags reads them (Debian's `universal-ctags`). Functions of `tests/` and `fuzz/`
folders are left out unless --with-tests is given. Each line of the output is

    LENGTH  PATH:LINE  QUALIFIED_NAME

Exit status: 0 (also when functions are listed), 2 on bad arguments or when ctags cannot run.
"""

import argparse
import json
import os
import subprocess
import sys

SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inc", ".inl", ".ipp")
TEST_FOLDERS = ("tests", "fuzz")
# Kinds that have a body: C and C++ function definitions (members defined in a class included).
FUNCTION_KINDS = ("function",)


def source_files(top, roots, with_tests):
    for root in roots:
        for folder, subfolders, files in os.walk(os.path.join(top, root)):
            subfolders.sort()
            if not with_tests:
                subfolders[:] = [s for s in subfolders if s not in TEST_FOLDERS]
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), top)


def read_functions(top, paths):
    # Headers are read as C++ too: ctags would take a `.h` for C and miss the classes' members.
    command = ["ctags", "--languages=C,C++", "--langmap=C++:+.h.inc.inl.ipp", "--kinds-C++=f", "--kinds-C=f",
               "--fields=+ne", "--output-format=json", "-o", "-", "-L", "-"]
    done = subprocess.run(command, cwd=top, input="\n".join(paths) + "\n", capture_output=True, text=True,
                          check=False)
    if done.returncode != 0:
        raise RuntimeError("ctags failed: " + done.stderr.strip())
    for line in done.stdout.splitlines():
        tag = json.loads(line)
        if tag.get("_type") != "tag" or tag.get("kind") not in FUNCTION_KINDS or "end" not in tag:
            continue
        scope = tag.get("scope", "")
        # ctags names anonymous namespaces, classes and lambdas "__anon…": such a scope says
        # nothing to a reader and is left out; such a function is a lambda.
        parts = [p for p in scope.split("::") if p and not p.startswith("__anon")]
        own = "(lambda)" if tag["name"].startswith("__anon") else tag["name"]
        name = "::".join(parts + [own])
        yield tag["path"], int(tag["line"]), int(tag["end"]) - int(tag["line"]) + 1, name


def main(argv):
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=here, help="top of the tree (default: this repository)")
    parser.add_argument("--lines", type=int, default=150, help="list functions longer than this (default 150)")
    parser.add_argument("--with-tests", action="store_true", help="also list functions of tests/ and fuzz/")
    parser.add_argument("roots", nargs="*", default=["kit", "app"])
    try:
        args = parser.parse_args(argv)
    except SystemExit as stop:
        return 2 if stop.code else 0
    if args.lines < 0:
        print("--lines must not be negative", file=sys.stderr)
        return 2
    for root in args.roots:
        if not os.path.isdir(os.path.join(args.source, root)):
            print("no folder %s under %s" % (root, args.source), file=sys.stderr)
            return 2
    paths = list(source_files(args.source, args.roots, args.with_tests))
    try:
        found = [f for f in read_functions(args.source, paths) if f[2] > args.lines] if paths else []
    except (OSError, RuntimeError) as e:
        print(e, file=sys.stderr)
        return 2
    found.sort(key=lambda f: (-f[2], f[0], f[1]))
    for path, line, length, name in found:
        print("%5d  %s:%d  %s" % (length, path, line, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
