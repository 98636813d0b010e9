#!/usr/bin/python3
"""Makes the script-and-orientation model from a recipe (a TOML file in recipes/): the line sets
with their seeds, the training stages, and the check figures of its card, in one command that goes
on where it stopped when run again.

usage:
  recipe.py run RECIPE --work DIR [--build BUILD_DIR] [--until STEP]
      runs every step of the recipe not yet done in DIR: DIR/data/SET (make_lines.py's lines),
      DIR/STAGE (train.py's epochs, resumed after the last finished one), DIR/model (the model's
      files and its card, CARD.md), DIR/state.json (the steps done, their wall time),
      DIR/recipe.log (every command and its output).
  recipe.py show RECIPE [--work DIR] [--build BUILD_DIR]
      the commands the recipe runs, in order, without running them.

A recipe's tables (see recipes/*.toml):
  name                  the recipe's name (the card's title)
  [start]               model = a model folder of the tree whose orientation_weights.caffemodel
                        the first stage starts from (train.py --init-model); none: random weights
  [[data]]              one line set each: set (its folder's name), args (make_lines.py's options
                        after RNNFEATURES OUT: scripts, seed, counts, looks); group: the sets of one
                        group are drawn at once (at most three processes)
  [[stage]]             one training stage each, in order: name, sets (trained on, a set twice is
                        read twice an epoch), epochs, lr, hidden, max_frames, batch, threads (at
                        most four); each stage after the first starts from the one before
  [[check]]             the card's check figures, each a command run on the made model: kind =
                        "camera" (camera_pages.py draw of a page corpus part, then judge) or
                        "corpus" (page_corpus.py judge with --road); corpus = the corpus folder in
                        DIR (drawn by page_corpus.py draw when missing), part(s), procs

Every line's draws are a function of its set's seed (make_lines.py), so the same recipe makes the
same lines; a stage that stopped goes on after its last finished epoch (train.py --resume).
"""
import argparse
import datetime
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
import tomllib
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
PYTHON = "/usr/bin/python3"
MAX_THREADS = 4
MAX_PROCS = 3
MODEL_FILES = ("orientation_net.prototxt", "orientation_weights.caffemodel")


def load(path):
    with open(path, "rb") as f:
        recipe = tomllib.load(f)
    for key in ("name", "data", "stage"):
        if key not in recipe:
            raise ValueError("%s: the recipe has no %r" % (path, key))
    sets = {d["set"] for d in recipe["data"]}
    for stage in recipe["stage"]:
        if stage.get("threads", 2) > MAX_THREADS:
            raise ValueError("%s: at most %d threads a stage" % (path, MAX_THREADS))
        missing = [s for s in stage["sets"] if s not in sets]
        if missing:
            raise ValueError("%s: stage %s trains on sets the recipe does not draw: %s" %
                             (path, stage["name"], ", ".join(missing)))
    return recipe


def data_command(item, work, build):
    return [PYTHON, os.path.join(HERE, "make_lines.py"), os.path.join(build, "tools", "rnntrain", "rnnfeatures"),
            os.path.join(work, "data", item["set"])] + [str(x) for x in item.get("args", [])]


def stage_command(recipe, k, work):
    stage = recipe["stage"][k]
    cmd = [PYTHON, os.path.join(HERE, "train.py"), ",".join(os.path.join(work, "data", s) for s in stage["sets"]),
           os.path.join(work, stage["name"]), "--epochs", str(stage["epochs"]), "--hidden", str(stage.get("hidden", 64)),
           "--max-frames", str(stage.get("max_frames", 400)), "--batch", str(stage.get("batch", 32)),
           "--threads", str(stage.get("threads", 2)), "--lr", str(stage["lr"]), "--blank-empty",
           "--proto", os.path.join(TREE, "kit", "nn", "proto", "caffe.proto"), "--resume"]
    if k > 0:
        cmd += ["--init", os.path.join(work, recipe["stage"][k - 1]["name"], "orientation_torch.pt")]
    elif recipe.get("start"):
        cmd += ["--init-model", os.path.join(TREE, recipe["start"]["model"])]
    return cmd


