#!/usr/bin/python3
"""Parity of the kit's network layers with PyTorch (CPU) on the same weights and inputs.

Each case writes a network description and its weights as text, feeds random arrays through
`qune-nn forward|backward` in both precisions, and compares outputs and gradients with torch:
max |difference| <= 1e-5 in float and 1e-12 in double for exact passes; the fast single-precision
pass is held to its stated bound. Prints one table row per case and check; exits 1 on a failure,
77 when torch is missing.

usage: torch_parity.py QUNE_NN WORKDIR
"""
import os
import subprocess
import sys

try:
    import numpy as np
    import torch
    import torch.nn.functional as F
except ImportError:
    print("torch or numpy missing: skipped")
    sys.exit(77)

TOL = {"float": 1e-5, "double": 1e-12}
# Fast pass (approximated tanh and sigmoid) against the exact activations, on the cases below.
FAST_LSTM_BOUND = 0.05
FAST_SOFTMAX_BOUND = 1e-2

QUNE_NN, WORK = sys.argv[1], sys.argv[2]
os.makedirs(WORK, exist_ok=True)
rng = np.random.default_rng(49)
failures = []
rows = []


def fmt_blob(name, arrays):
    out = ['layer { name: "%s"' % name]
    for a in arrays:
        dims = " ".join("dim: %d" % d for d in a.shape)
        vals = " ".join("double_data: %r" % float(v) for v in a.ravel())
        out.append("  blobs { shape { %s } %s }" % (dims, vals))
    out.append("}")
    return "\n".join(out)


def input_layer(tops_shapes):
    tops = " ".join('top: "%s"' % t for t, _ in tops_shapes)
    shapes = " ".join("shape { %s }" % " ".join("dim: %d" % d for d in s) for _, s in tops_shapes)
    return 'layer { name: "input" type: "Input" %s input_param { %s } }' % (tops, shapes)


def run(case, net, weights, inputs, outputs=None, precision="double", exact=True, backward=False):
    d = os.path.join(WORK, case)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "net.prototxt"), "w") as f:
        f.write(net)
    with open(os.path.join(d, "weights.prototxt"), "w") as f:
        f.write(weights)
    cmd = [QUNE_NN, "backward" if backward else "forward", os.path.join(d, "net.prototxt"),
           os.path.join(d, "weights.prototxt"), "--precision", precision]
    if exact:
        cmd.append("--exact")
    dtype = np.float64 if precision == "double" else np.float32
    for name, a in inputs.items():
        p = os.path.join(d, name + ".npy")
        np.save(p, a.astype(dtype))
        cmd += ["--input", "%s=%s" % (name, p)]
    result = {}
    if backward:
        g = os.path.join(d, "grad-" + precision)
        cmd += ["--grad-output", g]
    else:
        for name in outputs:
            cmd += ["--output", "%s=%s" % (name, os.path.join(d, "out-%s-%s.npy" % (name, precision)))]
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    if p.returncode != 0:
        raise RuntimeError("%s: qune-nn failed: %s" % (case, p.stderr.strip()))
    if backward:
        for fn in os.listdir(g):
            result[fn[:-4]] = np.load(os.path.join(g, fn)).astype(np.float64)
    else:
        for name in outputs:
            result[name] = np.load(os.path.join(d, "out-%s-%s.npy" % (name, precision))).astype(np.float64)
    return result


def compare(case, what, ours, ref, tol, shape_note, relative=False):
    """max |ours - ref| <= tol; relative: divided by max(1, max |ref|)."""
    ref = np.asarray(ref, dtype=np.float64).reshape(ours.shape)
    diff = float(np.max(np.abs(ours - ref))) if ours.size else 0.0
    if relative and ours.size:
        diff /= max(1.0, float(np.max(np.abs(ref))))
        what += " (rel.)"
    ok = diff <= tol
    rows.append((case, what, shape_note, "%.3g" % diff, "%.0e" % tol, "ok" if ok else "FAIL"))
    if not ok:
        failures.append("%s %s: %.3g > %.0e" % (case, what, diff, tol))


def t(a):
    return torch.tensor(a, dtype=torch.float64, requires_grad=True)


# ---- Lstm: gates i, f, o, g and one bias against torch's i, f, g, o and two biases.
def ours_from_torch(w):  # rows [i f g o] -> [i f o g]
    H = w.shape[0] // 4
    return np.concatenate([w[:H], w[H:2 * H], w[3 * H:], w[2 * H:3 * H]])


def torch_lstm_manual(x, wi, wh, b, direction, clip, cont=None):
    """Our gate order; clip clamps each step's pre-activation gradient like the layer does; a zero
    continuation flag restarts the sequence at its step."""
    T, N, _ = x.shape
    H = wh.shape[1]
    h = torch.zeros(N, H, dtype=x.dtype)
    c = torch.zeros(N, H, dtype=x.dtype)
    outs = [None] * T
    steps = range(T) if direction == 1 else range(T - 1, -1, -1)
    for t_ in steps:
        if cont is not None:
            keep = torch.tensor(cont[t_], dtype=x.dtype).reshape(N, 1)
            h, c = h * keep, c * keep
        z = x[t_] @ wi.T + b + h @ wh.T
        if clip > 0:
            z.register_hook(lambda g: g.clamp(-clip, clip))
        i, f, o, g = z[:, :H].sigmoid(), z[:, H:2 * H].sigmoid(), z[:, 2 * H:3 * H].sigmoid(), z[:, 3 * H:].tanh()
        c = f * c + i * g
        h = o * c.tanh()
        outs[t_] = h
    return torch.stack(outs)


