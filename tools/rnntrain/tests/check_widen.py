#!/usr/bin/python3
"""widen.py's rules: a widened network computes in the kit what the network computed (small random
networks widened in their maps, their units or both, one layer and two; the committed model widened
reads the fixed lines as it does), its new maps and units are reached by the gradient (they would
never learn otherwise), the entries it carries over are known (train.py --carried-rate 0 keeps
them, and on resuming), and narrower sizes or a missing model are refused with exit status 2 and
nothing written.

usage: check_widen.py QUNE_NN RNNMODEL RNNFEATURES LINES_DIR WORKDIR
Exit 0 on success, 1 on a failure, 77 when torch, numpy or protobuf is missing.
"""
import os
import shutil
import subprocess
import sys

# One thread, as the trainer's workers: under OMP_THREAD_LIMIT=1 (as ctest runs the unit tests)
# torch's own pool of threads waits on threads it cannot have.
os.environ["OMP_NUM_THREADS"] = "1"
os.environ["OPENBLAS_NUM_THREADS"] = "1"
try:
    import numpy
    import torch
    import google.protobuf  # noqa: F401
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

QUNE_NN, RNNMODEL, RNNFEATURES, LINES, WORK = sys.argv[1:6]
HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.dirname(HERE)
sys.path.insert(0, TOOLS)
import alphabet as alpha  # noqa: E402
import export  # noqa: E402
import netdef  # noqa: E402
import widen  # noqa: E402

MODEL_DIR = os.path.normpath(os.path.join(TOOLS, "..", "..", "resources", "kit", "rnn"))
LABELS = alpha.blank("lgc") + 1
# The old units add the new ones' zero weights to their sums: the kit's probabilities may move by
# rounding only, never by what a new unit computes. The fast activations of a unit computed in a
# vector block or alone (the width's remainder) differ in their last bits.
SAME_TOL = {True: 1e-6, False: 2e-5}
from checks import check, exit_status  # noqa: E402


def write_kit(pb, net, folder, name="m"):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name + "_net.prototxt"), "w") as f:
        f.write(export.net_text(name, net.config))
    with open(os.path.join(folder, name + ".caffemodel"), "wb") as f:
        f.write(export.weights_bytes(pb, name, net.config, export.kit_blobs(net)))
    return os.path.join(folder, name + "_net.prototxt"), os.path.join(folder, name + ".caffemodel")


def kit_forward(files, blob, out, exact):
    subprocess.run([QUNE_NN, "forward", files[0], files[1], "--input", "data=" + blob, "--output", "prob=" + out]
                   + (["--exact"] if exact else []), check=True, stdout=subprocess.DEVNULL)
    prob = numpy.load(out)
    return prob.reshape(-1, prob.shape[-1])


def small_net(seed, maps, hidden, layers):
    torch.manual_seed(seed)
    net = netdef.LineNet(32, LABELS, maps, hidden, layers)
    with torch.no_grad():  # biases away from zero, so that a lost or misplaced bias shows
        for name, p in net.named_parameters():
            if "bias" in name:
                p.uniform_(-1, 1)
    net.eval()
    return net


def preserved(pb):
    """Each case: (name, maps, hidden, layers, wider maps, wider units)."""
    cases = [("units, one layer", 4, 6, 1, 4, 9),
             ("maps, two layers", 4, 6, 2, 7, 6),
             ("maps and units, two layers", 8, 16, 2, 12, 20),
             ("the same sizes", 4, 6, 2, 4, 6)]
    rng = numpy.random.default_rng(11)
    for k, (case, maps, hidden, layers, wide_maps, wide_hidden) in enumerate(cases):
        net = small_net(k, maps, hidden, layers)
        wide = widen.widen(net, wide_maps, wide_hidden, scale=1.0, seed=k)
        check(wide.config["maps"] == wide_maps and wide.config["hidden"] == wide_hidden,
              "%s: the network has %d maps and %d units" % (case, wide.config["maps"], wide.config["hidden"]))
        folder = os.path.join(WORK, "case-%d" % k)
        before, after = write_kit(pb, net, os.path.join(folder, "before")), write_kit(pb, wide, os.path.join(folder, "after"))
        for width in (3, 40):
            x = rng.uniform(-1, 1, (32, width)).astype(numpy.float32)
            blob = os.path.join(folder, "in-%d.npy" % width)
            numpy.save(blob, x[None, None])
            for exact in (True, False):
                mode = "exact" if exact else "fast"
                a = kit_forward(before, blob, os.path.join(folder, "a-%d-%s.npy" % (width, mode)), exact)
                b = kit_forward(after, blob, os.path.join(folder, "b-%d-%s.npy" % (width, mode)), exact)
                diff = float(numpy.abs(a - b).max()) if a.shape == b.shape else float("inf")
                check(diff <= SAME_TOL[exact], "%s, %d columns, %s pass: the kit computes what it computed "
                      "(largest difference %.3g)" % (case, width, mode, diff))


