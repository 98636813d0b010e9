#!/usr/bin/python3
"""Makes a line model from a recipe (a TOML file in tools/rnntrain/recipes/): the data with their
seeds, the training stages with their schedules, the choice of a checkpoint, the export and the
check figures, in one command that goes on where it stopped when run again.

usage:
  recipe.py run RECIPE --work DIR [--build BUILD_DIR] [--until STEP_NAME] [--start-work START_DIR]
                [--procs N]
      runs every step of the recipe not yet done in DIR: DIR/start/NAME (the run of the recipe NAME
      the model starts from, when [start] names one; --start-work links a run of it made elsewhere
      there instead), DIR/data (shards), DIR/run (checkpoints), DIR/model (the exported model and its
      card, CARD.md), DIR/state.json (the steps done, their wall time), DIR/recipe.log (every command
      and its output). --procs N runs the data commands side by side, as many at once as their
      processes (the recipe's procs each) fit in N, the groups left aside; the lines made are the
      same (their draws depend on neither the processes nor the order).
  recipe.py show RECIPE
      the commands the recipe runs, in order, without running them.

A recipe's tables (see recipes/*.toml):
  name, model           the model's name (its files NAME.rnn, NAME_net.prototxt, NAME.caffemodel)
  [start]               where the weights come from: from = a model folder the kit reads (the
                        committed model, imported with export.read_kit), step = its step; or
                        recipe = the name of another recipe of the same folder, whose run is made
                        first (into DIR/start/NAME, resumed and reused like every step) and whose
                        exported model is the start, at the step its run chose (step, if given, must
                        be that step); no [start] trains from random weights
  [[data]]              one data command each, in order: split (train, val, or a judging split),
                        shards "A:B" (train), flag (val: old-book, fraktur, ... ; none for val-00000),
                        lines, procs, dir ("data" by default: the training folder; "check/NAME" for
                        judging sets). Every line's draws are a function of the split, shard and line
                        number (make_lines.py), so the same recipe makes the same lines.
                        tool = "page_lines": training shards "A:B" of lines cut from drawn pages as
                        the page road cuts them (page_lines.py, pages = pages a shard, procs), read
                        by the build's qune-ocr and resources; no split.
                        tool = "receipt_page_lines" / "receipt_box_lines": receipt lines as the page
                        road cuts them / cut loosely by their printed boxes (shards, pages, procs;
                        or val = true; or check = N receipts into dir; mix = the box lines' mix)
  [[stage]]             one training stage each, in order: steps (the stage's length), lr, schedule,
                        lr_min, decay_steps, workers (at most 6), max_columns, save_steps, port;
                        repeat_from/repeat as train.py takes them; distill_weight (and distill_skip,
                        the kinds of lines left out, ["receipt"] by default): every other line held
                        to the start model's readings (train.py --distill-from); distill_kinds =
                        { KIND = W, ... }: lines of KIND held at W instead (plain: lines of no kind)
  [average]             weights = shares of the chosen checkpoint (the rest the start model's),
                        keep = validation shards, tolerance = CER: the model is the largest share
                        whose every keep shard reads within tolerance of the start model
                        (average.py; 1 is the checkpoint itself); the smallest share otherwise
  [export]              document_from = a model folder of the tree whose NAME.rnn document the
                        export takes (a fine-tune that keeps the alphabet and the network: the
                        committed document names the page segmentor); kit_name = the name the
                        kit reads the model by beside NAME (KIT.rnn, NAME.rnn's document naming
                        KIT.caffemodel, and KIT.caffemodel; the network NAME_net.prototxt shared)
  [choose]              shards = the validation shards; the checkpoint kept is the one of lowest
                        error over all their characters (validate.py's "all")
  [[check]]             the check figures of the card: kind = "validate" (the validation shards
                        for the chosen checkpoint and the start model) or "lines" (eval_lines.py on
                        a judging folder of the work folder, rendered = folder, real = a folder of the shared material,
                        real_every = N, args = eval_lines.py's other options)

A stage that stopped (the session ended, the machine went down) is resumed from DIR/run/last.pt
with the stage's own schedule, which train.py keeps in its checkpoints; a data command skips the
shards already written.
"""
import argparse
import datetime
import glob
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
import tomllib

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.normpath(os.path.join(HERE, "..", ".."))
PYTHON = "/usr/bin/python3"
MAX_WORKERS = 6
DATA_TOOLS = ("make_lines", "page_lines", "receipt_page_lines", "receipt_box_lines")
PLAIN_NAME = r"[A-Za-z0-9_-]+"
START_FOLDER = "start"