lstm_cases = [  # T, N, I, H, direction, clipping
    (7, 1, 5, 4, 1, 0.0),
    (7, 1, 5, 4, -1, 0.0),
    (6, 2, 3, 8, 1, 0.015625),
    (5, 3, 4, 6, -1, 0.015625),
]
for (T, N, I, H, direction, clip) in lstm_cases:
    case = "lstm_T%d_N%d_I%d_H%d_d%+d_c%g" % (T, N, I, H, direction, clip)
    lstm = torch.nn.LSTM(I, H).double()
    with torch.no_grad():
        for p_ in lstm.parameters():
            p_.uniform_(-0.6, 0.6)
    w_ih, w_hh = lstm.weight_ih_l0.detach().numpy(), lstm.weight_hh_l0.detach().numpy()
    b = (lstm.bias_ih_l0 + lstm.bias_hh_l0).detach().numpy()
    wi, wh, bb = ours_from_torch(w_ih), ours_from_torch(w_hh), ours_from_torch(b)
    x = rng.standard_normal((T, N, I)) * 1.5
    gout = rng.standard_normal((T, N, H))
    net = "\n".join([
        input_layer([("x", (T * N, I)), ("g", (T * N, H))]),
        'layer { name: "lstm" type: "Lstm" bottom: "x" top: "h" lstm_param { num_output: %d batch_size: %d '
        'direction: %d clipping_threshold: %r } }' % (H, N, direction, clip),
        'layer { name: "loss" type: "SumOfProductLoss" bottom: "h" bottom: "g" top: "loss" }'])
    weights = fmt_blob("lstm", [wi, wh, bb])
    # Judges: nn.LSTM (forward, and backward without clipping) and the manual unroll.
    xt = t(x)
    if direction == 1:
        h_ref, _ = lstm(xt)
    else:
        h_ref, _ = lstm(torch.flip(xt, [0]))
        h_ref = torch.flip(h_ref, [0])
    xm = t(x)
    wit, wht, bt = t(wi), t(wh), t(bb)
    h_man = torch_lstm_manual(xm, wit, wht, bt, direction, clip)
    (h_man * torch.tensor(gout)).sum().backward()
    if clip == 0:
        (h_ref * torch.tensor(gout)).sum().backward()
        assert np.allclose(xt.grad.numpy(), xm.grad.numpy(), atol=1e-12)
    note = "x(%d,%d) H%d" % (T * N, I, H)
    for prec in ("float", "double"):
        fw = run(case, net, weights, {"x": x.reshape(T * N, I), "g": gout.reshape(T * N, H)}, ["h"], prec)
        compare(case, "forward/%s vs nn.LSTM" % prec, fw["h"], h_ref.detach().numpy(), TOL[prec], note)
        bw = run(case, net, weights, {"x": x.reshape(T * N, I), "g": gout.reshape(T * N, H)}, precision=prec,
                 backward=True)
        judge = "nn.LSTM" if clip == 0 else "unroll+clip"
        compare(case, "dx/%s vs %s" % (prec, judge), bw["x"], xm.grad.numpy(), TOL[prec], note)
        compare(case, "dW_i/%s" % prec, bw["lstm.0"], wit.grad.numpy(), TOL[prec], note)
        compare(case, "dW_h/%s" % prec, bw["lstm.1"], wht.grad.numpy(), TOL[prec], note)
        compare(case, "dbias/%s" % prec, bw["lstm.2"], bt.grad.numpy(), TOL[prec], note)
    fast = run(case, net, weights, {"x": x.reshape(T * N, I), "g": gout.reshape(T * N, H)}, ["h"], "float", exact=False)
    compare(case, "forward/float fast pass", fast["h"], h_ref.detach().numpy(), FAST_LSTM_BOUND, note)


# Continuation flags restarting the sequence inside a call: the recurrent weights get no
# gradient from the restarted steps.
T, N, I, H = 6, 2, 3, 5
cont = np.array([[0, 0], [1, 1], [1, 0], [0, 1], [1, 1], [1, 1]], dtype=np.float64)
wi, wh, bb = rng.uniform(-0.6, 0.6, (4 * H, I)), rng.uniform(-0.6, 0.6, (4 * H, H)), rng.uniform(-0.3, 0.3, 4 * H)
x = rng.standard_normal((T, N, I))
gout = rng.standard_normal((T, N, H))
net = "\n".join([
    input_layer([("x", (T * N, I)), ("cont", (T * N,)), ("g", (T * N, H))]),
    'layer { name: "lstm" type: "Lstm" bottom: "x" bottom: "cont" top: "h" lstm_param { num_output: %d batch_size: %d } }' % (H, N),
    'layer { name: "loss" type: "SumOfProductLoss" bottom: "h" bottom: "g" top: "loss" }'])
xm, wit, wht, bt = t(x), t(wi), t(wh), t(bb)
h_man = torch_lstm_manual(xm, wit, wht, bt, 1, 0.0, cont)
(h_man * torch.tensor(gout)).sum().backward()
case = "lstm_cont_T6_N2"
feeds = {"x": x.reshape(T * N, I), "cont": cont.reshape(T * N), "g": gout.reshape(T * N, H)}
for prec in ("float", "double"):
    fw = run(case, net, fmt_blob("lstm", [wi, wh, bb]), feeds, ["h"], prec)
    compare(case, "forward/%s vs unroll" % prec, fw["h"], h_man.detach().numpy(), TOL[prec], "x(12,3) H5 cont")
    bw = run(case, net, fmt_blob("lstm", [wi, wh, bb]), feeds, precision=prec, backward=True)
    compare(case, "dx/%s" % prec, bw["x"], xm.grad.numpy(), TOL[prec], "x(12,3) H5 cont")
    compare(case, "dW_h/%s" % prec, bw["lstm.1"], wht.grad.numpy(), TOL[prec], "x(12,3) H5 cont")
    compare(case, "dW_i/%s" % prec, bw["lstm.0"], wit.grad.numpy(), TOL[prec], "x(12,3) H5 cont")


# The plain recurrent layer against torch.nn.RNN (tanh) with a tanh output layer on top.
T, N, F_, H = 5, 2, 3, 4
rnn = torch.nn.RNN(F_, H).double()
with torch.no_grad():
    for p_ in rnn.parameters():
        p_.uniform_(-0.6, 0.6)
w_ho, b_o = rng.uniform(-0.6, 0.6, (3, H)), rng.uniform(-0.3, 0.3, 3)
w_xh, w_hh = rnn.weight_ih_l0.detach().numpy(), rnn.weight_hh_l0.detach().numpy()
b_h = (rnn.bias_ih_l0 + rnn.bias_hh_l0).detach().numpy()
x = rng.standard_normal((T, N, F_))
cont = np.ones((T, N))
cont[0] = 0
gout = rng.standard_normal((T, N, 3))
net = "\n".join([
    input_layer([("x", (T, N, F_)), ("cont", (T, N)), ("g", (T, N, 3))]),
    'layer { name: "rnn" type: "RNN" bottom: "x" bottom: "cont" top: "o" recurrent_param { num_output: %d } }' % H,
    'layer { name: "out" type: "InnerProduct" bottom: "o" top: "o2" inner_product_param { num_output: 3 axis: 2 } }',
    'layer { name: "loss" type: "SumOfProductLoss" bottom: "o2" bottom: "g" top: "loss" }'])