def new_units_learn():
    """The CTC gradient reaches the new maps' and units' outgoing weights, and one step of it
    changes what the network reads."""
    net = small_net(5, 4, 6, 2)
    wide = widen.widen(net, 7, 9, scale=1.0, seed=5)
    wide.train()
    x = torch.from_numpy(numpy.random.default_rng(2).uniform(-1, 1, (2, 32, 30)).astype(numpy.float32))
    logits, n = wide(x, [30, 22])
    targets = torch.tensor([3, 4, 5, 6, 7, 8], dtype=torch.long)
    loss = torch.nn.CTCLoss(blank=LABELS - 1)(logits.log_softmax(-1), targets, n, torch.tensor([3, 3]))
    loss.backward()
    grads = {
        "the first layer's weights from the new maps": wide.forwards[0].weight_ih_l0.grad[:, 4:],
        "the output's weights from the new forward units": wide.out.weight.grad[:, 6:9],
        "the output's weights from the new backward units": wide.out.weight.grad[:, 15:18],
        "the second layer's weights from the first's new units": wide.backwards[1].weight_ih_l0.grad[:, 6:9],
        "the recurrent weights from the new units": wide.forwards[1].weight_hh_l0.grad[:, 6:9],
    }
    for what, g in grads.items():
        check(float(g.abs().max()) > 0.0, "the gradient reaches %s (largest %.3g)" % (what, float(g.abs().max())))


def carried_entries():
    """widen.carried marks exactly the entries widen() copied from the network, in their order;
    a run with --carried-rate 0 keeps them while the new entries learn, and resumes so."""
    net = small_net(9, 4, 6, 2)
    wide = widen.widen(net, 7, 9, scale=1.0, seed=9)
    masks = widen.carried(net.config, wide.config)
    old, new = net.state_dict(), wide.state_dict()
    for name, mask in masks.items():
        ok = int(mask.sum()) == old[name].numel() and torch.equal(new[name][mask], old[name].flatten())
        check(ok, "the carried entries of %s are the network's %d" % (name, old[name].numel()))

    import json
    pb = export.schema(export.DEFAULT_PROTO)
    source, start = os.path.join(WORK, "carried-source"), os.path.join(WORK, "carried-start")
    write_kit(pb, net, source)
    write_kit(pb, wide, start)
    shards = os.path.join(WORK, "carried-shards")
    os.makedirs(shards, exist_ok=True)
    rng = numpy.random.default_rng(4)
    numpy.savez(os.path.join(shards, "train-00000.npz"), grey=rng.integers(0, 256, (240, 32), dtype=numpy.uint8),
                lengths=numpy.array([60, 60, 60, 60], numpy.int32),
                meta=numpy.array(json.dumps([{"text": t} for t in ("ab", "cde", "fg h", "ijk")])))
    run = os.path.join(WORK, "carried-run")
    shutil.rmtree(run, ignore_errors=True)
    common = [sys.executable, os.path.join(TOOLS, "train.py"), "--data", shards, "--run", run, "--workers", "1",
              "--save-steps", "2", "--max-columns", "120"]
    r = subprocess.run(common + ["--init-from", start, "--init-name", "m", "--init-step", "10", "--steps", "12",
                                 "--carried-from", source, "--carried-rate", "0", "--lr", "0.01"],
                       capture_output=True, text=True)
    r2 = subprocess.run(common + ["--resume", "--steps", "14"], capture_output=True, text=True)
    for step, result in ((12, r), (14, r2)):
        saved = os.path.join(run, "step-%07d.pt" % step)
        if not os.path.exists(saved):
            check(False, "train.py --carried-rate 0 saved step %d: %s" % (step, result.stderr[-500:]))
            continue
        trained = torch.load(saved)["net"]
        start_net = export.read_kit(pb, os.path.join(start, "m_net.prototxt"), os.path.join(start, "m.caffemodel"))[0]
        began = start_net.state_dict()
        kept = all(torch.equal(trained[k][m], began[k][m]) for k, m in masks.items())
        moved = any(not torch.equal(trained[k][~m], began[k][~m]) for k, m in masks.items())
        check(kept and moved, "step %d of a run with --carried-rate 0: the carried entries kept (%s), the new "
              "ones moved (%s)" % (step, kept, moved))


def refusals():
    cases = [("fewer maps", MODEL_DIR, ["--maps", "32", "--hidden", "512"]),
             ("fewer units", MODEL_DIR, ["--maps", "512", "--hidden", "100"]),
             ("a folder without a model", os.path.join(WORK, "none"), ["--maps", "512", "--hidden", "512"])]
    for case, model, sizes in cases:
        out = os.path.join(WORK, "refused")
        shutil.rmtree(out, ignore_errors=True)
        r = subprocess.run([sys.executable, os.path.join(TOOLS, "widen.py"), model, out, "--rnnmodel", RNNMODEL]
                           + sizes, capture_output=True, text=True)
        check(r.returncode == 2 and r.stderr.strip() and not os.path.exists(out),
              "%s is refused with exit status 2 and nothing written (status %d: %s)" % (
                  case, r.returncode, r.stderr.strip()[-200:]))


