#!/usr/bin/python3
"""The training tool's rules, checked on small cases: the alphabet never makes label 0 a target
and keeps the space and the blank last; the exporter's networks compute in the kit what torch
computes (gate order, the one summed bias, both directions, the frames of the convolution),
with the exact and the fast activations; the learning-rate schedules, and the one a resumed
run follows; the lines of new shards read more than once an epoch; a model read back from the
kit's files (train.py --init-from) exports to the same bytes and trains on from its step.

usage: check_training.py QUNE_NN RNNMODEL WORKDIR
Exit 0 on success, 1 on a failure, 77 when torch, numpy or protobuf is missing.
"""
import argparse
import os
import subprocess
import sys

try:
    import numpy
    import torch
    import google.protobuf  # noqa: F401
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

QUNE_NN, RNNMODEL, WORK = sys.argv[1:4]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import alphabet as alpha  # noqa: E402
import export  # noqa: E402
import netdef  # noqa: E402
import train  # noqa: E402

from checks import check, exit_status  # noqa: E402


def alphabet_rules():
    a = alpha.alphabet("lgc")
    check(a[0] == "\ufffd" and a.count("\ufffd") == 1, "label 0 is the reject placeholder and only label 0")
    check(" " in a and len(set(a)) == len(a), "the space is a label, no character is two")
    check(alpha.blank("lgc") == len(a), "the blank is the label after the alphabet")
    cases = [("Grüße aus Köln, 12,50 €", True), ("Ελληνικά κείμενα", True), ("Съешь же ещё", True),
             ("façade naïve œuvre ¿qué? år", True), ("x\ufffdy", False), ("日本", False), ("tab\there", False)]
    for text, ok in cases:
        labels = alpha.encode(text, "lgc")
        check((labels is not None) == ok, "%r %s" % (text, "is encoded" if ok else "is refused"))
        if labels is not None:
            check(0 not in labels and alpha.blank("lgc") not in labels, "%r: no target is label 0 or the blank" % text)


def schedule_rules():
    """The learning rate along a schedule, and which schedule a resumed run follows."""
    cosine = dict(kind="cosine", lr=0.002, lr_min=0.0001, start=3825, steps=2000)
    halving = dict(kind="step", lr=0.002, lr_min=0.0003, start=100, steps=50)
    cases = [(cosine, 0, 0.002), (cosine, 3825, 0.002), (cosine, 4825, 0.00105), (cosine, 5825, 0.0001),
             (cosine, 9000, 0.0001), (halving, 149, 0.002), (halving, 150, 0.001), (halving, 200, 0.0005),
             (halving, 250, 0.0003), (dict(kind="constant", lr=0.002, lr_min=0, start=0, steps=0), 10 ** 6, 0.002)]
    for schedule, step, lr in cases:
        got = train.lr_at(schedule, step)
        check(abs(got - lr) < 1e-9, "%s schedule at step %d: lr %.6g (expected %.6g)" % (schedule["kind"], step, got, lr))

    def args(*argv):
        p = argparse.ArgumentParser()
        for flag, kind in (("--schedule", str), ("--lr", float), ("--lr-min", float), ("--decay-steps", int)):
            p.add_argument(flag, type=kind, default=None if flag != "--decay-steps" else 0)
        a = p.parse_args(list(argv))
        a.lr_min = 1e-4 if a.lr_min is None else a.lr_min
        return a
    new = train.schedule_of(args("--schedule", "cosine", "--lr", "0.002", "--decay-steps", "2000"), 3825, None)
    check(new == cosine, "a new cosine schedule starts at the resumed step: %s" % new)
    check(train.schedule_of(args(), 4000, cosine) == cosine, "--resume without --schedule goes on with the stored one")
    old = train.schedule_of(args("--lr", "0.002"), 3825, None)
    check(old["kind"] == "constant" and train.lr_at(old, 5000) == 0.002, "an older checkpoint without one keeps --lr")
    # A warm restart: a new cosine given on resuming a run at its floor starts again from the
    # resumed step, and comes back down to the floor at the end of its steps.
    warm = train.schedule_of(args("--schedule", "cosine", "--lr", "0.0003", "--decay-steps", "2500"), 32400, cosine)
    check(warm["start"] == 32400 and warm["lr"] == 0.0003, "a new schedule on resume replaces the stored one: %s" % warm)
    check(abs(train.lr_at(warm, 32400) - 0.0003) < 1e-12 and abs(train.lr_at(warm, 34900) - 0.0001) < 1e-12
          and train.lr_at(warm, 33650) < 0.0003, "the warm restart's rates: %s" % warm)
    given = train.schedule_of(args("--lr", "0.0005"), 4000, cosine)
    check(given["kind"] == "constant" and given["lr"] == 0.0005, "--lr given on resume replaces the stored schedule")