def shared_path(path):
    """A path of the shared material ("shared/data/..."): beside the tree, or beside the folder of
    worktrees that holds it."""
    if os.path.isabs(path):
        return path
    for base in (os.path.dirname(TREE), os.path.dirname(os.path.dirname(TREE))):
        if os.path.exists(os.path.join(base, path)):
            return os.path.join(base, path)
    raise RuntimeError("%s is neither beside the tree nor beside its folder" % path)


def load(path, chain=()):
    """The recipe at path, the recipe its [start] names loaded too (as recipe["start"]["loaded"],
    its file as ["path"]); chain: the recipes that start from this one, to refuse a loop."""
    path = os.path.abspath(path)
    with open(path, "rb") as f:
        recipe = tomllib.load(f)
    for key in ("name", "model", "stage", "choose"):
        if key not in recipe:
            raise ValueError("%s: the recipe has no %r" % (path, key))
    for item in recipe.get("data", []):
        if item.get("tool", "make_lines") not in DATA_TOOLS:
            raise ValueError("%s: a data item's tool is one of %s, not %r" % (path, ", ".join(DATA_TOOLS), item["tool"]))
        if item.get("tool") == "page_lines" and "shards" not in item:
            raise ValueError("%s: a page_lines item needs its shards" % path)
    kit_name = recipe.get("export", {}).get("kit_name")
    if kit_name is not None and not re.fullmatch(PLAIN_NAME, str(kit_name)):
        raise ValueError("%s: the export's kit_name is a plain file name, not %r" % (path, kit_name))
    start = recipe.get("start", {})
    if "recipe" in start:
        name = str(start["recipe"])
        if not re.fullmatch(PLAIN_NAME, name):
            raise ValueError("%s: the start's recipe is a recipe's plain name, not %r" % (path, name))
        for key in ("from", "name", "net"):
            if key in start:
                raise ValueError("%s: a start from a recipe takes its model from that recipe's run, not %r" % (path, key))
        start_path = os.path.join(os.path.dirname(path), name + ".toml")
        if start_path in chain + (path,):
            raise ValueError("%s: the recipes start from each other in a loop (%s)" % (
                path, " <- ".join(os.path.basename(p) for p in chain + (path, start_path))))
        start["path"] = start_path
        start["loaded"] = load(start_path, chain + (path,))
    for stage in recipe["stage"]:
        if stage.get("workers", 4) > MAX_WORKERS:
            raise ValueError("%s: at most %d workers a stage" % (path, MAX_WORKERS))
    return recipe


def start_step(recipe):
    """The step the training counts on from; None while a start recipe's run has not yet chosen it
    and the recipe gives none."""
    start = recipe.get("start", {})
    if "step" in start:
        return int(start["step"])
    if "recipe" in start:
        return WORK.state.get("start", {}).get("step") if WORK else None
    return 0


def start_work(recipe, work):
    """The folder of the start recipe's run: inside the work folder (or a link made there)."""
    return os.path.join(work, START_FOLDER, recipe["start"]["recipe"])


def start_model(recipe, work):
    """(folder, name, net) of the start model: the start recipe's exported model, or a model folder
    of the tree; None without a [start]."""
    start = recipe.get("start")
    if not start:
        return None
    if "recipe" in start:
        return os.path.join(start_work(recipe, work), "model"), start["loaded"]["model"], None
    return os.path.join(TREE, start["from"]), start.get("name", recipe["model"]), start.get("net")


def data_command(item, work, build):
    tools = os.path.join(build, "tools", "rnntrain")
    out = os.path.join(work, item.get("dir", "data"))
    if item.get("tool") == "page_lines":
        # Lines cut from drawn pages as the page road's re-reading cuts them (page_lines.py), read
        # by the build's qune-ocr with the build's resources.
        return [PYTHON, os.path.join(HERE, "page_lines.py"), out,
                "--qune-ocr", os.path.join(build, "tools", "qune-ocr", "qune-ocr"),
                "--resources", os.path.join(build, "resources", "kit"),
                "--rnnfeatures", os.path.join(tools, "rnnfeatures"), "--shards", item["shards"],
                "--pages", str(item.get("pages", 24)), "--procs", str(item.get("procs", 2))]
    if item.get("tool") == "receipt_page_lines":
        # Receipt lines cut as the page road cuts them (receipt_page_lines.py): training shards,
        # their validation shard (`val = true`) or a judging set (`check = N` receipts, into `dir`).
        cmd = [PYTHON, os.path.join(HERE, "receipt_page_lines.py"), out,
               "--qune-ocr", os.path.join(build, "tools", "qune-ocr", "qune-ocr"),
               "--resources", os.path.join(build, "resources", "kit"),
               "--rnnfeatures", os.path.join(tools, "rnnfeatures"), "--pages", str(item.get("pages", 20)),
               "--procs", str(item.get("procs", 2))]
        if item.get("check"):
            return cmd + ["--check", str(item["check"])]
        return cmd + (["--val"] if item.get("val") else ["--shards", item["shards"]])
    if item.get("tool") == "receipt_box_lines":
        # Whole drawn receipts' lines cut loosely by their printed boxes (receipt_box_lines.py):
        # training shards, their validation shard (`val = true`) or a judging set (`check = N`).
        cmd = [PYTHON, os.path.join(HERE, "receipt_box_lines.py"), out,
               "--rnnfeatures", os.path.join(tools, "rnnfeatures"), "--pages", str(item.get("pages", 40)),
               "--procs", str(item.get("procs", 2))]
        if item.get("mix"):
            cmd += ["--mix", item["mix"]]
        if item.get("check"):
            return cmd + ["--check", str(item["check"])]
        return cmd + (["--val"] if item.get("val") else ["--shards", item["shards"]])
    cmd = [PYTHON, os.path.join(HERE, "make_lines.py"), item["split"], out]
    if item["split"] in ("train", "val"):
        cmd += ["--rnnfeatures", os.path.join(tools, "rnnfeatures")]
    if item["split"] == "train":
        cmd += ["--kitlines", os.path.join(tools, "kitlines"), "--shards", item["shards"]]
    if item.get("flag"):
        cmd += ["--" + item["flag"]]
    if item.get("lines"):
        cmd += ["--lines", str(item["lines"])]
    cmd += ["--procs", str(item.get("procs", 2))]
    return cmd


