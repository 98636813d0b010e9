#!/usr/bin/python3
"""recipe.py on a small recipe: a recipe that asks more workers than the machine's share is refused,
a data item of the page road's own lines runs page_lines.py and a data item of an unknown tool is refused,
the card tells a share that kept the validation shards from the smallest share taken when none did;
a run stopped after its first stage goes on from the checkpoint it left (the second stage resumes at
the first one's last step with its own schedule, held to the start model's readings), the steps done are not run again, the model is
exported with the start model's document, and the card names the data, the stages and the choice;
the data commands run side by side on the processes --procs gives make the same shards as the run
made group by group, each marked done as it ends (a failed one alone left to do), and a run made
group by group takes them as done; a run from the kit's receipt weights (lgc's network shared)
trains on from their step; a recipe
whose [start] names another recipe makes that recipe's run first inside its work folder, or links a
finished run of it (--start-work) without training it again, and trains on from the model it exported
at the step it chose; a state written by hand with the steps done alone is taken as it is.

usage: check_recipe.py BUILD_DIR WORKDIR
Exit 0 on success, 1 on a failure, 77 when torch, numpy or the Pango bindings are missing.
"""
import json
import os
import shutil
import subprocess
import sys

try:
    import numpy  # noqa: F401
    import torch
    import gi  # noqa: F401
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

BUILD, WORK = sys.argv[1:3]
HERE = os.path.dirname(os.path.abspath(__file__))
RECIPE_PY = os.path.join(os.path.dirname(HERE), "recipe.py")
TREE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, HERE)
from checks import check, exit_status  # noqa: E402

RECIPE = '''name = "tiny"
model = "lgc"
[start]
from = "resources/kit/rnn"
step = 37300
[[data]]
split = "train"
shards = "600:601"
lines = 12
procs = 1
group = "a"
[[data]]
split = "val"
lines = 8
procs = 1
group = "a"
[[data]]
split = "val"
flag = "receipt"
lines = 8
procs = 1
[[stage]]
steps = 4
lr = 0.00001
schedule = "cosine"
lr_min = 0.000001
workers = 1
max_columns = 3000
save_steps = 2
port = 29677
[[stage]]
steps = 2
lr = 0.000005
schedule = "constant"
workers = 1
max_columns = 3000
save_steps = 2
port = 29677
distill_weight = 0.5
[choose]
shards = ["val-00000", "val-00006"]
last = 3
[average]
weights = [1.0, 0.5]
keep = ["val-00000"]
tolerance = 1.0
[export]
document_from = "resources/kit/rnn"
kit_name = "receipt"
[[check]]
kind = "validate"
title = "validation"
shards = ["val-00000", "val-00006"]
'''


def recipe(folder, text, name="tiny"):
    path = os.path.join(folder, name + ".toml")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def run(*args):
    return subprocess.run([sys.executable, RECIPE_PY] + list(args), capture_output=True, text=True)


def step_of(path):
    return int(torch.load(path, map_location="cpu", weights_only=False)["step"])


def card_of_averaging(kept):
    """The card recipe.py writes for a run whose averaging kept (or did not keep) every shard."""
    sys.path.insert(0, os.path.dirname(RECIPE_PY))
    import recipe as r
    import tomllib
    folder = os.path.join(WORK, "card-%s" % kept)
    os.makedirs(os.path.join(folder, "model"), exist_ok=True)
    r.WORK, r.RECIPE_PATH = r.Work(folder), "tiny.toml"
    r.WORK.state["averaged"] = dict(weight=0.5, folder=folder, table="| w |", kept=kept)
    r.write_card(tomllib.loads(RECIPE), folder)
    with open(os.path.join(folder, "model", "CARD.md"), encoding="utf-8") as f:
        return f.read()


