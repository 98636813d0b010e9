#!/usr/bin/python3
"""CTC training of the line network on the shards of make_lines.py, with torch on the CPU.

usage: train.py --data DIR [--run DIR] [--resume] [--workers N] [--steps N] [--lr LR]
                [--schedule constant|cosine|step --decay-steps N --lr-min LR]
                [--repeat-from K --repeat N] [--init-from MODEL_DIR --init-name NAME [--init-net NET] --init-step N]
                [--save-steps N] [--keep N] [--carried-from MODEL_DIR --carried-rate F]
                [--distill-from MODEL_DIR --distill-weight W [--distill-skip KIND,...]]

--data     folder of train-*.npz shards (read again as new shards appear) and val-00000.npz
--run      checkpoint folder (default /work/rnntrain-run/ckpt): last.pt after every save,
           best.pt whenever the validation character error rate is the lowest so far,
           step-N.pt (the last --keep of them; 0 keeps every one), train.log with the losses
           and the validation figures
--resume   continue from RUN/last.pt (weights, optimizer, step, data order)
--schedule the learning rate from this run's step on: constant at --lr; cosine from --lr down to
           --lr-min over --decay-steps steps, then --lr-min; step halves it every --decay-steps
           steps, not below --lr-min. The schedule is kept in the checkpoints: --resume without
           --schedule goes on with the stored one (or the constant --lr of older checkpoints).
--workers  processes of one thread each that share every step (at most 6); worker k reads the
           shards whose number is k modulo N; they meet on 127.0.0.1:--port
--repeat-from K --repeat N
           the lines of shards K on come N times in each epoch: new kinds of lines weigh more
           while the network learns them
--init-from a run without RUN/last.pt starts from the weights of a model the kit reads
           (MODEL_DIR/NAME_net.prototxt and NAME.caffemodel, as export.py writes them; the
           network NET_net.prototxt with --init-net NET), counting its steps on from --init-step;
           the optimizer starts afresh
--carried-from MODEL_DIR --carried-rate F
           a run from a model that widen.py widened from MODEL_DIR moves the weights carried over
           from it at F times the rate (0 keeps them: only the new maps and units learn, and what
           the model read is not lost while they do); kept in the checkpoints
--distill-from MODEL_DIR --distill-weight W
           each line's frames are also held to what the model in MODEL_DIR (NAME --init-name,
           usually the model the run starts from) reads there: W times the Kullback-Leibler
           divergence of its per-frame label distributions from the student's, summed over the
           frames and taken over the lines' characters as the CTC loss is, is added to the loss.
           A fine-tune for new looks so keeps the old looks' readings and their confidence, which
           the page road's acceptance of a re-read line weighs, instead of letting them drift.
           Lines whose shard meta names a kind of --distill-skip (default: receipt) learn from
           their labels alone. Kept in the checkpoints.
--distill-kinds KIND=W,...
           lines of KIND are held at W instead of --distill-weight (lines without a kind in
           their meta: KIND plain), so that the rehearsal lines of the old looks can be held
           harder than the new looks' lines; the divergence is still taken over all the taught
           lines' characters. Kept in the checkpoints.

The network is netdef.LineNet; its labels are alphabet.ALPHABETS[--model] then the blank.
"""
import argparse
import datetime
import glob
import json
import math
import os
import random
import sys
import time

# One BLAS thread a worker (set before numpy and torch load their BLAS).
os.environ["OPENBLAS_NUM_THREADS"] = "1"
os.environ["OMP_NUM_THREADS"] = "1"
import numpy  # noqa: E402
import torch  # noqa: E402
import torch.distributed as dist  # noqa: E402
import torch.multiprocessing as mp  # noqa: E402
from torch import nn  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ocrpages"))
import alphabet as alpha  # noqa: E402
import export  # noqa: E402
import netdef  # noqa: E402
import widen  # noqa: E402
from ocr_compare import edit_distance  # noqa: E402