def repeat_rules():
    """Shards from --repeat-from on come --repeat times in a worker's lines; the others once, and
    lines too narrow for their labels never."""
    import json
    folder = os.path.join(WORK, "shards")
    os.makedirs(folder, exist_ok=True)
    texts = ["ab", "cde", "xyzzy plugh"]  # the last needs more frames than its 40 columns give
    lengths = numpy.array([40, 40, 40], numpy.int32)
    grey = numpy.full((120, 32), 200, numpy.uint8)
    for k in (3, 7, 8):
        numpy.savez(os.path.join(folder, "train-%05d.npz" % k), grey=grey, lengths=lengths,
                    meta=numpy.array(json.dumps([{"text": t} for t in texts])))
    number = lambda path: int(os.path.basename(path).split("-")[1].split(".")[0])  # noqa: E731
    data = train.Shards("lgc", repeat=lambda path: 3 if number(path) >= 7 else 1)
    data.refresh(folder)
    got = sorted(len(line[1]) for line in data.lines)
    check(got == [2] * 7 + [3] * 7, "lines of shards 3, 7 and 8 with shards from 7 read 3 times: %s" % got)


def parity(case, maps, hidden, layers, widths):
    """A small random network exported and run by the kit, against torch."""
    torch.manual_seed(hidden * 31 + layers)
    net = netdef.LineNet(32, alpha.blank("lgc") + 1, maps, hidden, layers)
    with torch.no_grad():  # biases away from zero, so that a lost or misplaced bias shows
        for name, p in net.named_parameters():
            if "bias" in name:
                p.uniform_(-1, 1)
    state = dict(config=net.config, model="lgc", net=net.state_dict(), step=0, val_cer=1.0)
    folder = os.path.join(WORK, case)
    os.makedirs(folder, exist_ok=True)
    checkpoint = os.path.join(folder, "net.pt")
    torch.save(state, checkpoint)
    subprocess.run([sys.executable, os.path.join(os.path.dirname(HERE), "export.py"), checkpoint, folder,
                    "--name", "m", "--rnnmodel", RNNMODEL], check=True, stdout=subprocess.DEVNULL)
    rng = numpy.random.default_rng(7)
    for width in widths:
        x = rng.uniform(-1, 1, (32, width)).astype(numpy.float32)
        blob = os.path.join(folder, "in-%d.npy" % width)
        numpy.save(blob, x[None, None])
        with torch.no_grad():
            logits, _ = net(torch.from_numpy(x[None]), None)
            reference = torch.softmax(logits[:, 0].double(), -1).numpy()
        for mode, extra, tol in (("exact", ["--exact"], 1e-4), ("fast", [], 0.05)):
            out = os.path.join(folder, "out-%d-%s.npy" % (width, mode))
            subprocess.run([QUNE_NN, "forward", os.path.join(folder, "m_net.prototxt"),
                            os.path.join(folder, "m.caffemodel"), "--input", "data=" + blob,
                            "--output", "prob=" + out] + extra, check=True)
            prob = numpy.load(out)
            prob = prob.reshape(-1, prob.shape[-1])
            same_shape = prob.shape == reference.shape and prob.shape[0] == netdef.frames(width)
            # Log-probabilities: the outputs of a small random net are all near 1/L.
            diff = float(numpy.abs(numpy.log(prob) - numpy.log(reference)).max()) if same_shape else float("inf")
            check(same_shape and diff <= tol, "%s, %d columns, %s: %d frames, max log-probability difference %.3g (bound %g)"
                  % (case, width, mode, prob.shape[0], diff, tol))


MODEL_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "..", "resources", "kit", "rnn"))