def committed_model_widened():
    """The committed model widened reads the fixed lines as the committed model reads them, and
    same_readings.py says so (and tells another model apart)."""
    out = os.path.join(WORK, "wide")
    shutil.rmtree(out, ignore_errors=True)
    pb = export.schema(export.DEFAULT_PROTO)
    _, config = export.read_kit(pb, os.path.join(MODEL_DIR, "lgc_net.prototxt"), os.path.join(MODEL_DIR, "lgc.caffemodel"))
    maps, hidden = config["maps"] + 32, config["hidden"] + 8
    r = subprocess.run([sys.executable, os.path.join(TOOLS, "widen.py"), MODEL_DIR, out, "--rnnmodel", RNNMODEL,
                        "--maps", str(maps), "--hidden", str(hidden)], capture_output=True, text=True)
    check(r.returncode == 0 and os.path.exists(os.path.join(out, "lgc.rnn")),
          "the committed model is widened to %d maps and %d units: %s" % (maps, hidden, r.stderr.strip()[-300:]))
    if r.returncode != 0:
        return
    pngs = sorted(f for f in os.listdir(LINES) if f.endswith(".png"))
    args = [RNNFEATURES]
    for f in pngs:
        args += [os.path.join(LINES, f), os.path.join(WORK, f[:-4] + ".npy")]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    committed = (os.path.join(MODEL_DIR, "lgc_net.prototxt"), os.path.join(MODEL_DIR, "lgc.caffemodel"))
    wide = (os.path.join(out, "lgc_net.prototxt"), os.path.join(out, "lgc.caffemodel"))
    worst, same = 0.0, 0
    for f in pngs:
        x = numpy.load(os.path.join(WORK, f[:-4] + ".npy"))
        blob = os.path.join(WORK, f[:-4] + ".in.npy")
        numpy.save(blob, numpy.ascontiguousarray(x.T[None, None].astype(numpy.float32)))
        a = kit_forward(committed, blob, os.path.join(WORK, "committed.npy"), False)
        b = kit_forward(wide, blob, os.path.join(WORK, "wide.npy"), False)
        if a.shape == b.shape:
            worst = max(worst, float(numpy.abs(a - b).max()))
            same += bool((a.argmax(1) == b.argmax(1)).all())
        else:
            worst = float("inf")
    check(same == len(pngs) and worst <= SAME_TOL[False],
          "the widened model reads the %d fixed lines as the committed one (%d alike, largest difference %.3g)"
          % (len(pngs), same, worst))

    # same_readings.py on a shard of the fixed lines: the widened model reads them alike; a model
    # whose output prefers another label somewhere does not, and is reported with exit status 1.
    import json
    shard_dir = os.path.join(WORK, "shard")
    os.makedirs(shard_dir, exist_ok=True)
    greys = [numpy.clip(numpy.rint((1.0 - numpy.load(os.path.join(WORK, f[:-4] + ".npy"))) * 128.0), 0, 255)
             .astype(numpy.uint8) for f in pngs]
    texts = [open(os.path.join(LINES, f[:-4] + ".gt.txt"), encoding="utf-8").read().strip() for f in pngs]
    numpy.savez(os.path.join(shard_dir, "val-00000.npz"), grey=numpy.concatenate(greys, axis=0),
                lengths=numpy.array([g.shape[0] for g in greys], numpy.int32),
                meta=numpy.array(json.dumps([{"text": t} for t in texts])))
    net, config = export.read_kit(pb, *committed)
    with torch.no_grad():
        net.out.bias[alpha.blank("lgc") - 1] += 30.0  # the label before the blank wins every frame
    other = os.path.join(WORK, "other")
    write_kit(pb, net, other, "lgc")
    for case, folder, status in (("the widened model", out, 0), ("a model of another output", other, 1)):
        r = subprocess.run([sys.executable, os.path.join(TOOLS, "same_readings.py"), "--data", shard_dir, "--shards",
                            "val-00000", "--qune-nn", QUNE_NN, "--procs", "1", MODEL_DIR, folder],
                           capture_output=True, text=True)
        check(r.returncode == status, "same_readings.py on %s: exit status %d (%s)" % (
            case, r.returncode, (r.stdout + r.stderr).strip().splitlines()[0] if (r.stdout + r.stderr).strip() else ""))


def main():
    torch.set_num_threads(1)
    os.makedirs(WORK, exist_ok=True)
    pb = export.schema(export.DEFAULT_PROTO)
    preserved(pb)
    new_units_learn()
    carried_entries()
    refusals()
    committed_model_widened()
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