# The kind --distill-kinds names the lines by whose meta names none (those drawn as the earlier
# mixes drew theirs: the rehearsal lines of the book and camera looks).
PLAIN = "plain"


class Shards:
    """Lines of the shards in memory: uint8 grey values (frames x F) and their labels."""

    def __init__(self, model, mine=lambda path: True, max_width=0, repeat=lambda path: 1, untaught=(), held=None):
        self.model = model
        self.mine = mine
        self.max_width = max_width
        self.repeat = repeat
        self.untaught = set(untaught)
        self.held = dict(held or {})  # kind (PLAIN: none named) -> its hold, times the distillation weight
        self.loaded = set()
        # (grey, labels, taught: held to the teacher's reading when distilling, True or how hard)
        self.lines = []

    def taught(self, kind):
        if kind in self.untaught:
            return False
        return self.held.get(PLAIN if kind is None else kind, True)

    def load(self, path):
        d = numpy.load(path)
        grey, lengths = d["grey"], d["lengths"]
        meta = json.loads(str(d["meta"]))
        offset = 0
        for n, m in zip(lengths, meta):
            labels = alpha.encode(m["text"], self.model)
            g = grey[offset:offset + n]
            offset += n
            if self.max_width and n > self.max_width:
                continue
            if labels and netdef.frames(n) >= 2 * len(labels) + 1:
                self.lines.extend([(g, labels, self.taught(m.get("kind")))] * self.repeat(path))
        self.loaded.add(path)

    def refresh(self, folder):
        new = sorted(p for p in set(glob.glob(os.path.join(folder, "train-*.npz"))) - self.loaded
                     if self.mine(p) and not p.endswith(".tmp.npz"))
        for path in new:
            try:
                self.load(path)
            except Exception as e:  # a shard still being written or damaged: try again later
                print("skipping %s: %s" % (path, e), file=sys.stderr)
        return len(new)


def batch_of(lines):
    """(B, F, T) float features 1 - g/128 (padded with white), lengths, targets, target lengths."""
    width = max(line[0].shape[0] for line in lines)
    features = lines[0][0].shape[1]
    x = numpy.full((len(lines), width, features), 255, numpy.uint8)
    for i, line in enumerate(lines):
        x[i, :line[0].shape[0]] = line[0]
    x = 1.0 - torch.from_numpy(x).float().permute(0, 2, 1) / 128.0
    lengths = [line[0].shape[0] for line in lines]
    targets = torch.tensor([l for line in lines for l in line[1]], dtype=torch.long)
    target_lengths = torch.tensor([len(line[1]) for line in lines], dtype=torch.long)
    return x, lengths, targets, target_lengths


def distillation(student_logits, teacher_logits, n, taught, target_lengths):
    """The divergence of the teacher's per-frame label distributions from the student's, summed
    over the frames of the taught lines and taken over their characters (as the CTC loss takes
    each line's), a line's padding frames left out; 0 when no line is taught. A line taught by a
    number counts that many times over its frames (its characters once)."""
    if not any(taught):
        return student_logits.sum() * 0.0
    frames = torch.arange(student_logits.shape[0]).unsqueeze(1)
    hold = torch.tensor([float(t) for t in taught], dtype=student_logits.dtype).unsqueeze(0)
    mask = (frames < n.unsqueeze(0)).to(student_logits.dtype) * hold  # T, B
    p = torch.softmax(teacher_logits, -1)
    kl = (p * (torch.log_softmax(teacher_logits, -1) - torch.log_softmax(student_logits, -1))).sum(-1)
    chars = float(sum(int(k) for k, t in zip(target_lengths, taught) if t))
    return (kl * mask).sum() / max(chars, 1.0)


def batches(lines, rng, max_columns):
    """Lines of similar width together, about max_columns padded columns a batch, shuffled."""
    order = sorted(range(len(lines)), key=lambda i: (lines[i][0].shape[0], rng.random()))
    out, current, width = [], [], 0
    for i in order:
        w = lines[i][0].shape[0]
        if current and max(width, w) * (len(current) + 1) > max_columns:
            out.append(current)
            current, width = [], 0
        current.append(i)
        width = max(width, w)
    if current:
        out.append(current)
    rng.shuffle(out)
    return out