def stage_ends(recipe):
    """The step each stage ends at, counted on from the start model's step ("START+N" while that
    step is not yet known)."""
    step, ends = start_step(recipe), []
    steps = 0
    for stage in recipe["stage"]:
        steps += int(stage["steps"])
        ends.append(step + steps if step is not None else "START+%d" % steps)
    return ends


def stage_command(recipe, k, work, resume, new_schedule):
    stage, end = recipe["stage"][k], stage_ends(recipe)[k]
    start = start_model(recipe, work)
    cmd = [PYTHON, os.path.join(HERE, "train.py"), "--data", os.path.join(work, "data"),
           "--run", os.path.join(work, "run"), "--model", recipe.get("alphabet", "lgc"),
           "--workers", str(stage.get("workers", 4)), "--port", str(stage.get("port", 29600)),
           "--steps", str(end), "--max-columns", str(stage.get("max_columns", 8000)),
           "--save-steps", str(stage.get("save_steps", 150)), "--keep", "0"]
    if resume:
        cmd += ["--resume"]
    else:
        if start:
            folder, name, net = start
            step = start_step(recipe)
            cmd += ["--init-from", folder, "--init-name", name, "--init-step", "START" if step is None else str(step)]
            if net:
                cmd += ["--init-net", net]
    if new_schedule:
        cmd += ["--lr", str(stage["lr"])]
        if stage.get("schedule"):
            cmd += ["--schedule", stage["schedule"]]
            if stage["schedule"] != "constant":
                cmd += ["--decay-steps", str(stage.get("decay_steps", stage["steps"])),
                        "--lr-min", str(stage.get("lr_min", 1e-5))]
    if stage.get("repeat_from") is not None:
        cmd += ["--repeat-from", str(stage["repeat_from"]), "--repeat", str(stage.get("repeat", 1))]
    if stage.get("distill_weight"):
        # Held to the start model's readings (train.py --distill-from), the lines of the kinds
        # named learning from their labels alone.
        if not start:
            raise ValueError("a stage's distill_weight needs a [start] model to hold the readings to")
        cmd += ["--distill-from", start[0], "--distill-weight", str(stage["distill_weight"]),
                "--distill-skip", ",".join(stage.get("distill_skip", ["receipt"]))]
        if stage.get("distill_kinds"):
            # Kinds held at weights of their own (train.py --distill-kinds; plain: lines of no kind).
            kinds = stage["distill_kinds"]
            if not isinstance(kinds, dict) or not all(
                    isinstance(w, (int, float)) and not isinstance(w, bool) and w >= 0 for w in kinds.values()):
                raise ValueError("a stage's distill_kinds wants a table of kinds and weights of 0 or more")
            cmd += ["--distill-kinds", ",".join("%s=%s" % (k, float(w)) for k, w in sorted(kinds.items()))]
    elif stage.get("distill_kinds"):
        raise ValueError("a stage's distill_kinds needs its distill_weight")
    return cmd


def kit_document(document, name, kit_name):
    """The model document NAME.rnn made to name the weights KIT.caffemodel, the network kept: the
    kit reads a second model of the same network beside the first by this document."""
    old, new = "<path>%s.caffemodel</path>" % name, "<path>%s.caffemodel</path>" % kit_name
    if document.count(old) != 1:
        raise ValueError("the document names its weights %s %d times, not once" % (old, document.count(old)))
    return document.replace(old, new)


