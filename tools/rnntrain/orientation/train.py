#!/usr/bin/python3
"""Trains the script-and-orientation network and exports it for the kit.

The network reads the feature columns of one binary-normalized line (32 values a column) with
one LSTM each way, joins both, and gives per column the probabilities of the 42 labels:
unknown, ten alphabets x four orientations, and the blank (last). Every column of a line is
trained towards the line's label, so that every frame votes.

Export (into OUT): orientation_net.prototxt (the kit's text network description, input
{1, 1, 32, T}), orientation_weights.prototxt (the weights as text) and, through protoc,
orientation_weights.caffemodel (the same weights as binary parameters).

usage: train.py DATA_DIR[,DATA_DIR...] OUT_DIR [--epochs N] [--hidden H] [--threads T] [--seed S]
                [--proto CAFFE_PROTO] [--init PT | --init-model MODEL_DIR | --resume] [--blank-empty]
                [--batch N]

Each epoch's weights are exported, and kept in OUT/epochs/N (to choose an epoch on pages the
stage never read); --resume goes on after the last finished epoch.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
import torch
import torch.nn as nn

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

LABELS = 42
FEATURES = 32


class _Mm(torch.autograd.Function):
    """a @ b whose products, forward and backward, all read contiguous operands: this CPU
    build multiplies by a transposed view very slowly."""

    @staticmethod
    def forward(ctx, a, b):
        ctx.save_for_backward(a, b)
        return a.contiguous() @ b.contiguous()

    @staticmethod
    def backward(ctx, g):
        a, b = ctx.saved_tensors
        g = g.contiguous()
        return g @ b.t().contiguous(), a.t().contiguous() @ g


mm = _Mm.apply


class Lstm(nn.Module):
    """One LSTM direction with the kit's gate order [i f o g] and one bias, unrolled by hand
    (torch's own LSTM is far slower on this machine's CPU build)."""

    def __init__(self, inputs, hidden):
        super().__init__()
        k = 1.0 / hidden ** 0.5
        self.hidden = hidden
        self.w_i = nn.Parameter(torch.empty(4 * hidden, inputs).uniform_(-k, k))
        self.w_h = nn.Parameter(torch.empty(4 * hidden, hidden).uniform_(-k, k))
        self.b = nn.Parameter(torch.zeros(4 * hidden))

    def forward(self, x):  # (T, N, I) -> (T, N, H)
        T, N, _ = x.shape
        H = self.hidden
        w_i, w_h = self.w_i.t(), self.w_h.t()
        pre = mm(x.reshape(T * N, -1), w_i).reshape(T, N, 4 * H) + self.b
        h = x.new_zeros(N, H)
        c = x.new_zeros(N, H)
        outs = []
        for p in pre.unbind(0):  # one backward stack, not a zero-filled copy per step
            z = p + mm(h, w_h)
            i, f, o = torch.sigmoid(z[:, :3 * H]).split(H, dim=1)
            g = torch.tanh(z[:, 3 * H:])
            c = f * c + i * g
            h = o * torch.tanh(c)
            outs.append(h)
        return torch.stack(outs)


class Net(nn.Module):
    def __init__(self, hidden):
        super().__init__()
        self.fwd = Lstm(FEATURES, hidden)
        self.bwd = Lstm(FEATURES, hidden)
        self.out_w = nn.Parameter(torch.empty(LABELS, 2 * hidden).uniform_(-0.1, 0.1))
        self.out_b = nn.Parameter(torch.zeros(LABELS))

    def forward(self, x, lengths):
        # x: (T, N, F) padded at the end; the backward direction reads each line reversed on
        # its own length, so padding never reaches a line's frames.
        f = self.fwd(x)
        b = reverse_padded(self.bwd(reverse_padded(x, lengths)), lengths)
        both = torch.cat([f, b], dim=2)
        T, N, _ = both.shape
        return (mm(both.reshape(T * N, -1), self.out_w.t()) + self.out_b).reshape(T, N, LABELS)


def reverse_padded(x, lengths):
    out = x.clone()
    for i, n in enumerate(lengths):
        out[:n, i] = x[:n, i].flip(0)
    return out


def load(data_dirs):
    items = []
    for data_dir in data_dirs.split(","):
        with open(os.path.join(data_dir, "labels.tsv")) as f:
            for line in f:
                name, label = line.split("\t")[:2]
                a = np.load(os.path.join(data_dir, "npy", name + ".npy")).astype(np.float32)
                items.append((a, int(label)))
    return items


def label_frames(a, label, blank_empty):
    """Every frame towards the line's label; columns without ink towards the blank when asked
    (they tell nothing of the script and would otherwise vote for it)."""
    y = np.full(a.shape[0], label, np.int64)
    if blank_empty:
        y[a.max(axis=1) < 0] = LABELS - 1
    return y


def batches(rng, items, size, max_frames, blank_empty=False):
    order = rng.permutation(len(items))
    for s in range(0, len(order), size):
        chunk = []
        for i in order[s:s + size]:
            a, label = items[i]
            if a.shape[0] > max_frames:  # a window of a long line keeps its label
                start = int(rng.integers(0, a.shape[0] - max_frames + 1))
                a = a[start:start + max_frames]
            chunk.append((a, label))
        lengths = [a.shape[0] for a, _ in chunk]
        T = max(lengths)
        x = np.full((T, len(chunk), FEATURES), -1.0, np.float32)
        y = np.full((T, len(chunk)), -100, np.int64)
        for j, (a, label) in enumerate(chunk):
            x[:a.shape[0], j] = a
            y[:a.shape[0], j] = label_frames(a, label, blank_empty)
        yield torch.from_numpy(x), torch.from_numpy(y), lengths


def line_votes(model, items):
    """Lines whose frames' most frequent label is the line's label."""
    good = 0
    with torch.no_grad():
        for a, label in items:
            x = torch.from_numpy(a).unsqueeze(1)
            lab = model(x, [a.shape[0]])[:, 0].argmax(1).numpy()
            votes = np.bincount(lab, minlength=LABELS)[:LABELS - 1]
            good += int(votes.argmax() == label)
    return good / max(1, len(items))


def fmt_blob(name, arrays):
    out = ['layer { name: "%s"' % name]
    for a in arrays:
        dims = " ".join("dim: %d" % d for d in a.shape)
        vals = " ".join("double_data: %r" % float(v) for v in np.asarray(a, np.float64).ravel())
        out.append("  blobs { shape { %s } %s }" % (dims, vals))
    out.append("}")
    return "\n".join(out)


def net_text(hidden):
    return "\n".join([
        'name: "alphabet_orientation"',
        'layer { name: "input" type: "Input" top: "data" input_param { shape { dim: 1 dim: 1 dim: %d dim: 1 } } }'
        % FEATURES,
        # {1, 1, F, T} -> {T, 1, 1, F}: one step a column.
        'layer { name: "columns" type: "Transpose" bottom: "data" top: "columns" '
        'transpose_param { dim: 3 dim: 0 dim: 1 dim: 2 } }',
        'layer { name: "fwd" type: "Lstm" bottom: "columns" top: "fwd" lstm_param { num_output: %d batch_size: 1 '
        'direction: 1 } }' % hidden,
        'layer { name: "bwd" type: "Lstm" bottom: "columns" top: "bwd" lstm_param { num_output: %d batch_size: 1 '
        'direction: -1 } }' % hidden,
        'layer { name: "both" type: "Concat" bottom: "fwd" bottom: "bwd" top: "both" concat_param { axis: 1 } }',
        'layer { name: "labels" type: "InnerProduct" bottom: "both" top: "labels" '
        'inner_product_param { num_output: %d axis: 1 } }' % LABELS,
        'layer { name: "prob" type: "Softmax" bottom: "labels" top: "prob" softmax_param { axis: 1 } }',
    ]) + "\n"


def weights_text(model):
    def lstm(m):
        return [m.w_i.detach().double().numpy(), m.w_h.detach().double().numpy(), m.b.detach().double().numpy()]
    parts = [fmt_blob("fwd", lstm(model.fwd)), fmt_blob("bwd", lstm(model.bwd)),
             fmt_blob("labels", [model.out_w.detach().double().numpy(), model.out_b.detach().double().numpy()])]
    return 'name: "alphabet_orientation"\n' + "\n".join(parts) + "\n"


def export_binary(a):
    if a.proto:
        with open(os.path.join(a.out, "orientation_weights.prototxt")) as src, \
                open(os.path.join(a.out, "orientation_weights.caffemodel"), "wb") as dst:
            subprocess.run(["protoc", "--encode=caffe.NetParameter", "-I", os.path.dirname(a.proto), a.proto],
                           stdin=src, stdout=dst, check=True)


def load_caffemodel(model, path, proto):
    """The weights of a model's binary parameters (protoc's text form of them) into the network."""
    import parity
    text = subprocess.run(["protoc", "--decode=caffe.NetParameter", "-I", os.path.dirname(proto), proto],
                          stdin=open(path, "rb"), capture_output=True, check=True).stdout.decode()
    with tempfile.NamedTemporaryFile("w", suffix=".prototxt") as f:
        f.write(text)
        f.flush()
        layers = parity.weights_of(f.name)
    with torch.no_grad():
        for name, m in (("fwd", model.fwd), ("bwd", model.bwd)):
            w_i, w_h, b = layers[name]
            if w_h.shape[1] != m.hidden:
                raise SystemExit("%s has %d cells, the network %d" % (path, w_h.shape[1], m.hidden))
            m.w_i.copy_(torch.from_numpy(w_i))
            m.w_h.copy_(torch.from_numpy(w_h))
            m.b.copy_(torch.from_numpy(b))
        w, b = layers["labels"]
        model.out_w.copy_(torch.from_numpy(w))
        model.out_b.copy_(torch.from_numpy(b))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("data")
    ap.add_argument("out")
    ap.add_argument("--epochs", type=int, default=6)
    ap.add_argument("--hidden", type=int, default=48)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--seed", type=int, default=53)
    ap.add_argument("--max-frames", type=int, default=320)
    ap.add_argument("--proto", default=None, help="the framework's .proto, for the binary weights")
    ap.add_argument("--init", default=None, help="go on from these torch weights (orientation_torch.pt)")
    ap.add_argument("--init-model", default=None,
                    help="go on from a model folder's orientation_weights.caffemodel (the committed model), read "
                         "through protoc with --proto")
    ap.add_argument("--blank-empty", action="store_true", help="train columns without ink towards the blank")
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--batch", type=int, default=32)
    ap.add_argument("--resume", action="store_true",
                    help="go on from OUT/orientation_state.pt (weights, optimizer, epoch) when it exists")
    a = ap.parse_args()
    torch.set_num_threads(min(6, a.threads))  # the shared machine gives training at most six
    torch.set_num_interop_threads(1)
    torch.manual_seed(a.seed)
    rng = np.random.default_rng(a.seed)
    items = load(a.data)
    held = [it for i, it in enumerate(items) if i % 20 == 7]
    train = [it for i, it in enumerate(items) if i % 20 != 7]
    model = Net(a.hidden)
    if a.init:
        model.load_state_dict(torch.load(a.init))
    elif a.init_model:
        load_caffemodel(model, os.path.join(a.init_model, "orientation_weights.caffemodel"), a.proto)
    opt = torch.optim.Adam(model.parameters(), lr=a.lr)
    sched = torch.optim.lr_scheduler.StepLR(opt, step_size=max(1, a.epochs // 3), gamma=0.4)
    loss_fn = nn.CrossEntropyLoss(ignore_index=-100)
    os.makedirs(a.out, exist_ok=True)
    state_file = os.path.join(a.out, "orientation_state.pt")
    first = 0
    if a.resume and os.path.exists(state_file):
        state = torch.load(state_file)
        model.load_state_dict(state["model"])
        opt.load_state_dict(state["opt"])
        sched.load_state_dict(state["sched"])
        first = state["epoch"] + 1
        rng = np.random.default_rng([a.seed, first])
        print("resumed after epoch %d" % state["epoch"], flush=True)
    for epoch in range(first, a.epochs):
        t0, total, n = time.time(), 0.0, 0
        model.train()
        for x, y, lengths in batches(rng, train, a.batch, a.max_frames, a.blank_empty):
            opt.zero_grad()
            logits = model(x, lengths)
            loss = loss_fn(logits.reshape(-1, LABELS), y.reshape(-1))
            loss.backward()
            nn.utils.clip_grad_norm_(model.parameters(), 5.0)
            opt.step()
            total += float(loss) * len(lengths)
            n += len(lengths)
        sched.step()
        model.eval()
        print("epoch %d loss %.4f held-out lines %.4f (%.0f s)" % (epoch, total / n, line_votes(model, held),
                                                                  time.time() - t0), flush=True)
        with open(os.path.join(a.out, "orientation_net.prototxt"), "w") as f:
            f.write(net_text(a.hidden))
        with open(os.path.join(a.out, "orientation_weights.prototxt"), "w") as f:
            f.write(weights_text(model))
        torch.save(model.state_dict(), os.path.join(a.out, "orientation_torch.pt"))
        torch.save({"model": model.state_dict(), "opt": opt.state_dict(), "sched": sched.state_dict(),
                    "epoch": epoch}, state_file)
        export_binary(a)
        keep_epoch(a.out, epoch)


def keep_epoch(out, epoch):
    kept = os.path.join(out, "epochs", str(epoch))
    os.makedirs(kept, exist_ok=True)
    for name in ("orientation_net.prototxt", "orientation_weights.caffemodel"):
        if os.path.exists(os.path.join(out, name)):
            shutil.copy(os.path.join(out, name), kept)


if __name__ == "__main__":
    main()