# The recurrent layer's own output layer has num_output H; the test's extra layer maps it to 3.
w_ho_sq, b_o_sq = rng.uniform(-0.6, 0.6, (H, H)), rng.uniform(-0.3, 0.3, H)
weights = "\n".join([fmt_blob("rnn", [w_xh, b_h, w_hh, w_ho_sq, b_o_sq]), fmt_blob("out", [w_ho, b_o])])
xt = t(x)
h_ref, _ = rnn(xt)
o_ref = torch.tanh(h_ref @ torch.tensor(w_ho_sq).T + torch.tensor(b_o_sq))
o2 = o_ref @ torch.tensor(w_ho).T + torch.tensor(b_o)
(o2 * torch.tensor(gout)).sum().backward()
for prec in ("float", "double"):
    fw = run("rnn_T5_N2", net, weights, {"x": x, "cont": cont, "g": gout}, ["o2"], prec)
    compare("rnn_T5_N2", "forward/%s vs nn.RNN" % prec, fw["o2"], o2.detach().numpy(), TOL[prec], "x(5,2,3) H4")
    bw = run("rnn_T5_N2", net, weights, {"x": x, "cont": cont, "g": gout}, precision=prec, backward=True)
    compare("rnn_T5_N2", "dx/%s vs nn.RNN" % prec, bw["x"], xt.grad.numpy(), TOL[prec], "x(5,2,3) H4")


# ---- InnerProduct, Convolution, Pooling, Softmax, Transpose, Concat/Split/Slice.
def layer_case(case, layer_text, weight_arrays, x_shape, torch_fn, out_shape, params=(), extra_layers=""):
    x = rng.standard_normal(x_shape)
    g = rng.standard_normal(out_shape)
    net = "\n".join([input_layer([("x", x_shape), ("g", out_shape)]), layer_text, extra_layers,
                     'layer { name: "loss" type: "SumOfProductLoss" bottom: "y" bottom: "g" top: "loss" }'])
    weights = fmt_blob("layer", weight_arrays) if weight_arrays else 'layer { name: "loss" }'
    xt = t(x)
    pts = [t(w) for w in weight_arrays]
    y = torch_fn(xt, *pts)
    (y * torch.tensor(g)).sum().backward()
    note = "x%s -> y%s" % (tuple(x_shape), tuple(out_shape))
    for prec in ("float", "double"):
        fw = run(case, net, weights, {"x": x, "g": g}, ["y"], prec)
        compare(case, "forward/%s" % prec, fw["y"], y.detach().numpy(), TOL[prec], note)
        bw = run(case, net, weights, {"x": x, "g": g}, precision=prec, backward=True)
        compare(case, "dx/%s" % prec, bw["x"], xt.grad.numpy(), TOL[prec], note)
        for j, p_ in enumerate(pts):
            compare(case, "dparam%d/%s" % (j, prec), bw["layer.%d" % j], p_.grad.numpy(), TOL[prec], note)


for (M, K, N) in [(4, 7, 3), (1, 16, 9)]:
    w, b = rng.standard_normal((N, K)) * 0.5, rng.standard_normal(N)
    layer_case("innerproduct_%dx%d_%d" % (M, K, N),
               'layer { name: "layer" type: "InnerProduct" bottom: "x" top: "y" inner_product_param { num_output: %d } }' % N,
               [w, b], (M, K), lambda x, w, b: F.linear(x, w, b), (M, N))