class Work:
    """The work folder's state: the steps done and the wall time each took."""

    def __init__(self, folder):
        """folder None: a state in memory alone (show)."""
        self.folder = folder
        self.path = os.path.join(folder, "state.json") if folder else None
        self.state = {"done": {}, "started": {}}
        if folder:
            os.makedirs(folder, exist_ok=True)
        if self.path and os.path.exists(self.path):
            with open(self.path, encoding="utf-8") as f:
                self.state = json.load(f)
            if not isinstance(self.state, dict):
                sys.exit("%s: not a work folder's state" % self.path)
            # A state written by hand (data marked done in a folder that links another run's data)
            # may hold the steps done alone.
            self.state.setdefault("done", {})
            self.state.setdefault("started", {})

    def save(self):
        if not self.path:
            return
        tmp = self.path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(self.state, f, indent=1, sort_keys=True)
        os.replace(tmp, self.path)

    def done(self, key):
        """Whether the step is done; a data command's step also when its group's is (a run made group
        by group), a group's also when each of its commands' is (a run made with --procs)."""
        if key in self.state["done"]:
            return True
        m = re.fullmatch(r"data-(\d+)-(\d+)", key)
        if m:
            return all(self.done("data-%d" % k) for k in range(int(m.group(1)), int(m.group(2)) + 1))
        m = re.fullmatch(r"data-(\d+)", key)
        return bool(m) and any(
            g and int(g.group(1)) <= int(m.group(1)) <= int(g.group(2))
            for g in (re.fullmatch(r"data-(\d+)-(\d+)", d) for d in self.state["done"]))

    def mark(self, key, seconds, **more):
        self.state["done"][key] = dict(seconds=round(self.state["started"].pop(key, 0.0) + seconds, 1), **more)
        self.save()

    def add_time(self, key, seconds):
        """Wall time of a step that did not finish, kept for its card."""
        self.state["started"][key] = round(self.state["started"].get(key, 0.0) + seconds, 1)
        self.save()


def run(cmd, log, capture=False):
    """Runs cmd, its output appended to the log (and returned when capture); raises on failure."""
    with open(log, "a", encoding="utf-8") as f:
        f.write("\n$ %s\n" % " ".join(shlex.quote(c) for c in cmd))
        f.flush()
        if capture:
            r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=f, text=True)
            f.write(r.stdout)
        else:
            r = subprocess.run(cmd, stdout=f, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        raise RuntimeError("%s failed (exit status %d): see %s" % (os.path.basename(cmd[1]), r.returncode, log))
    return r.stdout if capture else None


def run_all(cmds, log):
    """Runs the commands at once, their output appended to the log; raises if one failed."""
    with open(log, "a", encoding="utf-8") as f:
        procs = []
        for cmd in cmds:
            f.write("\n$ %s &\n" % " ".join(shlex.quote(c) for c in cmd))
            f.flush()
            procs.append(subprocess.Popen(cmd, stdout=f, stderr=subprocess.STDOUT))
        codes = [p.wait() for p in procs]
    for cmd, code in zip(cmds, codes):
        if code != 0:
            raise RuntimeError("%s failed (exit status %d): see %s" % (" ".join(cmd[2:4]), code, log))


def last_step(work):
    path = os.path.join(work, "run", "last.pt")
    if not os.path.exists(path):
        return None
    import torch
    return int(torch.load(path, map_location="cpu", weights_only=False)["step"])


def checkpoints(work):
    return sorted(glob.glob(os.path.join(work, "run", "step-*.pt")))


def table_rows(text):
    """(name, step, [figures], all) of validate.py's table rows."""
    rows = []
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) >= 3 and re.fullmatch(r"\d+\.\d+", cells[-1] or ""):
            rows.append((cells[0], cells[1], cells[2:-1], float(cells[-1])))
    return rows


def start_run(recipe, work, build, log):
    """Makes the start recipe's run (recipe.py run on it: nothing is done again in a finished run)
    and keeps its exported model's folder and chosen step."""
    start = recipe["start"]
    folder = start_work(recipe, work)
    run([PYTHON, os.path.abspath(__file__), "run", start["path"], "--work", folder, "--build", build], log)
    with open(os.path.join(folder, "state.json"), encoding="utf-8") as f:
        state = json.load(f)
    if "export" not in state["done"] or "chosen" not in state:
        raise RuntimeError("the run of %s in %s has no exported model" % (start["recipe"], folder))
    chosen = int(state["chosen"]["step"])
    if "step" in start and int(start["step"]) != chosen:
        raise RuntimeError("the run of %s in %s chose step %d, not the step %d this recipe starts from" % (
            start["recipe"], folder, chosen, int(start["step"])))
    WORK.state["start"] = dict(recipe=start["recipe"], work=os.path.realpath(folder), step=chosen)
    WORK.save()