def state_of_steps_done_alone():
    """A state holding only the steps done (written by hand for a folder linking another run's data)
    takes a step's time and marks it done."""
    sys.path.insert(0, os.path.dirname(RECIPE_PY))
    import recipe as r
    folder = os.path.join(WORK, "state-by-hand")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "state.json"), "w", encoding="utf-8") as f:
        json.dump({"done": {"data-0": {"seconds": 1.0}}}, f)
    w = r.Work(folder)
    w.add_time("stage-0", 2.0)
    w.mark("stage-0", 3.0)
    with open(os.path.join(folder, "state.json"), encoding="utf-8") as f:
        state = json.load(f)
    check(state["done"]["stage-0"]["seconds"] == 5.0 and w.done("data-0"),
          "a state holding the steps done alone takes a stage's time and marks it done")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    state_of_steps_done_alone()
    # The card tells a share that kept the validation shards from the smallest share taken when none did.
    card = card_of_averaging(True)
    check("the largest share of the fine-tune of 1, 0.5" in card and "no share" not in card,
          "the card names the largest share that kept every shard")
    card = card_of_averaging(False)
    check("no share of the fine-tune of 1, 0.5 read every validation shard of val-00000 within 1" in card
          and "the smallest share was taken" in card and "the largest share" not in card,
          "the card says so when no share kept every shard and the smallest was taken")
    greedy = recipe(WORK, RECIPE.replace("workers = 1\nmax_columns = 3000\nsave_steps = 2\nport = 29677\n[[stage]]",
                                         "workers = 7\nmax_columns = 3000\nsave_steps = 2\nport = 29677\n[[stage]]"))
    r = run("show", greedy)
    check(r.returncode != 0 and "at most 6 workers" in r.stderr, "a stage of more than 6 workers is refused")
    # Kinds held at weights of their own reach train.py as --distill-kinds; a stage without them
    # is shown as before, and weights without a distill_weight, or not numbers, are refused.
    held = "distill_weight = 0.5\n"
    r = run("show", recipe(WORK, RECIPE.replace(held, held + "distill_kinds = { plain = 8, receipt = 0.25 }\n")))
    check(r.returncode == 0 and "--distill-weight 0.5 --distill-skip receipt --distill-kinds plain=8.0,receipt=0.25"
          in r.stdout, "a stage's kinds and weights reach train.py (%s)" % (r.stdout + r.stderr)[-400:])
    r = run("show", recipe(WORK, RECIPE))
    check(r.returncode == 0 and "--distill-weight 0.5" in r.stdout and "--distill-kinds" not in r.stdout,
          "a stage without kinds of its own is shown as before")
    for bad, why in ((RECIPE.replace(held, "distill_kinds = { plain = 8 }\n"), "needs its distill_weight"),
                     (RECIPE.replace(held, held + 'distill_kinds = { plain = "8" }\n'), "weights of 0 or more"),
                     (RECIPE.replace(held, held + "distill_kinds = { plain = -1 }\n"), "weights of 0 or more")):
        r = run("show", recipe(WORK, bad))
        check(r.returncode != 0 and why in r.stderr, "distill_kinds %s is refused (%s)" % (why, r.stderr.strip()[-200:]))
    # Data items of the page road's own lines: page_lines.py with the build's reader and resources;
    # a tool the recipe does not know, or page lines without their shards, are refused.
    pages = RECIPE.replace('[[stage]]', '[[data]]\ntool = "page_lines"\nshards = "900:902"\npages = 3\nprocs = 1\n'
                           '[[stage]]', 1)
    r = run("show", recipe(WORK, pages), "--work", "W", "--build", "B")
    shown = [line for line in r.stdout.splitlines() if "page_lines.py" in line]
    check(r.returncode == 0 and len(shown) == 1 and all(
        piece in shown[0] for piece in ("page_lines.py W/data", "--qune-ocr B/tools/qune-ocr/qune-ocr",
                                        "--resources B/resources/kit", "--rnnfeatures B/tools/rnntrain/rnnfeatures",
                                        "--shards 900:902", "--pages 3", "--procs 1")) and "make_lines.py train W/data" in r.stdout,
          "a page_lines item runs page_lines.py on the build's reader into the training folder (%s)" % r.stdout[-400:])
    for bad, why in ((pages.replace('tool = "page_lines"', 'tool = "pagelines"'), "is one of make_lines, page_lines"),
                     (pages.replace('shards = "900:902"\n', ''), "needs its shards")):
        r = run("show", recipe(WORK, bad))
        check(r.returncode != 0 and why in r.stderr, "a recipe whose data item %s is refused (%s)" % (why, r.stderr.strip()[-200:]))
    # A kit name that is not a plain file name is refused; a document that does not name its weights
    # once cannot be renamed.
    for bad in ("../receipt", "receipt.rnn", "re ceipt"):
        r = run("show", recipe(WORK, RECIPE.replace('kit_name = "receipt"', 'kit_name = "%s"' % bad)))
        check(r.returncode != 0 and "kit_name is a plain file name" in r.stderr, "the kit name %r is refused" % bad)
    sys.path.insert(0, os.path.dirname(RECIPE_PY))
    import recipe as r_module
    for document in ("<path>lgc_net.prototxt</path>", "<path>lgc.caffemodel</path><path>lgc.caffemodel</path>"):
        try:
            r_module.kit_document(document, "lgc", "receipt")
            check(False, "a document naming its weights other than once is refused (%s)" % document)
        except ValueError as e:
            check("not once" in str(e), "a document naming its weights other than once is refused (%s)" % e)
    path = recipe(WORK, RECIPE)
    work = os.path.join(WORK, "work")
    build = ["--work", work, "--build", BUILD]
    r = run("run", path, "--until", "stage-0", *build)
    check(r.returncode == 0, "the run up to the first stage ends well (%s)" % r.stderr.strip()[-300:])
    last = os.path.join(work, "run", "last.pt")
    check(os.path.exists(last) and step_of(last) == 37304, "the first stage trains from the start model's step to 37304")
    check(not os.path.exists(os.path.join(work, "model")), "a run stopped after a stage exports nothing")
    r = run("run", path, *build)
    check(r.returncode == 0, "the run goes on to its end (%s)" % r.stderr.strip()[-300:])
    check("data-" not in r.stdout and "stage-0" not in r.stdout, "the data and the first stage are not made again")
    check(os.path.exists(last) and step_of(last) == 37306, "the second stage resumes from the first one's checkpoint")
    with open(os.path.join(work, "run", "train.log"), encoding="utf-8") as f:
        log = f.read()
    check("resumed at step 37304" in log and '"kind": "constant"' in log,
          "the second stage resumes at step 37304 with its own schedule")
    check("held to the model lgc in %s at 0.5 times" % os.path.join(TREE, "resources/kit/rnn") in log
          and log.count("held to the model") == 1, "the second stage alone is held to the start model's readings")
    model = os.path.join(work, "model")
    for suffix in (".rnn", "_net.prototxt", ".caffemodel"):
        check(os.path.exists(os.path.join(model, "lgc" + suffix)), "the model's lgc%s is written" % suffix)
    with open(os.path.join(model, "lgc.rnn"), "rb") as a, open(os.path.join(TREE, "resources/kit/rnn/lgc.rnn"), "rb") as b:
        document = b.read()
        check(a.read() == document, "the model keeps the start model's document")
    # The kit's second name: the same document naming receipt.caffemodel, the same weights, the
    # network shared (no receipt_net.prototxt).
    kit_rnn = os.path.join(model, "receipt.rnn")
    written = open(kit_rnn, "rb").read() if os.path.exists(kit_rnn) else b""
    check(written == document.replace(b"<path>lgc.caffemodel</path>", b"<path>receipt.caffemodel</path>")
          and written != document and b"<path>lgc_net.prototxt</path>" in written,
          "receipt.rnn is the start model's document naming receipt.caffemodel and lgc_net.prototxt")
    with open(os.path.join(model, "lgc.caffemodel"), "rb") as a:
        weights = a.read()
    kit_weights = os.path.join(model, "receipt.caffemodel")
    check(os.path.exists(kit_weights) and open(kit_weights, "rb").read() == weights
          and not os.path.exists(os.path.join(model, "receipt_net.prototxt")),
          "receipt.caffemodel holds the model's weights and the network is shared")
    card_path = os.path.join(model, "CARD.md")
    card = open(card_path, encoding="utf-8").read() if os.path.exists(card_path) else ""
    check("recipe tiny" in card and "| 1 | 2 | 37306 |" in card and "make_lines.py train 600:601 (12 lines" in card and "make_lines.py val --receipt (8 lines" in card,
          "the card names the recipe, the stages and the data")
    check("The model is 1 of the chosen checkpoint" in card and "## Check 0: validation" in card,
          "the card names the averaging and the check figures")
    r = run("run", path, *build)
    check(r.returncode == 0 and r.stdout.strip() == "", "a finished run does nothing again")
    pooled_data(path, work)
    receipt_start(work)
    chained_start(work)
    return exit_status()