def check_commands(check, work, build):
    """The commands of one check, and the folder whose answers it judges."""
    qune = os.path.join(build, "tools", "qune-ocr", "qune-ocr")
    resources = os.path.join(work, "resources")
    corpus = os.path.join(work, check["corpus"])
    parts = check.get("parts", check.get("part", "check"))
    cmds = []
    if not all(os.path.exists(os.path.join(corpus, p, "manifest.tsv")) for p in parts.split(",")):
        cmds.append([PYTHON, os.path.join(HERE, "page_corpus.py"), "draw", corpus, "--parts", parts])
    if check["kind"] == "camera":
        out = os.path.join(work, "checks", "camera-" + check["part"])
        cmds.append([PYTHON, os.path.join(HERE, "camera_pages.py"), "draw", corpus, out, "--part", check["part"]])
        cmds.append([PYTHON, os.path.join(HERE, "camera_pages.py"), "judge", qune, out, "--resources", resources,
                     "--procs", str(min(MAX_PROCS, check.get("procs", 3)))])
    else:
        cmds.append([PYTHON, os.path.join(HERE, "page_corpus.py"), "judge", qune, corpus, "--parts", check["parts"],
                     "--procs", str(min(MAX_PROCS, check.get("procs", 3))), "--road", "--resources", resources,
                     "--label", "recipe"])
    return cmds


class Work:
    """The work folder's state: the steps done and the wall time each took."""

    def __init__(self, folder):
        self.folder = folder
        self.path = os.path.join(folder, "state.json")
        self.state = {"done": {}}
        os.makedirs(folder, exist_ok=True)
        if os.path.exists(self.path):
            with open(self.path, encoding="utf-8") as f:
                self.state = json.load(f)

    def done(self, key):
        return key in self.state["done"]

    def mark(self, key, seconds, **more):
        self.state["done"][key] = dict(seconds=round(self.state["done"].get(key, {}).get("seconds", 0.0) + seconds, 1),
                                       **more)
        tmp = self.path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(self.state, f, indent=1, sort_keys=True)
        os.replace(tmp, self.path)


def run(cmd, log, env=None):
    """Runs cmd, its output appended to the log and returned; raises on failure."""
    with open(log, "a", encoding="utf-8") as f:
        f.write("\n$ %s\n" % " ".join(shlex.quote(c) for c in cmd))
        f.flush()
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           env=dict(os.environ, **(env or {})))
        f.write(r.stdout)
    if r.returncode != 0:
        raise RuntimeError("%s failed (exit status %d): see %s" % (os.path.basename(cmd[1]), r.returncode, log))
    return r.stdout


def make_data(recipe, work, state, build, log):
    groups = {}
    for item in recipe["data"]:
        groups.setdefault(item.get("group", item["set"]), []).append(item)
    for items in groups.values():
        # make_lines.py writes labels.tsv last: a set that has one is whole.
        todo = [it for it in items if not os.path.exists(os.path.join(work, "data", it["set"], "labels.tsv"))]
        for it in items:
            labels = os.path.join(work, "data", it["set"], "labels.tsv")
            if it not in todo and not state.done("data:" + it["set"]):
                with open(labels, encoding="utf-8") as f:
                    state.mark("data:" + it["set"], 0.0, lines="%d lines" % sum(1 for _ in f))
        if not todo:
            continue
        t0 = time.time()
        with ThreadPoolExecutor(MAX_PROCS) as pool:
            outs = list(pool.map(lambda it: run(data_command(it, work, build), log), todo))
        for it, out in zip(todo, outs):
            state.mark("data:" + it["set"], time.time() - t0, lines=out.strip().splitlines()[-1])


def train(recipe, work, state, log):
    threads = lambda k: str(recipe["stage"][k].get("threads", 2))  # noqa: E731
    for k, stage in enumerate(recipe["stage"]):
        key = "stage:" + stage["name"]
        if state.done(key):
            continue
        t0 = time.time()
        out = run(stage_command(recipe, k, work), log, env={"OMP_NUM_THREADS": threads(k), "OPENBLAS_NUM_THREADS": "1"})
        epochs = re.findall(r"^epoch .*$", out, re.M)
        state.mark(key, time.time() - t0, epochs=state.state["done"].get(key, {}).get("epochs", []) + epochs)