def link_start_work(recipe, work, given):
    """Links a run of the start recipe made elsewhere (--start-work) as the work folder's start run."""
    if not recipe.get("start", {}).get("recipe"):
        raise RuntimeError("--start-work is for a recipe whose [start] names a recipe")
    given = os.path.abspath(given)
    if not os.path.isfile(os.path.join(given, "state.json")):
        raise RuntimeError("%s is no run of a recipe (it has no state.json)" % given)
    link = start_work(recipe, work)
    if os.path.lexists(link):
        if os.path.realpath(link) != os.path.realpath(given):
            raise RuntimeError("%s is already the run %s, not %s" % (link, os.path.realpath(link), given))
        return
    os.makedirs(os.path.dirname(link), exist_ok=True)
    os.symlink(given, link)


def run_pool(cmds, procs, log):
    """Runs the data commands [(key, item, cmd)] not yet done, as many at once as their processes fit
    in procs, in order wherever one fits; each is marked done as it ends. Two commands of one tool
    other than make_lines.py never share an output folder at once (receipt_page_lines.py makes its
    resources' copy there anew); make_lines.py's runs do, as a group's do.
    Raises once the running ones have ended if one failed."""
    waiting = [c for c in cmds if not WORK.done(c[0])]
    running, failed = [], []
    with open(log, "a", encoding="utf-8") as f:
        while waiting or running:
            free = procs - sum(min(int(item.get("procs", 2)), procs) for _, item, _, _, _ in running)
            for c in list(waiting):
                key, item, cmd = c
                need = min(int(item.get("procs", 2)), procs)
                tool = item.get("tool", "make_lines")
                shared = tool != "make_lines" and any(
                    i.get("tool", "make_lines") == tool and i.get("dir", "data") == item.get("dir", "data")
                    for _, i, _, _, _ in running)
                if need <= free and not shared and not failed:
                    f.write("\n$ %s &\n" % " ".join(shlex.quote(x) for x in cmd))
                    f.flush()
                    running.append((key, item, cmd, subprocess.Popen(cmd, stdout=f, stderr=subprocess.STDOUT),
                                    time.time()))
                    waiting.remove(c)
                    free -= need
            if failed and not running:
                break
            time.sleep(1)
            for r in list(running):
                key, item, cmd, proc, began = r
                if proc.poll() is None:
                    continue
                running.remove(r)
                if proc.returncode == 0:
                    WORK.mark(key, time.time() - began)
                else:
                    WORK.add_time(key, time.time() - began)
                    failed.append("%s failed (exit status %d)" % (" ".join(cmd[1:3]), proc.returncode))
    if failed:
        raise RuntimeError("%s: see %s" % ("; ".join(failed), log))