def import_rules():
    """A model read back into torch (train.py --init-from) is the model: exported again, the
    committed files come out byte for byte; a random network with both torch biases computes
    after the round trip what it computed before; files of another form are refused; a run
    started from a model counts on from its step with its weights."""
    pb = export.schema(export.DEFAULT_PROTO)
    net_path, weights_path = os.path.join(MODEL_DIR, "lgc_net.prototxt"), os.path.join(MODEL_DIR, "lgc.caffemodel")
    net, config = export.read_kit(pb, net_path, weights_path)
    with open(weights_path, "rb") as f:
        committed = f.read()
    again = export.weights_bytes(pb, "lgc", config, export.kit_blobs(net))
    check(again == committed, "the committed weights read and exported again are the same %d bytes (%d written)" % (
        len(committed), len(again)))
    with open(net_path, encoding="utf-8") as f:
        check(export.net_text("lgc", config) == f.read(), "the committed network description is written again as it is")

    torch.manual_seed(5)
    small = netdef.LineNet(32, alpha.blank("lgc") + 1, 4, 6, 2)
    with torch.no_grad():  # both biases away from zero: a lost or misplaced one shows
        for name, q in small.named_parameters():
            if "bias" in name:
                q.uniform_(-1, 1)
    folder = os.path.join(WORK, "import")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "m_net.prototxt"), "w") as f:
        f.write(export.net_text("m", small.config))
    with open(os.path.join(folder, "m.caffemodel"), "wb") as f:
        f.write(export.weights_bytes(pb, "m", small.config, export.kit_blobs(small)))
    back, back_config = export.read_kit(pb, os.path.join(folder, "m_net.prototxt"), os.path.join(folder, "m.caffemodel"))
    check(back_config == small.config, "the configuration read back: %s" % back_config)
    x = torch.from_numpy(numpy.random.default_rng(3).uniform(-1, 1, (2, 32, 30)).astype(numpy.float32))
    small.eval()
    with torch.no_grad():
        diff = float((small(x, [30, 17])[0] - back(x, [30, 17])[0]).abs().max())
    check(diff <= 1e-5, "the network read back computes what it computed (largest difference %.3g)" % diff)

    # Refused: files that are not a network of the training's form.
    with open(os.path.join(folder, "m_net.prototxt"), encoding="utf-8") as f:
        text = f.read()
    bad = [("stride 1", text.replace("stride_w: 2", "stride_w: 1"), None),
           ("no output layer", text.replace('name: "scores"', 'name: "logits"'), None),
           ("a layer more", text + 'layer { name: "extra" type: "ReLU" bottom: "prob" top: "prob" }\n', None),
           ("weights of another size", text.replace("num_output: 6 ", "num_output: 7 "), None),
           ("weights cut short", None, b"\x0a\x01m"),
           ("weights not a message", None, b"\xff\xff\xff\xff")]
    for case, description, weights in bad:
        net_file, weights_file = os.path.join(folder, "bad_net.prototxt"), os.path.join(folder, "bad.caffemodel")
        with open(net_file, "w") as f:
            f.write(description if description is not None else text)
        with open(weights_file, "wb") as f:
            f.write(weights if weights is not None else open(os.path.join(folder, "m.caffemodel"), "rb").read())
        try:
            export.read_kit(pb, net_file, weights_file)
            refused = False
        except ValueError:
            refused = True
        except Exception as e:  # a parse error of protobuf is a refusal of its own kind
            refused = type(e).__name__ in ("ParseError", "DecodeError")
        check(refused, "read_kit refuses %s" % case)

    # A run from a model: its first checkpoint is at --init-step + 1, with the model's weights
    # where the rate is 0.
    run = os.path.join(WORK, "init-run")
    for old in (os.path.join(run, f) for f in (os.listdir(run) if os.path.isdir(run) else [])):
        os.remove(old)
    r = subprocess.run([sys.executable, os.path.join(os.path.dirname(HERE), "train.py"), "--data",
                        os.path.join(WORK, "shards"), "--run", run, "--workers", "1", "--init-from", folder,
                        "--init-name", "m", "--init-step", "100", "--steps", "101", "--save-steps", "1",
                        "--lr", "0", "--max-columns", "200"], capture_output=True, text=True)
    saved = os.path.join(run, "step-0000101.pt")
    check(r.returncode == 0 and os.path.exists(saved), "train.py --init-from ran one step: %s" % r.stderr[-500:])
    if os.path.exists(saved):
        state = torch.load(saved)
        same = all(numpy.array_equal(state["net"][k].numpy(), v.numpy()) for k, v in back.state_dict().items())
        check(state["step"] == 101 and same, "the run went on from step 100 with the model's weights (step %d)"
              % state["step"])
    r = subprocess.run([sys.executable, os.path.join(os.path.dirname(HERE), "train.py"), "--data", WORK, "--run",
                        os.path.join(WORK, "init-missing"), "--workers", "1", "--init-from", os.path.join(WORK, "none")],
                       capture_output=True, text=True)
    check(r.returncode != 0 and "--init-from" in r.stderr, "a missing model is refused: %s" % r.stderr[-300:])


