#!/usr/bin/python3
"""The kit's forward pass of the script-and-orientation network (`qune-nn forward`, float,
exact and fast activations) against torch's (double) on the same lines, with the same weights.

Lines: drawn by Pango in a judging face, turned into feature columns by `rnnfeatures --binary`.
Prints the largest difference of a label probability; exits 1 when the exact float pass (the
one the engine reads lines with) is above 1e-4, 77 without torch. The fast pass is reported.

usage: parity.py QUNE_NN RNNFEATURES MODEL_DIR WORK_DIR
"""
import os
import subprocess
import sys

try:
    import numpy as np
    import torch
except ImportError:
    print("torch or numpy missing: skipped")
    sys.exit(77)
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import render  # noqa: E402


def weights_of(path):
    """The blobs of protoc's text form of the weights, by layer, as float64 arrays."""
    layers, name, blobs, dims, vals = {}, None, None, None, None
    for line in open(path):
        t = line.strip()
        if t.startswith("name:") and blobs is None:
            name = t.split('"')[1]
            layers[name] = []
        elif t == "blobs {":
            blobs, dims, vals = True, [], []
        elif t.startswith("dim:") and blobs:
            dims.append(int(t.split()[1]))
        elif (t.startswith("double_data:") or t.startswith("data:")) and blobs:
            vals.append(float(t.split()[1]))
        elif t == "}" and blobs and line.startswith("  }"):
            layers[name].append(np.array(vals).reshape(dims))
            blobs = None
    return layers


def torch_forward(layers, x):  # x: (T, F) -> (T, 42) probabilities
    def lstm(blobs, seq):
        wi, wh, b = [torch.tensor(a) for a in blobs]
        H = wh.shape[1]
        h = torch.zeros(H, dtype=torch.float64)
        c = torch.zeros(H, dtype=torch.float64)
        out = []
        for xt in seq:
            z = wi @ xt + wh @ h + b
            i, f, o, g = z[:H].sigmoid(), z[H:2 * H].sigmoid(), z[2 * H:3 * H].sigmoid(), z[3 * H:].tanh()
            c = f * c + i * g
            h = o * c.tanh()
            out.append(h)
        return torch.stack(out)
    xt = torch.tensor(x, dtype=torch.float64)
    f = lstm(layers["fwd"], xt)
    b = lstm(layers["bwd"], xt.flip(0)).flip(0)
    w, bias = [torch.tensor(a) for a in layers["labels"]]
    return torch.softmax(torch.cat([f, b], 1) @ w.T + bias, 1).numpy()


def main():
    qune_nn, rnnfeatures, model, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    net = os.path.join(model, "orientation_net.prototxt")
    text_weights = os.path.join(work, "weights.prototxt")
    subprocess.run(["protoc", "--decode=caffe.NetParameter", "-I", os.path.join(HERE, "..", "..", "..", "kit", "nn", "proto"),
                    "caffe.proto"], stdin=open(os.path.join(model, "orientation_weights.caffemodel"), "rb"),
                   stdout=open(text_weights, "w"), check=True)
    layers = weights_of(text_weights)
    worst = {"exact": 0.0, "fast": 0.0}
    lines = [("Open Sans", "Ωραία μέρα για"), ("Linux Libertine O", "Съешь же ещё этих"), ("Gentium Basic", "quick brown fox")]
    for n, (face, text) in enumerate(lines):
        png = os.path.join(work, "line%d.png" % n)
        npy = os.path.join(work, "line%d.npy" % n)
        Image.fromarray(render.draw(face, 36, text)).save(png)
        subprocess.run([rnnfeatures, "--binary", png, npy], check=True)
        x = np.load(npy).astype(np.float64)
        ref = torch_forward(layers, x)
        inp = os.path.join(work, "in%d.npy" % n)
        np.save(inp, np.ascontiguousarray(x.T.reshape(1, 1, x.shape[1], x.shape[0]).astype(np.float32)))
        for mode in ("exact", "fast"):
            out = os.path.join(work, "out%d_%s.npy" % (n, mode))
            cmd = [qune_nn, "forward", net, os.path.join(model, "orientation_weights.caffemodel"), "--input",
                   "data=" + inp, "--output", "prob=" + out, "--precision", "float"] + (["--exact"] if mode == "exact" else [])
            subprocess.run(cmd, check=True, capture_output=True)
            ours = np.load(out).astype(np.float64).reshape(ref.shape)
            worst[mode] = max(worst[mode], float(np.max(np.abs(ours - ref))))
    print("| kit forward pass (float) | largest |probability difference| against torch (double) | bound |")
    print("|---|---|---|")
    print("| exact activations (the engine's) | %.3g | 1e-4 |" % worst["exact"])
    print("| fast activations | %.3g | none |" % worst["fast"])
    return 0 if worst["exact"] <= 1e-4 else 1


if __name__ == "__main__":
    sys.exit(main())
