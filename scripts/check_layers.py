#!/usr/bin/env python3
"""Fails when folders of the tree depend on each other in a cycle.

A folder depends on another when one of its files includes a file of the other, or when one of
its build targets links (or otherwise depends on) a target defined in the other. A `tests/` or
`fuzz/` folder (with everything below it) is a folder of its own: nothing but tests uses it, and
the tests beside a library may exercise it together with the layers that use it. A `tables/`
folder is data of the folder that holds it. With --depth N, a folder deeper than N names counts
as its ancestor of N names (kit/rnn/bridge for kit/rnn/bridge/same_proba), so that the folders at
that depth are checked as whole layers; tests folders stay folders of their own. A build target belongs to the folder of the
CMakeLists that defines it, or to the tests folder holding all of its own sources.

    check_layers.py [--source DIR] [--no-targets] [--graph] [--whole TREE ...] [--depth N] ROOT [ROOT ...]

ROOTs are folders relative to --source (default: the repository holding this script), e.g.
`kit` or `app`. Only dependencies between folders under the given roots are checked. With
--whole TREE (a root, `app` or `tools`), the includes are checked once more with each folder of
TREE taken whole, everything below it (its tests too) one node: no two of the program's parts or
of the tools include each other, whatever their tests use. The target
graph is read from the CMake files themselves (commands about a target that name another target:
links, dependencies, sources, generator expressions; functions of `cmake/` that define targets
are recognised), so the check needs no configured build.

Exit status: 0 without cycles, 1 with cycles (each printed with one include or link that makes
each of its steps), 2 on bad arguments.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inc", ".inl", ".ipp")
# Folders of tests: one node each, with everything below them.
TEST_FOLDERS = {"tests", "fuzz"}
# Data folders that belong to the folder holding them.
DATA_FOLDERS = {"tables"}
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)
# Set by --depth: the number of names a layer folder keeps (None: every folder is a layer).
FOLD_DEPTH = None


def folder_of(rel_path):
    """The layer folder of a file or folder path relative to the source root."""
    kept = []
    for part in rel_path.split("/"):
        if part in DATA_FOLDERS:
            break
        kept.append(part)
        if part in TEST_FOLDERS:
            return "/".join(kept)
    if FOLD_DEPTH:
        kept = kept[:FOLD_DEPTH]
    return "/".join(kept)


def under_roots(rel_path, roots):
    return any(rel_path == r or rel_path.startswith(r + "/") for r in roots)


def list_sources(source, roots):
    files = []
    for root in roots:
        top = os.path.join(source, root)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith(".") and not d.startswith("build"))
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    files.append(os.path.relpath(os.path.join(dirpath, name), source).replace(os.sep, "/"))
    return files


def common_prefix_len(a, b):
    n = 0
    for x, y in zip(a.split("/"), b.split("/")):
        if x != y:
            break
        n += 1
    return n


class IncludeResolver:
    """Finds which file of the tree an include names: beside the including file first, then
    any file whose path ends with the included path, the one nearest the includer winning."""

    def __init__(self, files):
        self.files = set(files)
        self.by_name = defaultdict(list)
        for f in files:
            self.by_name[f.rsplit("/", 1)[-1]].append(f)

    def resolve(self, includer, included):
        here = os.path.normpath(os.path.join(os.path.dirname(includer), included)).replace(os.sep, "/")
        if here in self.files:
            return [here]
        name = included.rsplit("/", 1)[-1]
        matches = [f for f in self.by_name.get(name, []) if f == included or f.endswith("/" + included)]
        if len(matches) <= 1:
            return matches
        best = max(common_prefix_len(includer, m) for m in matches)
        return [m for m in matches if common_prefix_len(includer, m) == best]


def include_edges(source, roots):
    """(from folder, to folder) -> an example 'file includes file' reason."""
    files = list_sources(source, roots)
    resolver = IncludeResolver(files)
    edges = {}
    for f in files:
        try:
            with open(os.path.join(source, f), encoding="utf-8", errors="replace") as fh:
                text = fh.read()
        except OSError:
            continue
        src_folder = folder_of(os.path.dirname(f))
        for included in INCLUDE_RE.findall(text):
            for target in resolver.resolve(f, included):
                dst_folder = folder_of(os.path.dirname(target))
                if dst_folder != src_folder:
                    edges.setdefault((src_folder, dst_folder), f"{f} includes {target}")
    return edges


def cmake_commands(text):
    """The commands of a CMake file as (name, [arguments]), comments and quotes removed."""
    commands = []
    i, n = 0, len(text)
    name_re = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\s*\(")
    while i < n:
        c = text[i]
        if c == "#":
            if text.startswith("#[[", i) or re.match(r"#\[=*\[", text[i:]):
                close = "]" + text[i + 2:text.index("[", i + 2)].replace("[", "") + "]"
                j = text.find(close, i)
                i = n if j < 0 else j + len(close)
            else:
                j = text.find("\n", i)
                i = n if j < 0 else j
            continue
        m = name_re.match(text, i)
        if not m or (i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_")):
            i += 1
            continue
        name = m.group(1).lower()
        j = m.end()
        depth, args, cur, quoted = 1, [], [], False
        while j < n and depth:
            ch = text[j]
            if quoted:
                if ch == "\\" and j + 1 < n:
                    cur.append(text[j + 1])
                    j += 2
                    continue
                if ch == '"':
                    quoted = False
                else:
                    cur.append(ch)
            elif ch == '"':
                quoted = True
            elif ch == "#":
                k = text.find("\n", j)
                j = n if k < 0 else k
                continue
            elif ch == "(":
                depth += 1
                cur.append(ch)
            elif ch == ")":
                depth -= 1
                if depth:
                    cur.append(ch)
            elif ch.isspace():
                if cur:
                    args.append("".join(cur))
                    cur = []
            else:
                cur.append(ch)
            j += 1
        if cur:
            args.append("".join(cur))
        commands.append((name, args))
        i = j
    return commands


DEFINES_TARGET = {"add_library", "add_executable", "add_custom_target"}
GENEX_TARGET_RE = re.compile(r"\$<[A-Z_]+:([^<>]*)>")


def list_cmake_files(source, roots, extra=("cmake",)):
    found = []
    for top in list(roots) + list(extra):
        base = os.path.join(source, top)
        if os.path.isfile(base):
            found.append(top)
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith(".") and not d.startswith("build"))
            for name in sorted(filenames):
                if name == "CMakeLists.txt" or name.endswith(".cmake"):
                    found.append(os.path.relpath(os.path.join(dirpath, name), source).replace(os.sep, "/"))
    return found


def target_edges(source, roots):
    """Edges of the build-target graph, read from the CMake files: a target depends on each
    target named in a command about it (links, dependencies, sources, generator expressions)."""
    parsed = {}
    for f in list_cmake_files(source, roots):
        try:
            with open(os.path.join(source, f), encoding="utf-8", errors="replace") as fh:
                parsed[f] = cmake_commands(fh.read())
        except OSError:
            continue
    # Functions that define a target named by one of their parameters.
    definers = {name: 0 for name in DEFINES_TARGET}
    for commands in parsed.values():
        current, params = None, []
        for name, args in commands:
            if name in ("function", "macro") and args:
                current, params = args[0].lower(), args[1:]
            elif name in ("endfunction", "endmacro"):
                current = None
            elif current and name in definers and args:
                for k, p in enumerate(params):
                    if args[0] == "${" + p + "}":
                        definers.setdefault(current, k)
    # Targets defined under the roots, each with its folder.
    folder_by_target = {}
    for f, commands in parsed.items():
        if not under_roots(f, roots):
            continue
        cmake_dir = os.path.dirname(f)
        depth = 0
        for name, args in commands:
            if name in ("function", "macro"):
                depth += 1
            elif name in ("endfunction", "endmacro"):
                depth -= 1
            elif depth == 0 and name in definers and len(args) > definers[name]:
                target = args[definers[name]]
                if "$" in target:
                    continue
                folder = folder_of(cmake_dir)
                # A target made only of a tests folder's sources belongs to that folder.
                own = {folder_of(os.path.dirname(os.path.normpath(os.path.join(cmake_dir, a)).replace(os.sep, "/")))
                       for a in args if a.endswith(SOURCE_SUFFIXES) and "$" not in a}
                if len(own) == 1:
                    only = own.pop()
                    if only.startswith(folder + "/") and only.rsplit("/", 1)[-1] in TEST_FOLDERS:
                        folder = only
                folder_by_target[target] = folder
    edges = {}
    for f, commands in parsed.items():
        if not under_roots(f, roots):
            continue
        for name, args in commands:
            if not args or args[0] not in folder_by_target:
                continue
            a = args[0]
            named = []
            for arg in args[1:]:
                named.append(arg)
                for inner in GENEX_TARGET_RE.findall(arg):
                    named.extend(inner.split(","))
            for b in named:
                if b in folder_by_target and b != a:
                    fa, fb = folder_by_target[a], folder_by_target[b]
                    if fa != fb:
                        edges.setdefault((fa, fb), f"target {a} depends on {b} ({f})")
    return edges


def folded(edges, wholes):
    """The edges with every folder under a TREE of `wholes` taken as its folder TREE/NAME."""
    def whole(folder):
        parts = folder.split("/")
        return "/".join(parts[:2]) if parts[0] in wholes and len(parts) > 2 else folder
    out = {}
    for (a, b), why in edges.items():
        fa, fb = whole(a), whole(b)
        if fa != fb:
            out.setdefault((fa, fb), why)
    return out


def print_cycles(graph, components, edges):
    for comp in components:
        cycle = shortest_cycle(graph, comp)
        print(f"cycle between folders: {' -> '.join(cycle)}")
        if len(comp) > len(cycle) - 1:
            print(f"  (the tangle holds {len(comp)} folders: {', '.join(comp)})")
        for a, b in zip(cycle, cycle[1:]):
            print(f"  {a} -> {b}: {edges[(a, b)]}")


def find_cycles(edges):
    """Strongly connected components with more than one folder (Tarjan's algorithm)."""
    graph = defaultdict(set)
    for a, b in edges:
        graph[a].add(b)
        graph.setdefault(b, set())
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        # Iterative depth-first search: folder graphs are small, but recursion limits are not ours.
        work = [(v, iter(sorted(graph[v])))]
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        while work:
            node, it = work[-1]
            advanced = False
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(sorted(graph[w]))))
                    advanced = True
                    break
                if w in on_stack:
                    low[node] = min(low[node], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                comp = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    comp.append(w)
                    if w == node:
                        break
                if len(comp) > 1:
                    components.append(sorted(comp))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return graph, components


def shortest_cycle(graph, comp):
    """One shortest cycle through the component's first folder, for the message."""
    members = set(comp)
    start = comp[0]
    prev = {start: None}
    queue = [start]
    while queue:
        nxt = []
        for v in queue:
            for w in sorted(graph[v]):
                if w not in members:
                    continue
                if w == start:
                    path = [v]
                    while prev[path[-1]] is not None:
                        path.append(prev[path[-1]])
                    return list(reversed(path)) + [start]
                if w not in prev:
                    prev[w] = v
                    nxt.append(w)
        queue = nxt
    return comp + [start]


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Fails on dependency cycles between folders.")
    parser.add_argument("roots", nargs="+", help="folders to check, relative to --source")
    parser.add_argument("--source", default=os.path.dirname(here), help="top of the source tree")
    parser.add_argument("--no-targets", action="store_true", help="check the include graph only")
    parser.add_argument("--graph", action="store_true", help="print every folder dependency")
    parser.add_argument("--whole", action="append", default=[], metavar="TREE",
                        help="check the includes again with each folder of TREE (a root) taken whole")
    parser.add_argument("--depth", type=int, help="count each folder as its ancestor of this many names")
    args = parser.parse_args(argv)
    if args.depth is not None and args.depth < 1:
        print("check_layers: --depth must be at least 1", file=sys.stderr)
        return 2
    global FOLD_DEPTH
    FOLD_DEPTH = args.depth

    source = os.path.abspath(args.source)
    roots = [r.strip("/") for r in args.roots]
    for r in roots:
        if not os.path.isdir(os.path.join(source, r)):
            print(f"check_layers: no folder {r} in {source}", file=sys.stderr)
            return 2
    wholes = [w.strip("/") for w in args.whole]
    for w in wholes:
        if w not in roots or "/" in w:
            print(f"check_layers: --whole {w} is not one of the roots", file=sys.stderr)
            return 2

    includes = include_edges(source, roots)
    edges = dict(includes)
    if not args.no_targets:
        for key, why in target_edges(source, roots).items():
            edges.setdefault(key, why)

    graph, components = find_cycles(edges)
    if args.graph:
        for (a, b), why in sorted(edges.items()):
            print(f"{a} -> {b}    ({why})")
    failed = bool(components)
    if components:
        print_cycles(graph, components, edges)
    else:
        print(f"check_layers: no cycles between the {len(graph)} folders under {', '.join(roots)}")
    if wholes:
        whole_edges = folded(includes, wholes)
        graph, components = find_cycles(whole_edges)
        if components:
            print_cycles(graph, components, whole_edges)
            failed = True
        else:
            print(f"check_layers: no include cycles between the folders of {', '.join(wholes)} taken whole")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