def pooled_data(path, first_work):
    """The data commands run side by side (--procs): the same shards as group by group, each command
    marked done as it ends; one that fails fails the run and is alone left to do; a run made group
    by group afterwards takes them as done."""
    import numpy
    for bad in ("0", "-2"):
        r = run("run", path, "--work", os.path.join(WORK, "pool-bad"), "--procs", bad)
        check(r.returncode != 0 and "positive number" in r.stderr, "--procs %s is refused" % bad)
    r = run("show", path, "--work", "W", "--build", "B", "--procs", "2")
    check(r.returncode == 0 and r.stdout.startswith("data: ") and r.stdout.count("make_lines.py") == 3
          and "data-" not in r.stdout, "with --procs the data commands are one step (%s)" % r.stdout[:300])
    # A box-line command of shards its material has not fails beside the others.
    failing = recipe(WORK, RECIPE.replace('[[stage]]', '[[data]]\ntool = "receipt_box_lines"\nshards = "1:2"\n'
                                          'procs = 1\n[[stage]]', 1), "pooled")
    work = os.path.join(WORK, "pool")
    r = run("run", failing, "--until", "data", "--work", work, "--build", BUILD, "--procs", "2")
    with open(os.path.join(work, "state.json"), encoding="utf-8") as f:
        done = json.load(f)["done"]
    check(r.returncode != 0 and "receipt_box_lines.py" in r.stderr and sorted(done) == ["data-0", "data-1", "data-2"],
          "a failing data command fails the run, the others marked done (%s; %s)" % (r.stderr.strip()[-200:], sorted(done)))
    for name in ("train-00600.npz", "val-00000.npz", "val-00006.npz"):
        a, b = os.path.join(first_work, "data", name), os.path.join(work, "data", name)
        same = os.path.exists(b)
        if same:
            with numpy.load(a) as x, numpy.load(b) as y:
                same = sorted(x.files) == sorted(y.files) and all(numpy.array_equal(x[k], y[k]) for k in x.files)
        check(same, "%s is the same made side by side as group by group" % name)
    r = run("run", path, "--until", "data-2", "--work", work, "--build", BUILD)
    check(r.returncode == 0 and r.stdout.strip() == "", "a run made group by group takes the pooled commands as done "
          "(%s)" % r.stdout[-300:])
    # Two runs of the page tool never share their output folder at once (each makes its resources'
    # copy there anew); beside make_lines.py's runs, or in another folder, it runs at once.
    sys.path.insert(0, os.path.dirname(RECIPE_PY))
    import recipe as r_module
    folder = os.path.join(WORK, "pool-order")
    os.makedirs(folder)
    trace = os.path.join(folder, "trace.txt")

    def command(name):
        return [sys.executable, "-c", "import time\nopen(%r, 'a').write('start %s\\n')\ntime.sleep(2)\n"
                "open(%r, 'a').write('end %s\\n')" % (trace, name, trace, name)]
    items = [("data-0", dict(split="train", procs=1), "lines"),
             ("data-1", dict(tool="receipt_page_lines", val=True, procs=1), "pages-a"),
             ("data-2", dict(tool="receipt_page_lines", shards="1500:1501", procs=1), "pages-b"),
             ("data-3", dict(tool="receipt_page_lines", check=2, dir="check/zoned", procs=1), "pages-c")]
    r_module.WORK = r_module.Work(folder)
    r_module.run_pool([(key, item, command(name)) for key, item, name in items], 4, os.path.join(folder, "log"))
    events = open(trace, encoding="utf-8").read().split()
    at = {(events[k], events[k + 1]): k for k in range(0, len(events), 2)}
    check(len(at) == 8 and at[("start", "pages-b")] > at[("end", "pages-a")]
          and at[("start", "pages-a")] < at[("end", "lines")] and at[("start", "pages-c")] < at[("end", "lines")],
          "the second page run waits for the first of its folder; beside make_lines.py and in another folder they "
          "run at once (%s)" % " ".join(events))
    check(sorted(r_module.WORK.state["done"]) == ["data-0", "data-1", "data-2", "data-3"], "each command is marked done")