def steps_of(recipe, work, build, procs=None):
    """(key, description, function) of every step of the recipe, in order; procs: the processes the
    data commands share, run side by side (None: group by group, as the recipe has them)."""
    log = os.path.join(work, "recipe.log")
    steps = []
    if recipe.get("start", {}).get("recipe"):
        steps.append(("start", [PYTHON, os.path.abspath(__file__), "run", recipe["start"]["path"], "--work",
                                start_work(recipe, work), "--build", build],
                      lambda: start_run(recipe, work, build, log)))
    items = recipe.get("data", [])
    if procs is not None and items:
        # Each command its own step; the group's key (of a run made group by group) counts too.
        pool = [("data-%d" % k, item, data_command(item, work, build)) for k, item in enumerate(items)]
        steps.append(("data", [" ; ".join(" ".join(c) for _, _, c in pool)], lambda: run_pool(pool, procs, log)))
        items = []
    k = 0
    while k < len(items):
        # Consecutive data commands of one group run at once (their processes counted together).
        group = [k]
        while items[k].get("group") is not None and group[-1] + 1 < len(items) and \
                items[group[-1] + 1].get("group") == items[k].get("group"):
            group.append(group[-1] + 1)
        cmds = [data_command(items[j], work, build) for j in group]
        key = "data-%d" % k if len(group) == 1 else "data-%d-%d" % (group[0], group[-1])
        steps.append((key, [" & ".join(" ".join(c) for c in cmds)], lambda cmds=cmds: run_all(cmds, log)))
        k = group[-1] + 1
    for k, stage in enumerate(recipe["stage"]):
        def train(k=k):
            # Counted on from the start step, known once a start recipe's run has chosen it.
            ends = stage_ends(recipe)
            at = last_step(work)
            if at is not None and at >= ends[k]:
                return
            # The stage's schedule is stored in its first checkpoint: given again only until then.
            begun = at is not None and at > (ends[k - 1] if k else start_step(recipe))
            run(stage_command(recipe, k, work, resume=at is not None, new_schedule=not begun), log)
        steps.append(("stage-%d" % k, stage_command(recipe, k, work, k > 0, True), train))
    choose = recipe["choose"]
    vshards = ",".join(choose["shards"])
    model_dir = os.path.join(work, "model")

    def pick():
        out = run([PYTHON, os.path.join(HERE, "validate.py"), "--data", os.path.join(work, "data"), "--shards",
                   vshards] + checkpoints(work)[-choose.get("last", 8):], log, capture=True)
        rows = table_rows(out)
        if not rows:
            raise RuntimeError("validate.py measured no checkpoint: see %s" % log)
        best = min(rows, key=lambda r: r[3])
        WORK.state["chosen"] = dict(checkpoint=best[0], step=int(best[1]), table=out)
        WORK.save()
    steps.append(("choose", ["validate.py", "--shards", vshards, "(the last checkpoints)"], pick))

    rnnmodel = os.path.join(build, "tools", "rnntrain", "rnnmodel")
    averaging = recipe.get("average")

    def average():
        chosen = os.path.join(work, "run", WORK.state["chosen"]["checkpoint"])
        start = start_model(recipe, work)[0]
        folders = []
        for w in averaging["weights"]:
            folder = os.path.join(work, "average", "w-%g" % w)
            if w >= 1.0:
                run([PYTHON, os.path.join(HERE, "export.py"), chosen, folder, "--name", recipe["model"],
                     "--rnnmodel", rnnmodel], log)
            else:
                run([PYTHON, os.path.join(HERE, "average.py"), "--rnnmodel", rnnmodel, "--name", recipe["model"],
                     "--weights", "%g,%g" % (1.0 - w, w), folder, start, chosen], log)
            folders.append(folder)
        out = run([PYTHON, os.path.join(HERE, "validate.py"), "--data", os.path.join(work, "data"), "--shards",
                   vshards] + folders + [start], log, capture=True)
        rows = table_rows(out)
        names = choose["shards"]
        base = dict(zip(names, (float(c) for c in rows[-1][2])))
        keep = averaging.get("keep", names)
        tolerance = float(averaging.get("tolerance", 0.0))
        picked, kept = len(folders) - 1, False  # the lightest share of the fine-tune when none keeps every shard
        for k, row in enumerate(rows[:len(folders)]):
            figures = dict(zip(names, (float(c) for c in row[2])))
            if all(figures[n] <= base[n] + tolerance for n in keep):
                picked, kept = k, True
                break
        WORK.state["averaged"] = dict(weight=averaging["weights"][picked], folder=folders[picked], table=out,
                                      kept=kept)
        WORK.save()
    if averaging:
        if not recipe.get("start"):
            raise ValueError("[average] needs a [start] model to average with")
        steps.append(("average", ["average.py", "(the chosen checkpoint and the start model)"] +
                      ["%g" % w for w in averaging["weights"]], average))

    def export():
        chosen = os.path.join(work, "run", WORK.state["chosen"]["checkpoint"])
        os.makedirs(model_dir, exist_ok=True)
        if averaging:
            folder = WORK.state["averaged"]["folder"]
            for suffix in (".rnn", "_net.prototxt", ".caffemodel"):
                shutil.copyfile(os.path.join(folder, recipe["model"] + suffix),
                                os.path.join(model_dir, recipe["model"] + suffix))
        else:
            run([PYTHON, os.path.join(HERE, "export.py"), chosen, model_dir, "--name", recipe["model"],
                 "--rnnmodel", rnnmodel], log)
        document = recipe.get("export", {}).get("document_from")
        if document:
            # The start model's document (its page segmentor and settings), for a fine-tune that
            # keeps the alphabet and the network's shape.
            shutil.copyfile(os.path.join(TREE, document, recipe["model"] + ".rnn"),
                            os.path.join(model_dir, recipe["model"] + ".rnn"))
        kit_name = recipe.get("export", {}).get("kit_name")
        if kit_name:
            with open(os.path.join(model_dir, recipe["model"] + ".rnn"), encoding="utf-8") as f:
                text = kit_document(f.read(), recipe["model"], kit_name)
            with open(os.path.join(model_dir, kit_name + ".rnn"), "w", encoding="utf-8") as f:
                f.write(text)
            shutil.copyfile(os.path.join(model_dir, recipe["model"] + ".caffemodel"),
                            os.path.join(model_dir, kit_name + ".caffemodel"))
    steps.append(("export", ["export.py", "(the chosen checkpoint)", model_dir], export))
    for k, check in enumerate(recipe.get("check", [])):
        def measure(check=check, k=k):
            out = os.path.join(model_dir, "check-%d.md" % k)
            if check["kind"] == "validate":
                start = start_model(recipe, work)
                sources = [model_dir if averaging else os.path.join(work, "run", WORK.state["chosen"]["checkpoint"])]
                named = []
                if start:
                    folder, name, net = start
                    sources.append(folder)
                    named = ["--name", name] + (["--net", net] if net else [])
                text = run([PYTHON, os.path.join(HERE, "validate.py"), "--data", os.path.join(work, "data"),
                            "--shards", ",".join(check["shards"])] + named + sources, log, capture=True)
                with open(out, "w", encoding="utf-8") as f:
                    f.write(text)
                return
            cmd = [PYTHON, os.path.join(HERE, "eval_lines.py"), "--model", os.path.join(model_dir, recipe["model"] + ".rnn"),
                   "--qune-nn", os.path.join(build, "tools", "qune-nn", "qune-nn"),
                   "--rnnfeatures", os.path.join(build, "tools", "rnntrain", "rnnfeatures"), "--out", out]
            if check.get("rendered"):
                name = check["rendered"]
                cmd += ["--rendered", name if os.path.isabs(name) else os.path.join(work, name)]
            if check.get("real"):
                cmd += ["--real", shared_path(check["real"]), "--real-every", str(check.get("real_every", 1))]
            cmd += check.get("args", [])
            run(cmd, log)
        steps.append(("check-%d" % k, ["check", check["kind"]], measure))
    steps.append(("card", ["write", os.path.join(model_dir, "CARD.md")], lambda: write_card(recipe, work)))
    return steps