def greedy(logits, n, blank):
    best = logits.argmax(-1)  # T, B
    out = []
    for b in range(best.shape[1]):
        seq, prev = [], -1
        for t in range(int(n[b])):
            k = int(best[t, b])
            if k != prev and k != blank:
                seq.append(k)
            prev = k
        out.append(seq)
    return out


def validate(net, val, blank, max_columns):
    net.eval()
    errors = total = 0
    with torch.no_grad():
        for idx in batches(val, random.Random(0), max_columns):
            lines = [val[i] for i in idx]
            x, lengths, _, _ = batch_of(lines)
            logits, n = net(x, lengths)
            for seq, line in zip(greedy(logits, n, blank), lines):
                labels = line[1]
                errors += edit_distance(seq, labels)
                total += len(labels)
    net.train()
    return errors / max(total, 1)


def schedule_of(a, step, stored):
    """The learning-rate schedule of this run: a new one from --schedule, else the checkpoint's."""
    if a.schedule:
        if a.schedule != "constant" and a.decay_steps <= 0:
            sys.exit("--schedule %s needs --decay-steps" % a.schedule)
        return dict(kind=a.schedule, lr=a.lr if a.lr is not None else 1e-3, lr_min=a.lr_min, start=step,
                    steps=a.decay_steps)
    if stored and a.lr is None:
        return dict(stored)
    return dict(kind="constant", lr=a.lr if a.lr is not None else 1e-3, lr_min=0.0, start=step, steps=0)