def receipt_start(first_work):
    """A run that starts from the kit's receipt weights, which share lgc's network: it trains on
    from their step, and its validation check reads the start model beside the checkpoint."""
    text = RECIPE.replace('step = 37300', 'name = "receipt"\nnet = "lgc"\nstep = 40200')
    path = recipe(WORK, text)
    work = os.path.join(WORK, "receipt-start")
    os.makedirs(os.path.join(work, "data"))
    for name in os.listdir(os.path.join(first_work, "data")):
        os.symlink(os.path.join(first_work, "data", name), os.path.join(work, "data", name))
    r = run("show", path, "--work", work)
    check("--init-name receipt" in r.stdout and "--init-net lgc" in r.stdout and "--steps 40204" in r.stdout,
          "a start from the receipt weights names them and lgc's network (%s)" % r.stdout[-300:])
    r = run("run", path, "--until", "stage-0", "--work", work, "--build", BUILD)
    last = os.path.join(work, "run", "last.pt")
    check(r.returncode == 0 and os.path.exists(last) and step_of(last) == 40204,
          "the run from the receipt weights trains from their step (%s)" % r.stderr.strip()[-300:])
    with open(os.path.join(work, "run", "train.log"), encoding="utf-8") as f:
        check("started from the model receipt" in f.read(), "the log names the receipt weights as the start")
    validate = os.path.join(os.path.dirname(RECIPE_PY), "validate.py")
    kit = os.path.join(TREE, "resources", "kit", "rnn")
    args = [sys.executable, validate, "--data", os.path.join(work, "data"), "--shards", "val-00000", "--name", "receipt"]
    r = subprocess.run(args + ["--net", "lgc", kit], capture_output=True, text=True)
    check(r.returncode == 0 and "| rnn | model |" in r.stdout, "validate.py reads the receipt weights on lgc's network")
    r = subprocess.run(args + [kit], capture_output=True, text=True)
    check(r.returncode != 0 and "receipt_net.prototxt" in r.stderr,
          "without --net validate.py refuses the missing receipt_net.prototxt")