def install(recipe, work, build):
    """DIR/model: the last stage's files; DIR/resources: the build's resources with them, for the checks."""
    last = os.path.join(work, recipe["stage"][-1]["name"])
    model = os.path.join(work, "model")
    os.makedirs(model, exist_ok=True)
    for name in MODEL_FILES:
        shutil.copy(os.path.join(last, name), model)
    resources = os.path.join(work, "resources")
    if os.path.exists(resources):
        shutil.rmtree(resources)
    # The build's resources linked, its rnn folder copied (the models change there).
    built = os.path.join(build, "resources", "kit")
    os.makedirs(resources)
    for name in os.listdir(built):
        if name == "rnn":
            shutil.copytree(os.path.join(built, name), os.path.join(resources, name))
        else:
            os.symlink(os.path.join(built, name), os.path.join(resources, name))
    for name in MODEL_FILES:
        shutil.copy(os.path.join(model, name), os.path.join(resources, "rnn"))
        # The engine compares a model file with the check file the build writes beside it.
        subprocess.run([os.path.join(build, "tools", "resgen", "qune_resource_check_gen"),
                        os.path.join(resources, "rnn", name)], check=True)


def checks(recipe, work, state, build, log):
    for check in recipe.get("check", []):
        key = "check:%s:%s" % (check["kind"], check.get("part", check.get("parts")))
        if state.done(key):
            continue
        t0 = time.time()
        out = ""
        for cmd in check_commands(check, work, build):
            out = run(cmd, log, env={"OMP_NUM_THREADS": "1"})
        if check["kind"] == "camera":
            table = [line for line in out.splitlines() if line.startswith("|")]
        else:  # each part's line of all its pictures, and the times
            header = next((line for line in out.splitlines() if line.startswith("| group")), "")
            table = [header] + [line for line in out.splitlines() if line.startswith(("### ", "| all", "seconds"))]
        state.mark(key, time.time() - t0, command=" ".join(shlex.quote(c) for c in cmd), table=table)


def card(recipe, path, work, state):
    done = state.state["done"]
    lines = ["# %s" % recipe["name"], "",
             "Made by `/usr/bin/python3 tools/rnntrain/orientation/recipe.py run %s --work DIR` on %s." %
             (os.path.relpath(path, TREE), datetime.date.today().isoformat()), ""]
    if recipe.get("start"):
        lines += ["Started from the weights of `%s`." % recipe["start"]["model"], ""]
    lines += ["## Data", "", "| set | make_lines.py options | lines | minutes |", "|---|---|---|---|"]
    for item in recipe["data"]:
        d = done.get("data:" + item["set"], {})
        lines.append("| %s | `%s` | %s | %.1f |" % (item["set"], " ".join(str(x) for x in item.get("args", [])),
                                                  d.get("lines", "?"), d.get("seconds", 0) / 60))
    lines += ["", "## Stages", ""]
    for stage in recipe["stage"]:
        d = done.get("stage:" + stage["name"], {})
        lines.append("%s: sets %s, %d epochs at lr %g, %d threads, %.1f minutes" %
                     (stage["name"], ",".join(stage["sets"]), stage["epochs"], stage["lr"], stage.get("threads", 2),
                      d.get("seconds", 0) / 60))
        lines += ["    " + e for e in d.get("epochs", [])]
    lines += ["", "(held-out lines: one line in twenty of the stage's sets, never trained on)", "", "## Checks", ""]
    for check in recipe.get("check", []):
        d = done.get("check:%s:%s" % (check["kind"], check.get("part", check.get("parts"))), {})
        if not d:
            continue
        lines += ["`%s`" % d["command"], ""] + d["table"] + [""]
    with open(os.path.join(work, "model", "CARD.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("command", choices=["run", "show"])
    ap.add_argument("recipe")
    ap.add_argument("--work", default="WORK")
    ap.add_argument("--build", default=os.path.join(TREE, "build-release"))
    ap.add_argument("--until", choices=["data", "train", "checks"], default="checks")
    a = ap.parse_args()
    recipe = load(a.recipe)
    work, build = os.path.abspath(a.work), os.path.abspath(a.build)
    if a.command == "show":
        for item in recipe["data"]:
            print(" ".join(shlex.quote(c) for c in data_command(item, work, build)))
        for k in range(len(recipe["stage"])):
            print(" ".join(shlex.quote(c) for c in stage_command(recipe, k, work)))
        for check in recipe.get("check", []):
            for cmd in check_commands(check, work, build):
                print(" ".join(shlex.quote(c) for c in cmd))
        return
    state = Work(work)
    log = os.path.join(work, "recipe.log")
    make_data(recipe, work, state, build, log)
    if a.until != "data":
        train(recipe, work, state, log)
        install(recipe, work, build)
        if a.until == "checks":
            checks(recipe, work, state, build, log)
        card(recipe, a.recipe, work, state)
    print("done: %s" % work)


if __name__ == "__main__":
    try:
        main()
    except (RuntimeError, ValueError, OSError) as e:
        sys.exit("recipe.py: %s" % e)