conv_cases = [  # N, C, H, W, out, kernel, stride, pad, dilation, group
    (2, 3, 9, 8, 4, 3, 1, 1, 1, 1),
    (1, 4, 10, 7, 6, 3, 2, 0, 2, 2),
]
for (Nn, C, Hh, W, O, k, s, p, dl, gr) in conv_cases:
    w = rng.standard_normal((O, C // gr, k, k)) * 0.3
    b = rng.standard_normal(O)
    oh = (Hh + 2 * p - dl * (k - 1) - 1) // s + 1
    ow = (W + 2 * p - dl * (k - 1) - 1) // s + 1
    layer_case("conv_%dx%dx%dx%d_k%d_s%d_p%d_d%d_g%d" % (Nn, C, Hh, W, k, s, p, dl, gr),
               'layer { name: "layer" type: "Convolution" bottom: "x" top: "y" convolution_param { num_output: %d '
               'kernel_size: %d stride: %d pad: %d dilation: %d group: %d } }' % (O, k, s, p, dl, gr),
               [w, b], (Nn, C, Hh, W),
               lambda x, w, b, s=s, p=p, dl=dl, gr=gr: F.conv2d(x, w, b, stride=s, padding=p, dilation=dl, groups=gr),
               (Nn, O, oh, ow))

deconv_cases = [  # N, C, H, W, out, kernel, stride, pad, group
    (2, 4, 5, 4, 6, 3, 2, 1, 2),
    (1, 3, 4, 6, 2, 2, 1, 0, 1),
]
for (Nn, C, Hh, W, O, k, s, p, gr) in deconv_cases:
    w = rng.standard_normal((C, O // gr, k, k)) * 0.3
    b = rng.standard_normal(O)
    oh, ow = s * (Hh - 1) + k - 2 * p, s * (W - 1) + k - 2 * p
    layer_case("deconv_%dx%dx%dx%d_k%d_s%d_p%d_g%d" % (Nn, C, Hh, W, k, s, p, gr),
               'layer { name: "layer" type: "Deconvolution" bottom: "x" top: "y" convolution_param { num_output: %d '
               'kernel_size: %d stride: %d pad: %d group: %d } }' % (O, k, s, p, gr),
               [w, b], (Nn, C, Hh, W),
               lambda x, w, b, s=s, p=p, gr=gr: F.conv_transpose2d(x, w, b, stride=s, padding=p, groups=gr),
               (Nn, O, oh, ow))

pool_cases = [("MAX", 3, 2, 0), ("AVE", 3, 2, 1), ("MAX", 2, 2, 0)]
for (method, k, s, p) in pool_cases:
    Nn, C, Hh, W = 2, 3, 9, 10
    fn = (lambda x, k=k, s=s, p=p: F.max_pool2d(x, k, s, p, ceil_mode=True)) if method == "MAX" else \
        (lambda x, k=k, s=s, p=p: F.avg_pool2d(x, k, s, p, ceil_mode=True, count_include_pad=True))
    out = fn(torch.zeros(Nn, C, Hh, W, dtype=torch.float64)).shape
    layer_case("pool_%s_k%d_s%d_p%d" % (method, k, s, p),
               'layer { name: "layer" type: "Pooling" bottom: "x" top: "y" pooling_param { pool: %s kernel_size: %d '
               'stride: %d pad: %d } }' % (method, k, s, p), [], (Nn, C, Hh, W), fn, tuple(out))

for (shape, axis) in [((6, 11), 1), ((3, 5, 4), 1)]:
    layer_case("softmax_%s_axis%d" % ("x".join(map(str, shape)), axis),
               'layer { name: "layer" type: "Softmax" bottom: "x" top: "y" softmax_param { axis: %d } }' % axis,
               [], shape, lambda x, axis=axis: F.softmax(x, dim=axis), shape)

for (shape, dims) in [((5, 2, 3), (1, 0, 2)), ((4, 5, 6), (2, 0, 1)), ((2, 3, 4, 5), (3, 1, 0, 2))]:
    out = tuple(shape[d] for d in dims)
    layer_case("transpose_%s_%s" % ("x".join(map(str, shape)), "".join(map(str, dims))),
               'layer { name: "layer" type: "Transpose" bottom: "x" top: "y" transpose_param { %s } }'
               % " ".join("dim: %d" % d for d in dims), [], shape, lambda x, dims=dims: x.permute(*dims), out)

# Concat of x with itself scaled, sliced in three, the middle used twice (an automatic Split).
layer_case("concat_slice_split",
           'layer { name: "dbl" type: "Power" bottom: "x" top: "x2" power_param { scale: 2 } }\n'
           'layer { name: "cat" type: "Concat" bottom: "x" bottom: "x2" top: "c" concat_param { axis: 1 } }\n'
           'layer { name: "sl" type: "Slice" bottom: "c" top: "a" top: "b" top: "d" slice_param { axis: 1 slice_point: 2 slice_point: 5 } }\n'
           'layer { name: "sum" type: "Eltwise" bottom: "b" bottom: "b" top: "bb" }\n'
           'layer { name: "cat2" type: "Concat" bottom: "a" bottom: "bb" bottom: "d" top: "y" concat_param { axis: 1 } }',
           [], (3, 4),
           lambda x: torch.cat([torch.cat([x, 2 * x], 1)[:, :2], 2 * torch.cat([x, 2 * x], 1)[:, 2:5],
                                torch.cat([x, 2 * x], 1)[:, 5:]], 1), (3, 8))

# PReLU with one slope per channel and MVN in its three forms.
a = rng.uniform(0.05, 0.5, 3)
layer_case("prelu_2x3x4x5", 'layer { name: "layer" type: "PReLU" bottom: "x" top: "y" }', [a], (2, 3, 4, 5),
           lambda x, a: F.prelu(x, a), (2, 3, 4, 5))
EPS = float(np.float32(1e-9))  # the schema's float eps as the layers read it
for (across, normvar) in [(False, True), (True, True), (False, False)]:
    def mvn(x, across=across, normvar=normvar):
        dims = (1, 2, 3) if across else (2, 3)
        c = x - x.mean(dim=dims, keepdim=True)
        if not normvar:
            return c
        return c / ((c * c).mean(dim=dims, keepdim=True).sqrt() + EPS)
    layer_case("mvn_across%d_var%d" % (across, normvar),
               'layer { name: "layer" type: "MVN" bottom: "x" top: "y" mvn_param { across_channels: %s '
               'normalize_variance: %s } }' % (str(across).lower(), str(normvar).lower()),
               [], (2, 3, 4, 5), mvn, (2, 3, 4, 5))


# ---- The framework's own element-wise, shape and statistics layers. Inputs are given (index and
# positive inputs need their own), the gradient checked for every input named in `grads` and every
# weight; forward_only for layers without a backward pass (a gradient is not defined there).
def given_case(case, layer_text, weight_arrays, inputs, torch_fn, out_shape, grads=("x",), forward_only=False,
               param_grads=True):
    g = rng.standard_normal(out_shape)
    shapes = [(n, a.shape) for n, a in inputs.items()]
    parts = [layer_text]
    if not forward_only:  # the backward pass is driven by sum(y * g)
        shapes.append(("g", out_shape))
        parts.append('layer { name: "loss" type: "SumOfProductLoss" bottom: "y" bottom: "g" top: "loss" }')
    net = "\n".join([input_layer(shapes)] + parts)
    weights = fmt_blob("layer", weight_arrays) if weight_arrays else 'layer { name: "layer" }'
    tin = {n: t(a) for n, a in inputs.items()}
    pts = [t(w) for w in weight_arrays]
    y = torch_fn(*tin.values(), *pts)
    if not forward_only:
        (y * torch.tensor(g)).sum().backward()
    note = " ".join("%s%s" % (n, tuple(a.shape)) for n, a in inputs.items()) + " -> y%s" % (tuple(out_shape),)
    feeds = dict(inputs) if forward_only else dict(inputs, g=g)
    for prec in ("float", "double"):
        fw = run(case, net, weights, feeds, ["y"], prec)
        compare(case, "forward/%s" % prec, fw["y"], y.detach().numpy(), TOL[prec], note)
        if forward_only:
            continue
        bw = run(case, net, weights, feeds, precision=prec, backward=True)
        for n in grads:
            compare(case, "d%s/%s" % (n, prec), bw[n], tin[n].grad.numpy(), TOL[prec], note)
        for j, p_ in enumerate(pts if param_grads else []):
            compare(case, "dparam%d/%s" % (j, prec), bw["layer.%d" % j], p_.grad.numpy(), TOL[prec], note)


def one_layer(kind, params=""):
    return 'layer { name: "layer" type: "%s" bottom: "x" top: "y" %s }' % (kind, params)


X = rng.standard_normal((2, 3, 4, 5))
XS = X.shape
# Neurons, away from the kinks of AbsVal and Threshold so that float and double agree on the side.
X_off_kinks = np.where(np.abs(X) < 1e-3, 0.5, X)
for name, kind, params, fn in [
    ("tanh", "TanH", "", torch.tanh),
    ("sigmoid", "Sigmoid", "", torch.sigmoid),
    ("absval", "AbsVal", "", torch.abs),
    ("bnll", "BNLL", "", F.softplus),
    ("exp_e", "Exp", "", torch.exp),
    ("exp_base2_scaled", "Exp", "exp_param { base: 2 scale: 0.5 shift: 0.25 }", lambda x: 2 ** (0.25 + 0.5 * x)),
    # The framework's dropout passes everything through outside training.
    ("dropout_test_phase", "Dropout", "dropout_param { dropout_ratio: 0.4 }", lambda x: x),
]:
    given_case(name, one_layer(kind, params), [], {"x": X_off_kinks}, fn, XS)
XP = np.abs(X) + 0.2
for name, params, fn in [("log_e", "", torch.log),
                         ("log_base10_scaled", "log_param { base: 10 scale: 0.5 shift: 0.3 }",
                          lambda x: torch.log10(float(np.float32(0.3)) + 0.5 * x))]:  # the schema's float shift
    given_case(name, one_layer("Log", params), [], {"x": XP}, fn, XS)
for thr in (0.0, 0.7):
    given_case("threshold_%g" % thr, one_layer("Threshold", "threshold_param { threshold: %r }" % thr), [],
               {"x": X_off_kinks}, lambda x, thr=thr: (x > thr).to(x.dtype), XS, forward_only=True)

# Shapes: Flatten, Reshape (0 copies a dimension, -1 infers one), Tile, Im2col.
for (axis, end, out) in [(1, -1, (2, 60)), (2, 3, (2, 3, 20))]:
    given_case("flatten_axis%d_end%d" % (axis, end), one_layer("Flatten", "flatten_param { axis: %d end_axis: %d }" % (axis, end)),
               [], {"x": X}, lambda x, out=out: x.reshape(out), out)
for (dims, out) in [((0, -1, 2), (2, 30, 2)), ((6, 20), (6, 20))]:
    given_case("reshape_%s" % "_".join(map(str, dims)),
               one_layer("Reshape", "reshape_param { shape { %s } }" % " ".join("dim: %d" % d for d in dims)),
               [], {"x": X}, lambda x, out=out: x.reshape(out), out)
for (axis, tiles) in [(1, 3), (3, 2)]:
    reps = [1] * 4
    reps[axis] = tiles
    out = tuple(s * r for s, r in zip(XS, reps))
    given_case("tile_axis%d_x%d" % (axis, tiles), one_layer("Tile", "tile_param { axis: %d tiles: %d }" % (axis, tiles)),
               [], {"x": X}, lambda x, reps=reps: x.repeat(*reps), out)
for (k, s, p) in [(3, 1, 1), (2, 2, 0)]:
    oh, ow = (XS[2] + 2 * p - k) // s + 1, (XS[3] + 2 * p - k) // s + 1
    given_case("im2col_k%d_s%d_p%d" % (k, s, p),
               one_layer("Im2col", "convolution_param { kernel_size: %d stride: %d pad: %d }" % (k, s, p)), [],
               {"x": X}, lambda x, k=k, s=s, p=p, oh=oh, ow=ow: F.unfold(x, k, padding=p, stride=s).reshape(
                   XS[0], XS[1] * k * k, oh, ow), (XS[0], XS[1] * k * k, oh, ow))

# BatchNorm: the stored statistics (divided by the stored scale factor), and the batch's own.
mean, var, factor = rng.standard_normal(3), rng.uniform(0.5, 2.0, 3), np.array([2.0])
BN_EPS = float(np.float32(1e-5))
given_case("batchnorm_global_stats", one_layer("BatchNorm", "batch_norm_param { use_global_stats: true }"),
           [mean * factor[0], var * factor[0], factor], {"x": X},
           lambda x, m, v, f: F.batch_norm(x, (m / f).detach(), (v / f).detach(), training=False, eps=BN_EPS), XS,
           param_grads=False)
given_case("batchnorm_batch_stats", one_layer("BatchNorm", "batch_norm_param { use_global_stats: false }"),
           [np.zeros(3), np.zeros(3), np.zeros(1)], {"x": X},
           lambda x, m, v, f: F.batch_norm(x, None, None, training=True, eps=BN_EPS), XS, param_grads=False)

# Bias: a learned bias per channel, and a second bottom as the bias.
b = rng.standard_normal(3)
given_case("bias_learned", one_layer("Bias", "bias_param { axis: 1 num_axes: 1 }"), [b], {"x": X},
           lambda x, b: x + b.reshape(1, 3, 1, 1), XS)
given_case("bias_from_bottom", 'layer { name: "layer" type: "Bias" bottom: "x" bottom: "b" top: "y" bias_param { axis: 1 } }',
           [], {"x": X, "b": rng.standard_normal((3, 4))}, lambda x, b: x + b.reshape(1, 3, 4, 1), XS, grads=("x", "b"))

# Embed: rows of the table picked by index, plus the bias; the gradient reaches the table only.
K, N = 7, 4
idx = np.array([[0, 3, 6], [3, 3, 1]], dtype=np.float64)
given_case("embed_K7_N4", one_layer("Embed", "embed_param { input_dim: %d num_output: %d }" % (K, N)),
           [rng.standard_normal((K, N)), rng.standard_normal(N)], {"x": idx},
           lambda x, w, b: F.embedding(x.detach().long(), w) + b, (2, 3, N), grads=())

# Silence takes a blob and gives nothing back: the gradient is the other branch's alone.
given_case("silence", 'layer { name: "quiet" type: "Silence" bottom: "x" }\n' + one_layer("TanH"), [],
           {"x": X}, torch.tanh, XS)

# ArgMax and Accuracy: forward only, on scores without ties.
scores = rng.standard_normal((6, 5))
given_case("argmax_top2_axis1", one_layer("ArgMax", "argmax_param { top_k: 2 axis: 1 }"), [], {"x": scores},
           lambda x: torch.topk(x, 2, dim=1).indices.to(x.dtype), (6, 2), forward_only=True)
given_case("argmax_top1_max_val", one_layer("ArgMax", "argmax_param { out_max_val: true }"), [], {"x": scores},
           lambda x: torch.stack([torch.argmax(x, 1).to(x.dtype), x.max(1).values], 1).reshape(6, 2, 1), (6, 2, 1),
           forward_only=True)
labels6 = rng.integers(0, 5, 6).astype(np.float64)
labels6[:3] = np.argmax(scores[:3], 1)  # some right, so that the accuracy is neither 0 nor 1 by chance
for k in (1, 3):
    given_case("accuracy_top%d" % k,
               'layer { name: "layer" type: "Accuracy" bottom: "x" bottom: "l" top: "y" accuracy_param { top_k: %d } }' % k,
               [], {"x": scores, "l": labels6},
               lambda x, l, k=k: (torch.topk(x, k, 1).indices == l.long()[:, None]).any(1).to(x.dtype).mean().reshape(()),
               (), forward_only=True)


# ---- Losses of scores and labels: value and gradient.
def loss_case(case, layer_text, x, label, torch_fn):
    net = "\n".join([input_layer([("x", x.shape), ("t", label.shape)]), layer_text])
    # The forward net reads the loss through one more layer; the backward net ends in the loss.
    shown = net + '\nlayer { name: "keep" type: "Power" bottom: "loss" top: "lossout" }'
    xt = t(x)
    loss = torch_fn(xt, torch.tensor(label))
    loss.backward()
    note = "x%s" % (tuple(x.shape),)
    for prec in ("float", "double"):
        fw = run(case, shown, 'layer { name: "loss" }', {"x": x, "t": label}, ["lossout"], prec)
        compare(case, "loss/%s" % prec, fw["lossout"], loss.item(), TOL[prec], note, relative=True)
        bw = run(case, net, 'layer { name: "loss" }', {"x": x, "t": label}, precision=prec, backward=True)
        compare(case, "dx/%s" % prec, bw["x"], xt.grad.numpy(), TOL[prec], note, relative=True)


x = rng.standard_normal((4, 5))
loss_case("sigmoid_cross_entropy", 'layer { name: "loss" type: "SigmoidCrossEntropyLoss" bottom: "x" bottom: "t" top: "loss" }',
          x, rng.uniform(0, 1, (4, 5)),
          lambda x, t: F.binary_cross_entropy_with_logits(x, t, reduction="sum") / x.numel())
labels = rng.integers(0, 6, 4).astype(np.float64)
scores = rng.standard_normal((4, 6))
probs = np.exp(scores) / np.exp(scores).sum(1, keepdims=True)
loss_case("multinomial_logistic", 'layer { name: "loss" type: "MultinomialLogisticLoss" bottom: "x" bottom: "t" top: "loss" }',
          probs, labels, lambda p, l: -p.log()[torch.arange(4), l.long()].sum() / 4)
loss_case("euclidean", 'layer { name: "loss" type: "EuclideanLoss" bottom: "x" bottom: "t" top: "loss" }',
          scores, rng.standard_normal((4, 6)), lambda x, t: ((x - t) ** 2).sum() / 2 / x.shape[0])
for norm in ("L1", "L2"):
    def hinge(x, l, norm=norm):
        sign = torch.ones_like(x)
        sign[torch.arange(x.shape[0]), l.long()] = -1
        m = F.relu(1 + x * sign)
        return (m if norm == "L1" else m * m).sum() / x.shape[0]
    loss_case("hinge_%s" % norm, 'layer { name: "loss" type: "HingeLoss" bottom: "x" bottom: "t" top: "loss" '
              'hinge_loss_param { norm: %s } }' % norm, scores, labels, hinge)


# ---- ContrastiveLoss written out in torch: y ? d^2 : max(margin - d, 0)^2 (legacy max(margin - d^2, 0)),
# over 2N. The gradient of the non-legacy dissimilar term divides by d + 1e-4 as the framework does,
# so that gradient is written out too.
def contrastive_case(case, N, C, margin, legacy):
    a, b = rng.standard_normal((N, C)) * 0.4, rng.standard_normal((N, C)) * 0.4
    y = (rng.uniform(0, 1, N) < 0.4).astype(np.float64)
    y[0], y[1] = 1, 0
    at, bt = t(a), t(b)
    yt = torch.tensor(y)
    diff = at - bt
    dsq = (diff * diff).sum(1)
    if legacy:
        dis = (margin - dsq).clamp(min=0)
    else:
        dis = (margin - dsq.sqrt()).clamp(min=0) ** 2
    loss = torch.where(yt != 0, dsq, dis).sum() / N / 2
    if legacy:
        loss.backward()
        ga, gb = at.grad.numpy(), bt.grad.numpy()
    else:
        d_ = diff.detach()
        dist = dsq.detach().sqrt()
        m = margin - dist
        coef = torch.where(yt != 0, torch.ones_like(dist), torch.where(m > 0, -m / (dist + 1e-4), torch.zeros_like(dist)))
        ga = (coef[:, None] * d_ / N).numpy()
        gb = -ga
    layer = ('layer { name: "loss" type: "ContrastiveLoss" bottom: "a" bottom: "b" bottom: "y" top: "loss" '
             'contrastive_loss_param { margin: %r legacy_version: %s } }' % (margin, str(legacy).lower()))
    net = "\n".join([input_layer([("a", (N, C)), ("b", (N, C)), ("y", (N,))]), layer])
    shown = net + '\nlayer { name: "keep" type: "Power" bottom: "loss" top: "lossout" }'
    feeds = {"a": a, "b": b, "y": y}
    note = "a,b(%d,%d) margin %g" % (N, C, margin)
    for prec in ("float", "double"):
        fw = run(case, shown, 'layer { name: "loss" }', feeds, ["lossout"], prec)
        compare(case, "loss/%s" % prec, fw["lossout"], loss.item(), TOL[prec], note, relative=True)
        bw = run(case, net, 'layer { name: "loss" }', feeds, precision=prec, backward=True)
        compare(case, "da/%s" % prec, bw["a"], ga, TOL[prec], note, relative=True)
        compare(case, "db/%s" % prec, bw["b"], gb, TOL[prec], note, relative=True)


for (N, C, margin, legacy) in [(6, 5, 1.0, False), (8, 3, 0.5, True), (5, 4, 2.0, False)]:
    contrastive_case("contrastive_N%d_C%d_m%g_%s" % (N, C, margin, "legacy" if legacy else "std"), N, C, margin, legacy)


# ---- InfogainLoss: softmax over axis, -sum_l H[label, l] log p_l over the valid positions, H from a
# third bottom or from a binary BlobProto file.
def varint(v):
    out = bytearray()
    while True:
        byte = v & 0x7F
        v >>= 7
        out.append(byte | (0x80 if v else 0))
        if not v:
            return bytes(out)


def blobproto_bytes(a):
    dims = b"".join(varint(int(d)) for d in a.shape)
    shape = b"\x0a" + varint(len(dims)) + dims  # BlobShape.dim, packed
    values = np.asarray(a, dtype="<f8").tobytes()
    return b"\x3a" + varint(len(shape)) + shape + b"\x42" + varint(len(values)) + values  # shape, double_data


def infogain_case(case, x_shape, axis, from_file):
    C = x_shape[axis]
    x = rng.standard_normal(x_shape)
    lshape = x_shape[:axis] + x_shape[axis + 1:]
    label = rng.integers(0, C, lshape).astype(np.float64)
    H = np.round(rng.uniform(0, 2, (C, C)) * 8) / 8  # exact in float
    np.fill_diagonal(H, 1.5)
    xt = t(x)
    logp = F.log_softmax(xt, dim=axis).movedim(axis, -1).reshape(-1, C)
    rows = torch.tensor(H)[torch.tensor(label.ravel(), dtype=torch.long)]
    loss = -(rows * logp).sum() / label.size
    loss.backward()
    if from_file:
        d = os.path.join(WORK, case)
        os.makedirs(d, exist_ok=True)
        src = os.path.join(d, "H.binaryproto")
        with open(src, "wb") as f:
            f.write(blobproto_bytes(H))
        net = "\n".join([input_layer([("x", x_shape), ("t", lshape)]),
                         'layer { name: "loss" type: "InfogainLoss" bottom: "x" bottom: "t" top: "loss" '
                         'infogain_loss_param { source: "%s" axis: %d } }' % (src, axis)])
        feeds = {"x": x, "t": label}
    else:
        net = "\n".join([input_layer([("x", x_shape), ("t", lshape), ("H", (C, C))]),
                         'layer { name: "loss" type: "InfogainLoss" bottom: "x" bottom: "t" bottom: "H" top: "loss" '
                         'infogain_loss_param { axis: %d } }' % axis])
        feeds = {"x": x, "t": label, "H": H}
    shown = net + '\nlayer { name: "keep" type: "Power" bottom: "loss" top: "lossout" }'
    note = "x%s axis %d H %s" % (tuple(x_shape), axis, "file" if from_file else "bottom")
    for prec in ("float", "double"):
        fw = run(case, shown, 'layer { name: "loss" }', feeds, ["lossout"], prec)
        compare(case, "loss/%s" % prec, fw["lossout"], loss.item(), TOL[prec], note, relative=True)
        bw = run(case, net, 'layer { name: "loss" }', feeds, precision=prec, backward=True)
        compare(case, "dx/%s" % prec, bw["x"], xt.grad.numpy(), TOL[prec], note, relative=True)


infogain_case("infogain_6x5_bottom", (6, 5), 1, False)
infogain_case("infogain_2x4x3_axis1_file", (2, 4, 3), 1, True)
infogain_case("infogain_3x2x5_axis2_bottom", (3, 2, 5), 2, False)


# ---- Filter against index_select: the last bottom selects rows; backward puts the gradient back at
# the selected rows and zeros elsewhere.
for (sel, shape) in [([1, 0, 1, 1, 0, 0, 1], (7, 3, 2)), ([0, 0, 0, 1], (4, 5)), ([0, 2.5, -1, 0, 0], (5, 2, 2))]:
    N = shape[0]
    keep = [i for i, v in enumerate(sel) if v != 0]
    case = "filter_%s_%s" % ("x".join(map(str, shape)), "".join("1" if v else "0" for v in sel))
    x, x2 = rng.standard_normal(shape), rng.standard_normal((N, 4))
    # The output weights go through the same filter: at set-up its tops hold the whole batch.
    g, g2 = rng.standard_normal(shape), rng.standard_normal((N, 4))
    net = "\n".join([
        input_layer([("x", shape), ("x2", (N, 4)), ("g", shape), ("g2", (N, 4)), ("s", (N,))]),
        'layer { name: "f" type: "Filter" bottom: "x" bottom: "x2" bottom: "g" bottom: "g2" bottom: "s" '
        'top: "y" top: "y2" top: "gf" top: "g2f" }',
        'layer { name: "l1" type: "SumOfProductLoss" bottom: "y" bottom: "gf" top: "loss1" }',
        'layer { name: "l2" type: "SumOfProductLoss" bottom: "y2" bottom: "g2f" top: "loss2" }'])
    xt, x2t = t(x), t(x2)
    idx = torch.tensor(keep, dtype=torch.long)
    y, y2 = xt.index_select(0, idx), x2t.index_select(0, idx)
    ((y * torch.tensor(g)[idx]).sum() + (y2 * torch.tensor(g2)[idx]).sum()).backward()
    feeds = {"x": x, "x2": x2, "s": np.array(sel, dtype=np.float64), "g": g, "g2": g2}
    note = "x%s keeps %d" % (shape, len(keep))
    for prec in ("float", "double"):
        fw = run(case, net, 'layer { name: "f" }', feeds, ["y", "y2"], prec)
        compare(case, "forward/%s" % prec, fw["y"], y.detach().numpy(), TOL[prec], note)
        compare(case, "forward2/%s" % prec, fw["y2"], y2.detach().numpy(), TOL[prec], note)
        bw = run(case, net, 'layer { name: "f" }', feeds, precision=prec, backward=True)
        compare(case, "dx/%s" % prec, bw["x"], xt.grad.numpy(), TOL[prec], note)
        compare(case, "dx2/%s" % prec, bw["x2"], x2t.grad.numpy(), TOL[prec], note)

# A selector that selects nothing gives tops of 0 items.
net = "\n".join([input_layer([("x", (3, 2)), ("s", (3,))]),
                 'layer { name: "f" type: "Filter" bottom: "x" bottom: "s" top: "y" }'])
fw = run("filter_none", net, 'layer { name: "f" }', {"x": rng.standard_normal((3, 2)), "s": np.zeros(3)}, ["y"])
ok = fw["y"].shape == (0, 2)
rows.append(("filter_none", "forward shape", "x(3, 2) keeps 0", str(fw["y"].shape), "(0, 2)", "ok" if ok else "FAIL"))
if not ok:
    failures.append("filter_none: shape %s" % (fw["y"].shape,))


# ---- SPP against max_pool2d/avg_pool2d per level (2^l bins, kernel ceil(size/bins), stride = kernel,
# padding half the remainder), flattened and concatenated.
def spp_torch(x, levels, method):
    Hh, W = x.shape[2], x.shape[3]
    outs = []
    for l in range(levels):
        bins = 2 ** l
        kh, kw = -(-Hh // bins), -(-W // bins)
        ph, pw = (kh * bins - Hh + 1) // 2, (kw * bins - W + 1) // 2
        if method == "MAX":
            y = F.max_pool2d(x, (kh, kw), (kh, kw), (ph, pw), ceil_mode=True)
        else:
            y = F.avg_pool2d(x, (kh, kw), (kh, kw), (ph, pw), ceil_mode=True, count_include_pad=True)
        outs.append(y)
    if levels == 1:
        return outs[0]
    return torch.cat([o.flatten(1) for o in outs], 1)


for (shape, levels, method) in [((2, 3, 7, 10), 3, "MAX"), ((2, 3, 7, 10), 3, "AVE"), ((1, 2, 8, 8), 4, "MAX"),
                                ((3, 2, 5, 6), 1, "AVE"), ((2, 2, 6, 9), 2, "AVE")]:
    out = tuple(spp_torch(torch.zeros(shape, dtype=torch.float64), levels, method).shape)
    layer_case("spp_%s_h%d_%s" % ("x".join(map(str, shape)), levels, method),
               'layer { name: "layer" type: "SPP" bottom: "x" top: "y" spp_param { pyramid_height: %d pool: %s } }'
               % (levels, method), [], shape, lambda x, levels=levels, method=method: spp_torch(x, levels, method), out)


# ---- CTC loss against torch.nn.functional.ctc_loss (blank = last class, label 0 a filler).
def ctc_reference(p, target, blank):
    ext = [blank]
    for v in target:
        ext += [v, blank]
    L, T = len(ext), p.shape[0]
    lp = p.log()
    # A large finite "log zero" keeps autograd free of NaN through unreachable states.
    neg = torch.tensor(-1e30, dtype=p.dtype)
    alpha = [lp[0, ext[0]], lp[0, ext[1]] if L > 1 else neg] + [neg] * (L - 2)
    for t_ in range(1, T):
        new = []
        for s_ in range(L):
            terms = [alpha[s_]]
            if s_ >= 1:
                terms.append(alpha[s_ - 1])
            if s_ >= 2 and ext[s_] != blank and ext[s_] != ext[s_ - 2]:
                terms.append(alpha[s_ - 2])
            new.append(torch.logsumexp(torch.stack(terms), 0) + lp[t_, ext[s_]])
        alpha = new
    last = [alpha[L - 1]] + ([alpha[L - 2]] if L > 1 else [])
    return -torch.logsumexp(torch.stack(last), 0)


ctc_cases = [  # T, C, labels, loss weight
    (12, 6, [3, 0, 1, 0, 0], 1.0),
    (10, 5, [2, 2, 1], 1.0),
    (8, 7, [0, 0, 0], 1.0),
    (15, 9, [1, 4, 4, 2, 7, 0], 0.5),
]
for (T, C, labels, weight) in ctc_cases:
    case = "ctc_T%d_C%d_%s_w%g" % (T, C, "".join(map(str, labels)), weight)
    scores = rng.standard_normal((T, C))
    prob = np.exp(scores) / np.exp(scores).sum(1, keepdims=True)
    target = [v for v in labels if v != 0]
    net = "\n".join([input_layer([("p", (T, C)), ("l", (len(labels),))]),
                     'layer { name: "ctc" type: "CTCLoss" bottom: "p" bottom: "l" top: "loss" loss_weight: %r }' % weight])
    pt = t(prob)
    loss = F.ctc_loss(torch.tensor(prob).log().unsqueeze(1), torch.tensor([target], dtype=torch.long),
                      torch.tensor([T]), torch.tensor([len(target)]), blank=C - 1, reduction="sum")
    # torch's own ctc_loss gradient assumes log-softmax inputs; the gradient with respect to the
    # probabilities is judged by autograd through the same recursion written in torch.
    (weight * ctc_reference(pt, target, C - 1)).backward()
    note = "p(%d,%d) labels %s" % (T, C, labels)
    for prec in ("float", "double"):
        bw = run(case, net, 'layer { name: "ctc" }', {"p": prob, "l": np.array(labels, dtype=np.float64)},
                 precision=prec, backward=True)
        compare(case, "dL/dp/%s" % prec, bw["p"], pt.grad.numpy(), TOL[prec], note, relative=True)
        fw = run(case, net + '\nlayer { name: "keep" type: "Power" bottom: "loss" top: "lossout" }',
                 'layer { name: "ctc" }', {"p": prob, "l": np.array(labels, dtype=np.float64)}, ["lossout"], prec)
        compare(case, "loss/%s vs F.ctc_loss" % prec, fw["lossout"], loss.item(), TOL[prec], note, relative=True)

# ---- Fast softmax exponential against the exact softmax.
x = rng.standard_normal((40, 97)) * 4
ref = F.softmax(torch.tensor(x), dim=1).numpy()
net = "\n".join([input_layer([("x", x.shape)]), 'layer { name: "sm" type: "Softmax" bottom: "x" top: "y" }'])
fast = run("softmax_fast", net, 'layer { name: "sm" }', {"x": x}, ["y"], "float", exact=False)
compare("softmax_fast", "forward/float fast pass", fast["y"], ref, FAST_SOFTMAX_BOUND, "x(40,97)")

width = [max(len(str(r[i])) for r in rows + [("case", "check", "shapes", "max|diff|", "bound", "")]) for i in range(6)]
print(" | ".join(h.ljust(width[i]) for i, h in enumerate(("case", "check", "shapes", "max|diff|", "bound", ""))))
for r in rows:
    print(" | ".join(str(v).ljust(width[i]) for i, v in enumerate(r)))
if failures:
    print("\n".join(["FAILED:"] + failures))
    sys.exit(1)
print("all %d checks within bounds" % len(rows))