def distill_rules():
    """The divergence from a teacher: none where the student reads as it does, none from lines of an
    untaught kind or from a line's padding frames, the sum over frames taken over the taught lines'
    characters; a run held to a teacher keeps it in its checkpoints and on resuming."""
    torch.manual_seed(11)
    student, teacher = torch.randn(6, 2, 5), torch.randn(6, 2, 5)
    n, lengths = torch.tensor([6, 3]), torch.tensor([2, 4])
    same = float(train.distillation(student, student, n, [True, True], lengths))
    check(abs(same) < 1e-6, "a student that reads as its teacher diverges by nothing (%.3g)" % same)
    check(float(train.distillation(student, teacher, n, [False, False], lengths)) == 0.0, "untaught lines add nothing")

    def by_hand(b, frames):
        p = torch.softmax(teacher[:frames, b], -1)
        return float((p * (torch.log(p) - torch.log_softmax(student[:frames, b], -1))).sum())
    got = float(train.distillation(student, teacher, n, [True, True], lengths))
    want = (by_hand(0, 6) + by_hand(1, 3)) / 6.0
    check(abs(got - want) < 1e-5, "both lines, the second's padding left out: %.6f (by hand %.6f)" % (got, want))
    got = float(train.distillation(student, teacher, n, [False, True], lengths))
    check(abs(got - by_hand(1, 3) / 4.0) < 1e-5, "the taught line alone, over its 4 characters: %.6f" % got)
    got = float(train.distillation(student, teacher, n, [3.0, True], lengths))
    want = (3.0 * by_hand(0, 6) + by_hand(1, 3)) / 6.0
    check(abs(got - want) < 1e-5, "a line held three times counts three times, its characters once: %.6f (by hand %.6f)" % (
        got, want))

    import json
    data = os.path.join(WORK, "distill-shards")
    os.makedirs(data, exist_ok=True)
    grey = numpy.random.default_rng(2).integers(0, 256, (160, 32)).astype(numpy.uint8)
    numpy.savez(os.path.join(data, "train-00000.npz"), grey=grey, lengths=numpy.array([40] * 4, numpy.int32),
                meta=numpy.array(json.dumps([{"text": "ab", "kind": "receipt"}, {"text": "cd"}, {"text": "ef"},
                                             {"text": "gh", "kind": "receipt"}])))
    lines = train.Shards("lgc", untaught=["receipt"])
    lines.refresh(data)
    check([line[2] for line in lines.lines] == [False, True, True, False], "receipt lines are not taught: %s" % (
        [line[2] for line in lines.lines]))
    lines = train.Shards("lgc", held={train.PLAIN: 4.0})
    lines.refresh(data)
    check([line[2] for line in lines.lines] == [True, 4.0, 4.0, True],
          "lines of no kind are held by the plain kind's weight, the others as before: %s" % [line[2] for line in lines.lines])
    lines = train.Shards("lgc", untaught=["receipt"], held={"receipt": 4.0})
    lines.refresh(data)
    check([line[2] for line in lines.lines] == [False, True, True, False], "a skipped kind stays untaught: %s" % (
        [line[2] for line in lines.lines]))
    check(train.held_of(dict(weight=2.0, kinds={"plain": 8.0})) == {"plain": 4.0} and train.held_of(dict(weight=2.0)) == {},
          "a kind's weight is its hold times the distillation weight; a setting without kinds holds all alike")
    run = os.path.join(WORK, "distill-run")
    for old in (os.path.join(run, f) for f in (os.listdir(run) if os.path.isdir(run) else [])):
        os.remove(old)
    model = os.path.join(WORK, "import")
    common = [sys.executable, os.path.join(os.path.dirname(HERE), "train.py"), "--data", data, "--run", run,
              "--workers", "1", "--init-name", "m", "--save-steps", "1", "--max-columns", "200"]
    r = subprocess.run(common + ["--init-from", model, "--init-step", "10", "--steps", "12", "--lr", "0.01",
                                 "--distill-from", model, "--distill-weight", "2"], capture_output=True, text=True)
    check(r.returncode == 0, "train.py --distill-from ran: %s" % r.stderr[-500:])
    last = os.path.join(run, "last.pt")
    if os.path.exists(last):
        setting = torch.load(last, weights_only=False).get("distill") or {}
        check(setting.get("weight") == 2.0 and setting.get("skip") == ["receipt"]
              and setting.get("folder") == os.path.abspath(model), "the teacher is kept in the checkpoint: %s" % setting)
    for bad in ("plain", "plain=x", "plain=-1", "=2"):
        r = subprocess.run(common + ["--distill-from", model, "--distill-kinds", bad, "--steps", "1"],
                           capture_output=True, text=True)
        check(r.returncode != 0 and "--distill-kinds" in r.stderr, "--distill-kinds %s is refused: %s" % (bad, r.stderr[-300:]))
    r = subprocess.run(common + ["--resume", "--steps", "13"], capture_output=True, text=True)
    log = open(os.path.join(run, "train.log")).read() if os.path.exists(os.path.join(run, "train.log")) else ""
    check(r.returncode == 0 and log.count("held to the model m") == 2,
          "a resumed run is held to the stored teacher: %s" % (r.stderr[-300:] or log[-300:]))
    r = subprocess.run(common + ["--distill-from", os.path.join(WORK, "none"), "--steps", "1"], capture_output=True,
                       text=True)
    check(r.returncode != 0 and "--distill-from" in r.stderr, "a missing teacher is refused: %s" % r.stderr[-300:])

    # Weights shipped beside a network they share (w.caffemodel with m_net.prototxt): the teacher is
    # read as the start model is, not from a w_net.prototxt that is not there.
    import shutil
    beside = os.path.join(WORK, "distill-beside")
    shutil.rmtree(beside, ignore_errors=True)
    os.makedirs(beside)
    shutil.copy(os.path.join(model, "m_net.prototxt"), beside)
    shutil.copy(os.path.join(model, "m.caffemodel"), os.path.join(beside, "w.caffemodel"))
    shutil.rmtree(run, ignore_errors=True)
    shared = [a if a != "m" else "w" for a in common]
    r = subprocess.run(shared + ["--init-from", beside, "--init-net", "m", "--init-step", "10", "--steps", "11",
                                 "--distill-from", beside, "--distill-weight", "2", "--distill-kinds", "plain=6"],
                       capture_output=True, text=True)
    check(r.returncode == 0 and os.path.exists(last), "a teacher beside a shared network is read: %s" % r.stderr[-300:])
    if os.path.exists(last):
        setting = torch.load(last, weights_only=False).get("distill") or {}
        check(setting.get("kinds") == {"plain": 6.0}, "the kinds' weights are kept in the checkpoint: %s" % setting)
        r = subprocess.run(shared + ["--resume", "--steps", "12"], capture_output=True, text=True)
        check(r.returncode == 0, "a resumed run reads that teacher again: %s" % r.stderr[-300:])
        log = open(os.path.join(run, "train.log")).read() if os.path.exists(os.path.join(run, "train.log")) else ""
        check(log.count("lines held at their own weights: plain 6") == 2,
              "a resumed run holds the kinds at the stored weights: %s" % log[-300:])


def main():
    alphabet_rules()
    schedule_rules()
    repeat_rules()
    import_rules()
    distill_rules()
    # 6 units leave two for the fast pass's one-at-a-time path; widths 2 and 3 give one frame.
    parity("one layer, 6 units", 4, 6, 1, [2, 3, 7, 40])
    parity("two layers, 16 units", 8, 16, 2, [5, 64])
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