def link_data(source, work):
    """The shards of an earlier run linked into a new work folder, so that its data steps write none."""
    os.makedirs(os.path.join(work, "data"))
    for name in os.listdir(os.path.join(source, "data")):
        os.symlink(os.path.join(source, "data", name), os.path.join(work, "data", name))


def chained_start(tiny_work):
    """A recipe starting from the model the tiny recipe exports (the same folder's tiny.toml): its
    run is made first in the work folder's start/tiny, or a finished one linked by --start-work and
    not trained again; the training, its holding to the start's readings, the averaging and the
    validation check all take that model, from the step its run chose."""
    folder = os.path.join(WORK, "chain")
    os.makedirs(folder)
    recipe(folder, RECIPE)
    chain_text = RECIPE.replace('name = "tiny"', 'name = "chain"').replace(
        'from = "resources/kit/rnn"\nstep = 37300', 'recipe = "tiny"')
    chain = recipe(folder, chain_text, "chain")
    # Refused before anything runs: a loop of starts, a start that is not a plain recipe name, a
    # start naming both a recipe and a model folder, a start recipe that is not there.
    for bad, why in (('recipe = "bad"', "in a loop"), ('recipe = "../chain/tiny"', "plain name"),
                     ('recipe = "tiny"\nfrom = "resources/kit/rnn"', "not 'from'"),
                     ('recipe = "tiny2"', "tiny2.toml")):
        r = run("show", recipe(folder, chain_text.replace('recipe = "tiny"', bad), "bad"))
        check(r.returncode != 0 and why in r.stderr, "a start of %s is refused (%s)" % (bad, r.stderr.strip()[-200:]))
    r = run("show", chain, "--work", "W", "--build", "B")
    check(r.returncode == 0 and r.stdout.startswith("start: %s %s run %s --work W/start/tiny --build B" % (
        "/usr/bin/python3", RECIPE_PY, os.path.join(folder, "tiny.toml")))
        and "--steps START+4 " in r.stdout and "--init-from W/start/tiny/model --init-name lgc --init-step START" in r.stdout,
        "the plan makes the start run first and starts from its model (%s)" % r.stdout[:600])

    # Made inside the work folder: the start's run goes to its end, then the chain starts from it.
    made = os.path.join(WORK, "chain-made")
    link_data(tiny_work, os.path.join(made, "start", "tiny"))
    r = run("run", chain, "--until", "start", "--work", made, "--build", BUILD)
    start_run = os.path.join(made, "start", "tiny")
    check(r.returncode == 0 and os.path.exists(os.path.join(start_run, "model", "CARD.md"))
          and step_of(os.path.join(start_run, "run", "last.pt")) == 37306,
          "the start recipe's run is made to its end in start/tiny (%s)" % r.stderr.strip()[-300:])
    check(not os.path.exists(os.path.join(made, "run")), "a run stopped after its start trains nothing of its own")
    r = run("run", chain, "--until", "start", "--work", made, "--build", BUILD)
    check(r.returncode == 0 and r.stdout.strip() == "" and not os.path.exists(os.path.join(made, "run")),
          "the start made is not made again, and the run stops after it again")

    # A finished run linked: not trained again, the chain trained on from its chosen step.
    with open(os.path.join(tiny_work, "state.json"), encoding="utf-8") as f:
        tiny_state = f.read()
    chosen = json.loads(tiny_state)["chosen"]["step"]
    wrong = recipe(folder, chain_text.replace('recipe = "tiny"', 'recipe = "tiny"\nstep = %d' % (chosen + 1)), "wrong")
    r = run("run", wrong, "--work", os.path.join(WORK, "chain-wrong"), "--start-work", tiny_work, "--build", BUILD)
    check(r.returncode != 0 and "chose step %d, not the step %d" % (chosen, chosen + 1) in r.stderr,
          "a start step other than the one the start run chose is refused (%s)" % r.stderr.strip()[-200:])
    r = run("run", chain, "--work", os.path.join(WORK, "chain-none"), "--start-work", os.path.join(WORK, "card-True"),
            "--build", BUILD)
    check(r.returncode != 0 and "no run of a recipe" in r.stderr, "a start folder without a run's state is refused")
    work = os.path.join(WORK, "chain-linked")
    link_data(tiny_work, work)
    r = run("run", chain, "--work", work, "--start-work", tiny_work, "--build", BUILD)
    check(r.returncode == 0, "the chained run goes to its end (%s)" % r.stderr.strip()[-300:])
    with open(os.path.join(tiny_work, "state.json"), encoding="utf-8") as f:
        check(f.read() == tiny_state and step_of(os.path.join(tiny_work, "run", "last.pt")) == 37306,
              "the linked start run is not trained again")
    last = os.path.join(work, "run", "last.pt")
    check(os.path.exists(last) and step_of(last) == chosen + 6, "the chain trains on from the start's chosen step")
    start_model = os.path.join(work, "start", "tiny", "model")
    with open(os.path.join(work, "run", "train.log"), encoding="utf-8") as f:
        log = f.read()
    check("started from the model lgc in %s at step %d" % (start_model, chosen) in log
          and "held to the model lgc in %s" % start_model in log,
          "the chain starts from and is held to the start run's exported model")
    with open(os.path.join(work, "recipe.log"), encoding="utf-8") as f:
        commands = f.read()
    check(commands.count(start_model) >= 5 and os.path.join(TREE, "resources", "kit", "rnn") not in commands,
          "the averaging and the validation check read the start run's model, not the kit's")
    card_path = os.path.join(work, "model", "CARD.md")
    card = open(card_path, encoding="utf-8").read() if os.path.exists(card_path) else ""
    check("recipe chain" in card and "the recipe tiny (`%s`)" % os.path.relpath(os.path.join(folder, "tiny.toml"), TREE)
          in card and "its run chose, %d," % chosen in card and "(here `%s`)" % os.path.realpath(tiny_work) in card,
          "the card names the start recipe, its chosen step and its run (%s)" % card[:500])


if __name__ == "__main__":
    sys.exit(main())