def write_card(recipe, work):
    model_dir = os.path.join(work, "model")
    done = WORK.state["done"]
    lines = ["# Model card: %s (recipe %s)" % (recipe["model"], recipe["name"]), "",
             "Made by `tools/rnntrain/recipe.py run %s --work DIR` from the tree; written %s." % (
                 RECIPE_PATH, datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")), ""]
    lines.append("Start: %s." % start_words(recipe))
    lines += ["", "## Data", "", "| step | command | wall time |", "|---|---|---|"]
    for k, item in enumerate(recipe.get("data", [])):
        if item.get("tool") == "page_lines":
            what = "page_lines.py %s (%d pages a shard" % (item["shards"], item.get("pages", 24))
        elif item.get("tool") == "receipt_page_lines":
            what = "receipt_page_lines.py %s (%d receipts" % (
                "--check" if item.get("check") else "--val" if item.get("val") else item["shards"],
                item["check"] if item.get("check") else item.get("pages", 20) * (2 if item.get("val") else 1)) + \
                ("" if item.get("check") or item.get("val") else " a shard")
        elif item.get("tool") == "receipt_box_lines":
            what = "receipt_box_lines.py %s%s (%d receipts" % (
                ("--mix %s " % item["mix"]) if item.get("mix") else "",
                "--check" if item.get("check") else "--val" if item.get("val") else item["shards"],
                item["check"] if item.get("check") else item.get("pages", 40)) + \
                ("" if item.get("check") or item.get("val") else " a shard")
        else:
            what = "make_lines.py %s (%s lines" % (" ".join(filter(None, (
                item["split"], item.get("shards"), ("--" + item["flag"]) if item.get("flag") else None))),
                item.get("lines", "default"))
        key = [d for d in done if d == "data-%d" % k or re.fullmatch(r"data-(\d+)-(\d+)", d) and
               int(d.split("-")[1]) <= k <= int(d.split("-")[2])]
        lines.append("| data-%d | %s, into %s, %d processes) | %s |" % (
            k, what, item.get("dir", "data"), item.get("procs", 2),
            _time(done.get(key[0])) + (" (group %s)" % item["group"] if item.get("group") is not None else "")
            if key else "-"))
    shards = sorted(glob.glob(os.path.join(work, "data", "train-*.npz")))
    lines += ["", "%d training shards in `data/`." % len(shards), "", "## Stages", "",
              "| stage | steps | to step | rate | schedule | workers | wall time |", "|---|---|---|---|---|---|---|"]
    for k, (stage, end) in enumerate(zip(recipe["stage"], stage_ends(recipe))):
        lines.append("| %d | %d | %d | %g .. %g | %s | %d | %s |" % (
            k, stage["steps"], end, stage["lr"], stage.get("lr_min", stage["lr"]), stage.get("schedule", "constant"),
            stage.get("workers", 4), _time(done.get("stage-%d" % k))))
    chosen = WORK.state.get("chosen", {})
    lines += ["", "## Chosen checkpoint", "", "`%s` (step %s), the lowest error over all characters of %s:" % (
        chosen.get("checkpoint"), chosen.get("step"), ", ".join(recipe["choose"]["shards"])), "",
        chosen.get("table", "").strip(), ""]
    averaged = WORK.state.get("averaged")
    if averaged:
        shares = ", ".join("%g" % w for w in recipe["average"]["weights"])
        keep = ", ".join(recipe["average"].get("keep", recipe["choose"]["shards"]))
        tolerance = float(recipe["average"].get("tolerance", 0.0))
        if averaged.get("kept", True):
            why = ("the largest share of the fine-tune of %s whose every validation shard of %s reads within %g of "
                   "the start model's error" % (shares, keep, tolerance))
        else:
            why = ("no share of the fine-tune of %s read every validation shard of %s within %g of the start "
                   "model's error, so the smallest share was taken" % (shares, keep, tolerance))
        lines += ["## Averaged with the start model", "",
                  "The model is %g of the chosen checkpoint and %g of the start model (`average.py`): %s (the start "
                  "model is the table's last row):" % (averaged["weight"], 1.0 - averaged["weight"], why), "",
                  averaged["table"].strip(), ""]
    for k, check in enumerate(recipe.get("check", [])):
        path = os.path.join(model_dir, "check-%d.md" % k)
        lines += ["## Check %d: %s" % (k, check.get("title", check["kind"])), ""]
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                lines.append(f.read().strip())
        lines.append("")
    total = sum(v.get("seconds", 0) for v in done.values())
    lines += ["Wall time of all steps: %s." % _time({"seconds": total}), ""]
    with open(os.path.join(model_dir, "CARD.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def start_words(recipe):
    """The card's words for where the weights came from."""
    start = recipe.get("start")
    if not start:
        return "random weights"
    if "recipe" in start:
        made = WORK.state.get("start", {})
        return ("the model %s exported by the recipe %s (`%s`) at the step its run chose, %s, the run made "
                "first in `%s/%s`%s" % (
                    start["loaded"]["model"], start["recipe"], os.path.relpath(start["path"], TREE), made.get("step"),
                    START_FOLDER, start["recipe"], " (here `%s`)" % made["work"] if made.get("work") else ""))
    return "the model %s in `%s` at step %d (imported from the kit's files)" % (
        start.get("name", recipe["model"]), start["from"], start_step(recipe))


def _time(entry):
    if not entry:
        return "-"
    s = int(entry.get("seconds", 0))
    return "%d h %02d min" % (s // 3600, (s % 3600) // 60)


WORK = None
RECIPE_PATH = None


def main():
    global WORK, RECIPE_PATH
    p = argparse.ArgumentParser()
    p.add_argument("action", choices=["run", "show"])
    p.add_argument("recipe")
    p.add_argument("--work")
    p.add_argument("--build", default=os.path.join(TREE, "build-release"))
    p.add_argument("--until", help="stop after this step (start, data-N, stage-N, choose, export, check-N, card)")
    p.add_argument("--start-work", help="a run of the start recipe made elsewhere, linked as the work folder's "
                                        "start run (resumed there if not finished) instead of made anew")
    p.add_argument("--procs", type=int, help="the processes the data commands share, run side by side as "
                                             "many at once as fit (default: group by group)")
    a = p.parse_args()
    if a.procs is not None and a.procs < 1:
        sys.exit("recipe.py: --procs takes a positive number of processes")
    try:
        recipe = load(a.recipe)
    except (OSError, ValueError, tomllib.TOMLDecodeError) as e:
        sys.exit("recipe.py: %s" % e)
    RECIPE_PATH = os.path.relpath(os.path.abspath(a.recipe), TREE)
    if a.action == "show":
        WORK = Work(None)
        try:
            steps = steps_of(recipe, a.work or "WORK", a.build, a.procs)
        except ValueError as e:
            sys.exit("recipe.py: %s" % e)
        for key, cmd, _ in steps:
            print("%s: %s" % (key, " ".join(shlex.quote(c) for c in cmd)))
        return
    if not a.work:
        sys.exit("recipe.py: run needs --work DIR")
    WORK = Work(a.work)
    if a.start_work:
        try:
            link_start_work(recipe, a.work, a.start_work)
        except (RuntimeError, OSError) as e:
            sys.exit("recipe.py: %s" % e)
    try:
        steps = steps_of(recipe, a.work, a.build, a.procs)
    except ValueError as e:
        sys.exit("recipe.py: %s" % e)
    for key, cmd, step in steps:
        if WORK.done(key):
            if a.until == key:
                break
            continue
        print("%s: %s" % (key, " ".join(shlex.quote(c) for c in cmd)), flush=True)
        began = time.time()
        try:
            step()
        except (RuntimeError, OSError) as e:
            WORK.add_time(key, time.time() - began)
            sys.exit("recipe.py: %s: %s" % (key, e))
        except KeyboardInterrupt:
            WORK.add_time(key, time.time() - began)
            raise
        WORK.mark(key, time.time() - began)
        if a.until == key:
            break


if __name__ == "__main__":
    main()
