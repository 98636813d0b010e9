#!/usr/bin/python3
"""average.py's rules: a model averaged with itself is the model, byte for byte (the committed
model from its folder, a checkpoint with both torch biases); a weighted average of two different
networks, from a checkpoint and a model folder, is the weighted mean of their parameters in the
kit's files (the one summed bias included), the weights in the order of the sources; networks of
other shapes, other alphabets, unreadable sources and unusable weights are refused with exit
status 2, a reason, and nothing written.

usage: check_average.py RNNMODEL WORKDIR
Exit 0 on success, 1 on a failure, 77 when torch, numpy or protobuf is missing.
"""
import os
import shutil
import subprocess
import sys

try:
    import numpy
    import torch
    import google.protobuf  # noqa: F401
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

RNNMODEL, WORK = sys.argv[1:3]
HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.dirname(HERE)
sys.path.insert(0, TOOLS)
import alphabet as alpha  # noqa: E402
import export  # noqa: E402
import netdef  # noqa: E402

MODEL_DIR = os.path.normpath(os.path.join(TOOLS, "..", "..", "resources", "kit", "rnn"))
LABELS = alpha.blank("lgc") + 1
from checks import check, exit_status  # noqa: E402


def run_average(out, sources, *extra):
    shutil.rmtree(out, ignore_errors=True)
    return subprocess.run([sys.executable, os.path.join(TOOLS, "average.py"), "--rnnmodel", RNNMODEL, out]
                          + list(sources) + list(extra), capture_output=True, text=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def small_net(seed, maps=4, hidden=6, layers=2, labels=LABELS):
    torch.manual_seed(seed)
    net = netdef.LineNet(32, labels, maps, hidden, layers)
    with torch.no_grad():  # both biases away from zero, so that a lost or misplaced one shows
        for name, p in net.named_parameters():
            if "bias" in name:
                p.uniform_(-1, 1)
    return net


def save_checkpoint(net, path, model="lgc"):
    torch.save(dict(config=net.config, model=model, net=net.state_dict(), step=7, val_cer=1.0), path)
    return path


def self_average():
    """The committed model with itself, twice and three times: its weights and description come
    out as the committed bytes, its document as export.py writes it for that network."""
    pb = export.schema(export.DEFAULT_PROTO)
    net, _ = export.read_kit(pb, os.path.join(MODEL_DIR, "lgc_net.prototxt"), os.path.join(MODEL_DIR, "lgc.caffemodel"))
    reference = os.path.join(WORK, "committed-exported")
    export.write_model(net, "lgc", reference, "lgc", RNNMODEL)
    for copies in (2, 3):
        out = os.path.join(WORK, "self-%d" % copies)
        r = run_average(out, [MODEL_DIR] * copies)
        check(r.returncode == 0, "the committed model averaged with itself %d times is written: %s" % (copies, r.stderr[-300:]))
        if r.returncode != 0:
            continue
        for name in ("lgc.caffemodel", "lgc_net.prototxt"):
            check(read(os.path.join(out, name)) == read(os.path.join(MODEL_DIR, name)),
                  "%d copies: %s is the committed one byte for byte" % (copies, name))
        check(read(os.path.join(out, "lgc.rnn")) == read(os.path.join(reference, "lgc.rnn")),
              "%d copies: lgc.rnn is the document export writes for the model" % copies)

    # A checkpoint has two biases an LSTM gate (summed on export); weights 2 and 5 of the same.
    folder = os.path.join(WORK, "ckpt-self")
    os.makedirs(folder, exist_ok=True)
    ckpt = save_checkpoint(small_net(11), os.path.join(folder, "net.pt"))
    exported = os.path.join(folder, "exported")
    subprocess.run([sys.executable, os.path.join(TOOLS, "export.py"), ckpt, exported, "--name", "lgc",
                    "--rnnmodel", RNNMODEL], check=True, stdout=subprocess.DEVNULL)
    out = os.path.join(folder, "avg")
    r = run_average(out, [ckpt, ckpt], "--weights", "2,5")
    check(r.returncode == 0, "a checkpoint averaged with itself at 2:5 is written: %s" % r.stderr[-300:])
    if r.returncode == 0:
        check(all(read(os.path.join(out, n)) == read(os.path.join(exported, n))
                  for n in ("lgc.caffemodel", "lgc_net.prototxt", "lgc.rnn")),
              "a checkpoint averaged with itself is export.py's model of it, byte for byte")


def weighted_average():
    """Two different networks, a model folder and a checkpoint, at 1:3 and at 3:1: the kit's
    blobs are the weighted means of theirs."""
    pb = export.schema(export.DEFAULT_PROTO)
    folder = os.path.join(WORK, "weighted")
    os.makedirs(folder, exist_ok=True)
    a, b = small_net(21), small_net(22)
    a_dir = os.path.join(folder, "a")
    export.write_model(a, "lgc", a_dir, "lgc", RNNMODEL)
    b_ckpt = save_checkpoint(b, os.path.join(folder, "b.pt"))
    blobs_a, blobs_b = export.kit_blobs(a), export.kit_blobs(b)
    for wa, wb in ((1, 3), (3, 1)):
        out = os.path.join(folder, "avg-%d-%d" % (wa, wb))
        r = run_average(out, [a_dir, b_ckpt], "--weights", "%d,%d" % (wa, wb))
        check(r.returncode == 0, "a model folder and a checkpoint at %d:%d are averaged: %s" % (wa, wb, r.stderr[-300:]))
        if r.returncode != 0:
            continue
        net, _ = export.read_kit(pb, os.path.join(out, "lgc_net.prototxt"), os.path.join(out, "lgc.caffemodel"))
        got = export.kit_blobs(net)
        worst = 0.0
        for layer, arrays in blobs_a.items():
            for k, x in enumerate(arrays):
                want = (wa * x.astype(numpy.float64) + wb * blobs_b[layer][k].astype(numpy.float64)) / (wa + wb)
                worst = max(worst, float(numpy.abs(got[layer][k] - want).max()))
        check(worst <= 1e-6, "%d:%d: every blob is the weighted mean of the two (largest difference %.3g)" % (wa, wb, worst))


def refusals():
    folder = os.path.join(WORK, "refused")
    os.makedirs(folder, exist_ok=True)
    base = save_checkpoint(small_net(31), os.path.join(folder, "base.pt"))
    wide = save_checkpoint(small_net(32, hidden=8), os.path.join(folder, "wide.pt"))
    deep = save_checkpoint(small_net(33, layers=1), os.path.join(folder, "deep.pt"))
    maps = save_checkpoint(small_net(34, maps=8), os.path.join(folder, "maps.pt"))
    other = save_checkpoint(small_net(35, labels=40), os.path.join(folder, "other.pt"))
    lying = os.path.join(folder, "lying.pt")  # a configuration that is not its weights' shapes
    state = torch.load(base)
    state["config"] = dict(state["config"], hidden=8)
    torch.save(state, lying)
    garbage = os.path.join(folder, "garbage.pt")
    with open(garbage, "wb") as f:
        f.write(b"not a checkpoint")
    empty = os.path.join(folder, "empty-dir")
    os.makedirs(empty, exist_ok=True)
    cases = [("LSTMs of other widths", [base, wide], [], "hidden"),
             ("another number of layers", [base, deep], [], "layers"),
             ("another number of convolution maps", [base, maps], [], "maps"),
             ("another alphabet's outputs", [base, other], [], "alphabet"),
             ("the committed model and a smaller network", [MODEL_DIR, base], [], "not the network"),
             ("weights not of the configuration's shapes", [base, lying], [], "checkpoint"),
             ("a file that is not a checkpoint", [base, garbage], [], "not a training checkpoint"),
             ("a missing file", [base, os.path.join(folder, "none.pt")], [], "none.pt"),
             ("a folder without a model", [base, empty], [], "empty-dir"),
             ("one source", [base], [], "two sources"),
             ("fewer weights than sources", [base, base], ["--weights", "1"], "1 weights for 2"),
             ("a zero weight", [base, base], ["--weights", "1,0"], "positive"),
             ("a negative weight", [base, base], ["--weights=-1,2"], "positive"),
             ("a weight not a number", [base, base], ["--weights", "1,x"], "not numbers"),
             ("an infinite weight", [base, base], ["--weights", "1,inf"], "positive")]
    for case, sources, extra, reason in cases:
        out = os.path.join(folder, "out")
        r = run_average(out, sources, *extra)
        check(r.returncode == 2 and reason in r.stderr and "Traceback" not in r.stderr and not os.path.exists(out),
              "%s: refused with exit 2, nothing written (%d, %s)" % (case, r.returncode, r.stderr.strip()[-200:]))


def main():
    os.makedirs(WORK, exist_ok=True)
    self_average()
    weighted_average()
    refusals()
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