def lr_at(schedule, step):
    s = schedule
    done = max(0, step - s["start"])
    if s["kind"] == "cosine":
        t = min(1.0, done / float(s["steps"]))
        return s["lr_min"] + (s["lr"] - s["lr_min"]) * 0.5 * (1.0 + math.cos(math.pi * t))
    if s["kind"] == "step":
        return max(s["lr_min"], s["lr"] * 0.5 ** (done // s["steps"]))
    return s["lr"]


def read_model_folder(folder, name, option, net_name=None):
    """The network and its configuration from the model files NET_net.prototxt (NET is NAME
    unless NET_NAME is given: weights shipped beside a network they share) and NAME.caffemodel in
    FOLDER; the process ends with the error, named by OPTION, when they cannot be read."""
    pb = export.schema(export.DEFAULT_PROTO)
    try:
        return export.read_kit(pb, os.path.join(folder, (net_name or name) + "_net.prototxt"),
                               os.path.join(folder, name + ".caffemodel"))
    except (OSError, ValueError) as e:
        sys.exit("%s: %s" % (option, e))


def init_net(a):
    """The network of the model in --init-from, checked against the alphabet of --model."""
    net, config = read_model_folder(a.init_from, a.init_name, "--init-from", a.init_net)
    if config["labels"] != alpha.blank(a.model) + 1:
        sys.exit("--init-from: the model's %d outputs do not match the %s alphabet" % (config["labels"], a.model))
    return net, config


def carried_rates(a, net, stored):
    """Parameter name -> (the entries carried over from --carried-from, the factor of their
    updates), and the setting to keep in the checkpoints."""
    setting = stored
    if setting is None and a.carried_from:
        _, config = read_model_folder(a.carried_from, a.init_name, "--carried-from")
        setting = dict(config=config, rate=a.carried_rate)
    if setting is None:
        return {}, None
    try:
        masks = widen.carried(setting["config"], net.config)
    except ValueError as e:
        sys.exit("--carried-from: %s" % e)
    return {name: (mask, float(setting["rate"])) for name, mask in masks.items()}, setting


def distill_setting(a, stored):
    """The teacher's setting of this run: --distill-from's, else the checkpoint's (None: no teacher)."""
    if a.distill_from:
        # The teacher's weights may be shipped beside a network they share, as the start model's.
        return dict(folder=os.path.abspath(a.distill_from), name=a.init_name, net=a.init_net,
                    weight=a.distill_weight, skip=[k for k in a.distill_skip.split(",") if k],
                    kinds=kind_weights(a.distill_kinds))
    return stored


def kind_weights(text):
    """--distill-kinds KIND=W,...: {kind: W}; an empty text names none."""
    kinds = {}
    for item in (t.strip() for t in (text or "").split(",")):
        if not item:
            continue
        kind, sep, weight = item.partition("=")
        try:
            value = float(weight)
        except ValueError:
            value = -1.0
        if not sep or not kind.strip() or not value >= 0 or math.isinf(value):
            raise ValueError("--distill-kinds wants KIND=WEIGHT (a number, 0 or more), not %r" % item)
        kinds[kind.strip()] = value
    return kinds


def held_of(setting):
    """The lines' hold per kind, times the distillation weight (a setting kept before per-kind
    weights holds every taught kind at the weight)."""
    if not setting or setting["weight"] <= 0:
        return {}
    return {k: w / setting["weight"] for k, w in (setting.get("kinds") or {}).items()}


def teacher_of(setting):
    if not setting or setting["weight"] <= 0:
        return None
    net, _ = read_model_folder(setting["folder"], setting["name"], "--distill-from", setting.get("net"))
    net.eval()
    for q in net.parameters():
        q.requires_grad_(False)
    return net


def save(path, state):
    tmp = path + ".tmp"
    torch.save(state, tmp)
    os.replace(tmp, path)


def stream(data, rng, max_columns):
    """Endless batches of one worker's lines."""
    while True:
        for idx in batches(data.lines, rng, max_columns):
            yield [data.lines[i] for i in idx]


def worker(rank, a):
    # Each worker computes its gradients in one thread: this torch's BLAS and its OpenMP pool
    # lose far more than they win with several threads on a shared machine. The workers
    # average their gradients over loopback (gloo) and so keep identical weights.
    torch.set_num_threads(1)
    world = a.workers
    if world > 1:
        dist.init_process_group("gloo", init_method="tcp://127.0.0.1:%d" % a.port, world_size=world, rank=rank,
                                timeout=datetime.timedelta(hours=2))
    log = open(os.path.join(a.run, "train.log"), "a") if rank == 0 else None

    def say(text):
        if rank != 0:
            return
        line = "%s %s" % (time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime()), text)
        print(line, flush=True)
        log.write(line + "\n")
        log.flush()

    blank = alpha.blank(a.model)
    labels = blank + 1
    torch.manual_seed(a.seed)
    net = netdef.LineNet(32, labels, a.maps, a.hidden, a.layers)
    optimizer = torch.optim.Adam(net.parameters(), lr=1e-3)
    step, best, stored, stored_carried, stored_distill = 0, float("inf"), None, None, None
    last = os.path.join(a.run, "last.pt")
    if a.resume and os.path.exists(last):
        state = torch.load(last)
        net = netdef.build(state["config"])
        net.load_state_dict(state["net"])
        optimizer = torch.optim.Adam(net.parameters(), lr=1e-3)
        optimizer.load_state_dict(state["optimizer"])
        step, best, stored = state["step"], state["best"], state.get("schedule")
        stored_carried = state.get("carried")
        stored_distill = state.get("distill")
        say("resumed at step %d (best validation CER %.4f)" % (step, best))
    elif a.init_from:
        net, _ = init_net(a)
        net.train()
        optimizer = torch.optim.Adam(net.parameters(), lr=1e-3)
        step = a.init_step
        say("started from the model %s in %s at step %d" % (a.init_name, a.init_from, step))
    schedule = schedule_of(a, step, stored)
    rates, carried = carried_rates(a, net, stored_carried)
    if carried:
        say("weights carried over from a %d-map, %d-unit network move at %g times the rate" % (
            carried["config"]["maps"], carried["config"]["hidden"], carried["rate"]))
    distill = distill_setting(a, stored_distill)
    teacher = teacher_of(distill)
    if teacher is not None:
        say("held to the model %s in %s at %g times its divergence (lines of kinds %s learn from labels alone)" % (
            distill["name"], distill["folder"], distill["weight"], ", ".join(distill["skip"]) or "none"))
        if distill.get("kinds"):
            say("lines held at their own weights: %s" % ", ".join(
                "%s %g" % (k, w) for k, w in sorted(distill["kinds"].items())))
    params = dict(net.named_parameters())
    say("learning rate: %s" % json.dumps(schedule, sort_keys=True))

    def set_lr():
        lr = lr_at(schedule, step)
        for group in optimizer.param_groups:
            group["lr"] = lr
        return lr

    lr = set_lr()
    ctc = nn.CTCLoss(blank=blank, reduction="mean", zero_infinity=True)

    def number(path):
        return int(os.path.basename(path).split("-")[1].split(".")[0])

    def mine(path):
        return number(path) % world == rank

    def repeat(path):
        return a.repeat if a.repeat_from is not None and number(path) >= a.repeat_from else 1

    data = Shards(a.model, mine, a.max_width, repeat, distill["skip"] if distill else (), held_of(distill))
    data.refresh(a.data)
    val = Shards(a.model)
    val_path = os.path.join(a.data, "val-00000.npz")
    if rank == 0 and os.path.exists(val_path):
        val.load(val_path)
    say("%d workers, worker 0 has %d training lines, %d validation lines, %d labels, %d parameters" % (
        world, len(data.lines), len(val.lines), labels, sum(t.numel() for t in net.parameters())))
    rng = random.Random(a.seed * 1000003 + rank * 7919 + step)
    lines_stream = stream(data, rng, a.max_columns)
    start = time.time()
    running = held = None
    while True:
        lines = next(lines_stream)
        x, lengths, targets, target_lengths = batch_of(lines)
        logits, n = net(x, lengths)
        loss = ctc(logits.log_softmax(-1), targets, n, target_lengths)
        if teacher is not None:
            with torch.no_grad():
                taught_logits, _ = teacher(x, lengths)
            kl = distillation(logits, taught_logits, n, [line[2] for line in lines], target_lengths)
            held = float(kl) if held is None else 0.98 * held + 0.02 * float(kl)
            loss = loss + distill["weight"] * kl
        optimizer.zero_grad()
        loss.backward()
        if world > 1:
            flat = torch.cat([q.grad.reshape(-1) for q in net.parameters()])
            dist.all_reduce(flat)
            flat /= world
            offset = 0
            for q in net.parameters():
                q.grad.copy_(flat[offset:offset + q.numel()].view_as(q))
                offset += q.numel()
        nn.utils.clip_grad_norm_(net.parameters(), 5.0)
        lr = set_lr()
        before = {name: params[name].detach().clone() for name in rates}
        optimizer.step()
        with torch.no_grad():
            for name, (mask, rate) in rates.items():
                q = params[name]
                q.copy_(torch.where(mask, before[name] + (q - before[name]) * rate, q))
        step += 1
        running = float(loss) if running is None else 0.98 * running + 0.02 * float(loss)
        if step % 25 == 0:
            say("step %d loss %.4f%s lr %.6f (worker 0: %d lines, %.1f s a step)" % (
                step, running, "" if held is None else " (divergence %.4f)" % held, lr, len(data.lines),
                (time.time() - start) / 25))
            start = time.time()
        done = bool(a.steps and step >= a.steps)
        if step % a.save_steps == 0 or done:
            if rank == 0:
                cer = validate(net, val.lines, blank, a.max_columns) if val.lines else float("nan")
                if cer == cer and cer < best:
                    best = cer
                state = dict(config=net.config, model=a.model, net=net.state_dict(),
                             optimizer=optimizer.state_dict(), step=step, best=best, val_cer=cer,
                             schedule=schedule, carried=carried, distill=distill)
                save(last, state)
                if cer == best:
                    save(os.path.join(a.run, "best.pt"), state)
                save(os.path.join(a.run, "step-%07d.pt" % step), state)
                if a.keep:
                    for old in sorted(glob.glob(os.path.join(a.run, "step-*.pt")))[:-a.keep]:
                        os.remove(old)
                say("saved step %d validation CER %.4f (best %.4f)" % (step, cer, best))
            if world > 1:
                dist.barrier()
            if done:
                return
            if data.refresh(a.data):
                lines_stream = stream(data, rng, a.max_columns)
                say("worker 0 now has %d training lines" % len(data.lines))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--data", required=True)
    p.add_argument("--run", default="/work/rnntrain-run/ckpt")
    p.add_argument("--resume", action="store_true")
    p.add_argument("--model", default="lgc")
    p.add_argument("--workers", type=int, default=6)
    p.add_argument("--port", type=int, default=29517)
    p.add_argument("--steps", type=int, default=0)
    p.add_argument("--lr", type=float, default=None,
                   help="learning rate, or a schedule's first one (default 1e-3, or the checkpoint's schedule)")
    p.add_argument("--schedule", choices=["constant", "cosine", "step"], default=None)
    p.add_argument("--decay-steps", type=int, default=0)
    p.add_argument("--lr-min", type=float, default=1e-4)
    p.add_argument("--max-columns", type=int, default=24000)
    p.add_argument("--repeat-from", type=int, default=None,
                   help="shards numbered from this on are read --repeat times an epoch (new kinds of lines)")
    p.add_argument("--repeat", type=int, default=1)
    p.add_argument("--save-steps", type=int, default=150)
    p.add_argument("--keep", type=int, default=6,
                   help="the last this many step-N.pt files are kept (0: every one, to choose among them later)")
    p.add_argument("--max-width", type=int, default=0,
                   help="train on lines of at most this many columns only (a short first stage gets CTC past "
                        "its all-blank start sooner)")
    p.add_argument("--maps", type=int, default=64)
    p.add_argument("--hidden", type=int, default=128)
    p.add_argument("--layers", type=int, default=2)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--init-from", default=None,
                   help="a folder with a model export.py wrote: a new run starts from its weights")
    p.add_argument("--init-name", default="lgc")
    p.add_argument("--init-net", default=None,
                   help="the network description's name when the weights share another model's "
                        "(receipt.caffemodel beside lgc_net.prototxt); default --init-name")
    p.add_argument("--init-step", type=int, default=0, help="the step the model of --init-from was taken at")
    p.add_argument("--carried-from", default=None,
                   help="the model widen.py widened into --init-from: its weights move at --carried-rate")
    p.add_argument("--carried-rate", type=float, default=1.0)
    p.add_argument("--distill-from", default=None,
                   help="a model folder (NAME --init-name) whose per-frame readings each line is held to")
    p.add_argument("--distill-weight", type=float, default=1.0)
    p.add_argument("--distill-skip", default="receipt",
                   help="kinds of lines (their shard meta's kind) that learn from their labels alone")
    p.add_argument("--distill-kinds", default="",
                   help="KIND=W,...: lines of KIND held at W instead of --distill-weight (%s: lines "
                        "without a kind)" % PLAIN)
    a = p.parse_args()
    if a.workers > 6:
        sys.exit("at most 6 workers")
    os.makedirs(a.run, exist_ok=True)
    if a.init_from:
        init_net(a)  # refuse a missing or foreign model before the workers start
    if a.distill_from:
        read_model_folder(a.distill_from, a.init_name, "--distill-from", a.init_net)
    try:
        kind_weights(a.distill_kinds)
    except ValueError as e:
        sys.exit(str(e))
    if a.distill_kinds and a.distill_weight <= 0:
        sys.exit("--distill-kinds needs a --distill-weight above 0")
    if a.workers == 1:
        worker(0, a)
    else:
        mp.spawn(worker, args=(a,), nprocs=a.workers, join=True)


if __name__ == "__main__":
    main()
