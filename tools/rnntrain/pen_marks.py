"""Marks beside a receipt's print that are no letters: a pen's tick or check mark, a cross, a lone
stroke, the tail of a signature, the end of a ring drawn about a sum, a stamp's edge. Each is
drawn at one end of a printed line (left or right of its box, now and then over its first or
last letter's edge) on the grey strip, as a clerk's pen or a stamp leaves it; the line's label
keeps only its print.

The pen is a polyline of Bezier pieces rasterized by the distance of each pixel to its segments,
its width swelling and thinning with the pressure and tapering at the ends, a ballpoint's skips
now and then; a stamp's edge is a band of one or two rings (or a frame's side) far larger than
the line, its ink uneven. Both are laid over the print as ink over ink (the darker wins more).
"""
import math

import numpy

# A ring's end and a lone stroke are kept well taller than the print, and few: a bracket or slash
# of the print's own height is a letter the label has.
KINDS = (("tick", 0.38), ("cross", 0.08), ("stroke", 0.14), ("signature", 0.16), ("ring", 0.06), ("stamp", 0.18))
# Ticks mostly stand before the row; signatures and rings after it.
LEFT_SHARE = {"tick": 0.75, "cross": 0.6, "stroke": 0.5, "signature": 0.25, "ring": 0.35, "stamp": 0.5}
GAP = (-0.25, 0.6)             # the mark's near side from the print box, in line heights (below 0: over it)
OVER_SHARE = 0.3               # marks reaching over the first or last letter's box edge


def choose(rng, table):
    r, acc = rng.random(), 0.0
    for name, share in table:
        acc += share
        if r < acc:
            return name
    return table[-1][0]


def bezier(p0, p1, p2, p3, n):
    t = numpy.linspace(0.0, 1.0, n)[:, None]
    return ((1 - t) ** 3) * p0 + 3 * ((1 - t) ** 2) * t * p1 + 3 * (1 - t) * t * t * p2 + (t ** 3) * p3


def pen_path(points, widths, shape, skips=()):
    """Coverage (0..1, float32) of a pen drawn along points (N x 2, x and y) with the half-width
    at each point, in an array of `shape`; `skips` are (from, to) fractions of the path left
    faint (a ballpoint that skips). Returns the coverage and its window (y0, x0) or None when the
    path lies off the array."""
    h, w = shape
    pts = numpy.asarray(points, numpy.float64)
    hw = numpy.asarray(widths, numpy.float64)
    pad = float(hw.max()) + 2
    x0, y0 = int(max(0, math.floor(pts[:, 0].min() - pad))), int(max(0, math.floor(pts[:, 1].min() - pad)))
    x1, y1 = int(min(w, math.ceil(pts[:, 0].max() + pad))), int(min(h, math.ceil(pts[:, 1].max() + pad)))
    if x1 <= x0 or y1 <= y0:
        return None, None
    yy, xx = numpy.mgrid[y0:y1, x0:x1].astype(numpy.float64)
    cover = numpy.zeros((y1 - y0, x1 - x0), numpy.float64)
    n = len(pts)
    for k in range(n - 1):
        (ax, ay), (bx, by) = pts[k], pts[k + 1]
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy
        sx0, sx1 = int(min(ax, bx) - pad) - x0, int(max(ax, bx) + pad) + 1 - x0
        sy0, sy1 = int(min(ay, by) - pad) - y0, int(max(ay, by) + pad) + 1 - y0
        sx0, sy0 = max(0, sx0), max(0, sy0)
        sx1, sy1 = min(x1 - x0, sx1), min(y1 - y0, sy1)
        if sx1 <= sx0 or sy1 <= sy0:
            continue
        px, py = xx[sy0:sy1, sx0:sx1], yy[sy0:sy1, sx0:sx1]
        t = numpy.clip(((px - ax) * dx + (py - ay) * dy) / length2, 0, 1) if length2 > 0 else numpy.zeros_like(px)
        d = numpy.hypot(px - (ax + t * dx), py - (ay + t * dy))
        r = hw[k] + t * (hw[k + 1] - hw[k])
        c = numpy.clip(r - d + 0.5, 0, 1)
        frac = (k + t) / max(1, n - 1)
        for a, b, level in skips:
            c = numpy.where((frac >= a) & (frac <= b), c * level, c)
        cover[sy0:sy1, sx0:sx1] = numpy.maximum(cover[sy0:sy1, sx0:sx1], c)
    return cover.astype(numpy.float32), (y0, x0)


def pressure(rng, n, base):
    """Half-widths along a stroke of n points: swelling and thinning, tapered at both ends."""
    t = numpy.linspace(0.0, 1.0, n)
    swell = 1.0 + rng.uniform(0.1, 0.35) * numpy.sin(2 * math.pi * (t * rng.uniform(0.6, 1.8) + rng.random()))
    taper = numpy.minimum(1.0, numpy.minimum(t, 1 - t) / rng.uniform(0.05, 0.2) + rng.uniform(0.25, 0.6))
    return base * swell * taper


def tick_points(rng, lh):
    """A check mark whose foot sits near the line's baseline: a short stroke down, a long one up
    and away, the turn sharp or rounded; x from the mark's near side (0) outward, y from the
    line's top (0) down."""
    width = lh * rng.uniform(0.6, 1.4)
    foot_x = width * rng.uniform(0.25, 0.45)
    foot_y = lh * rng.uniform(0.85, 1.25)
    start = numpy.array([0.0, lh * rng.uniform(0.3, 0.7)])
    foot = numpy.array([foot_x, foot_y])
    top = numpy.array([width, -lh * rng.uniform(0.2, 1.1)])
    bend = rng.uniform(-0.25, 0.25) * lh
    down = bezier(start, start + (foot - start) * 0.3 + [0, bend * 0.3], foot - (foot - start) * 0.3, foot, 8)
    up = bezier(foot, foot + (top - foot) * 0.3 + [bend, 0], top - (top - foot) * 0.3 + [0, -bend], top, 14)
    # Before the row (mirrored) its long stroke ends toward the print.
    return numpy.concatenate([down, up[1:]])


def cross_points(rng, lh):
    s = lh * rng.uniform(0.6, 1.2)
    cy = lh * rng.uniform(0.3, 0.7)
    a = bezier(*(numpy.array(p) for p in ([0, cy - s / 2], [s * 0.3, cy - s * 0.2], [s * 0.7, cy + s * 0.2],
                                          [s, cy + s / 2 + rng.uniform(-0.1, 0.1) * s])), 10)
    b = bezier(*(numpy.array(p) for p in ([s, cy - s / 2], [s * 0.7, cy - s * 0.15], [s * 0.3, cy + s * 0.15],
                                          [rng.uniform(-0.1, 0.1) * s, cy + s / 2])), 10)
    return [a, b]


def stroke_points(rng, lh):
    """A lone stroke, taller than the letters: a slash, an upright bar, a hooked flick."""
    length = lh * rng.uniform(1.6, 2.6)
    angle = math.radians(rng.uniform(55, 90)) * (1 if rng.random() < 0.7 else -1)
    cx, cy = length * 0.5 * abs(math.cos(angle)), lh * 0.5
    dx, dy = math.cos(angle) * length / 2, math.sin(angle) * length / 2
    a, b = numpy.array([cx - dx, cy + dy]), numpy.array([cx + dx, cy - dy])
    hook = numpy.array([rng.uniform(-0.3, 0.3) * lh, rng.uniform(-0.2, 0.2) * lh])
    return bezier(a, a + (b - a) * 0.33 + hook, a + (b - a) * 0.66 - hook, b, 14)


def signature_points(rng, lh):
    """A signature's tail: slanted loops (a prolate cycloid) running away from the print, taller
    than its letters, and a flourish back under or through them."""
    loops = rng.randint(2, 5)
    a = lh * rng.uniform(0.08, 0.16)
    b = a * rng.uniform(1.3, 2.2)
    t = numpy.linspace(0.0, 2 * math.pi * loops, 18 * loops)
    amp = lh * rng.uniform(0.7, 1.6) * (1 + 0.35 * numpy.sin(t / loops * rng.uniform(0.5, 1.5) + rng.random() * 6))
    base = lh * rng.uniform(0.8, 1.2)
    x = a * t - b * numpy.sin(t) + b
    y = base - amp * (1 - numpy.cos(t)) / 2
    x = x - (y - base) * rng.uniform(0.2, 0.5)
    pts = numpy.stack([x, y], axis=1)
    end = pts[-1]
    back = numpy.array([end[0] - lh * rng.uniform(1.5, 3.5), end[1] + rng.uniform(-0.5, 0.4) * lh])
    flourish = bezier(end, end + [lh * 0.6, lh * 0.4], back + [lh * 0.8, lh * 0.3], back, 14)
    return numpy.concatenate([pts, flourish[1:]])


def ring_points(rng, lh):
    """The end of a ring drawn about a sum: an arc taller than the line, open toward the print."""
    ry = lh * rng.uniform(1.4, 2.2)
    rx = ry * rng.uniform(0.5, 1.0)
    cy = lh * rng.uniform(0.4, 0.6)
    a0, a1 = math.radians(rng.uniform(-110, -60)), math.radians(rng.uniform(60, 120))
    t = numpy.linspace(a0, a1, 24)
    wob = 1 + rng.uniform(0.0, 0.08) * numpy.sin(t * rng.uniform(2, 5))
    # x grows outward from the print's side (the arc's far bulge), y across the line.
    return numpy.stack([rx * numpy.cos(t) * wob - rx * math.cos(a0), cy + ry * numpy.sin(t) * wob], axis=1)


def stamp_cover(rng, shape, lh, near_x, side, y_mid):
    """A stamp's edge beside the print: one or two rings (or a frame's side) whose band passes near
    the line's end, uneven ink; coverage of a window about the line's end and the window's (y0, x0)."""
    h, w = shape
    band = lh * rng.uniform(0.08, 0.2)
    out = 1 if side == "right" else -1
    wy0, wy1 = int(max(0, y_mid - 5 * lh)), int(min(h, y_mid + 5 * lh))
    wx0, wx1 = int(max(0, near_x - 5 * lh)), int(min(w, near_x + 5 * lh))
    if wy1 <= wy0 or wx1 <= wx0:
        return None, None
    yy, xx = numpy.mgrid[wy0:wy1, wx0:wx1].astype(numpy.float32)
    if rng.random() < 0.7:
        radius = lh * rng.uniform(2.5, 7.0)
        cx = near_x + out * radius
        cy = y_mid + rng.uniform(-0.5, 0.5) * radius
        d = numpy.hypot(xx - cx, yy - cy)
        dist = numpy.abs(d - radius)
        if rng.random() < 0.4:
            dist = numpy.minimum(dist, numpy.abs(d - radius * rng.uniform(0.8, 0.9)))
    else:
        tilt = math.radians(rng.uniform(-8, 8))
        dist = numpy.abs((xx - near_x) * math.cos(tilt) + (yy - y_mid) * math.sin(tilt))
    cover = numpy.clip(band / 2 - dist + 0.5, 0, 1)
    grain = numpy.random.default_rng(rng.getrandbits(32))
    ch, cw = cover.shape
    field = grain.random((ch // 8 + 1, cw // 8 + 1)).astype(numpy.float32)
    uneven = numpy.kron(field, numpy.ones((8, 8), numpy.float32))[:ch, :cw]
    return cover * (rng.uniform(0.3, 0.6) + rng.uniform(0.4, 0.7) * uneven), (wy0, wx0)


def draw(rng, grey, box, lh=None, kind=None, side=None):
    """Draws one mark at an end of the printed box (x0, y0, x1, y1) on the grey strip (0 black ..
    1 white, changed in place). Returns (kind, side, over, x0, x1): what was drawn and the mark's
    horizontal extent, for the line's cut to hold it; None when it would fall off the strip."""
    h, w = grey.shape
    x0, y0, x1, y1 = box
    lh = lh or (y1 - y0)
    kind = kind or choose(rng, KINDS)
    side = side or ("left" if rng.random() < LEFT_SHARE[kind] else "right")
    over = rng.random() < OVER_SHARE
    gap = rng.uniform(GAP[0], 0.0) * lh if over else rng.uniform(0.05, GAP[1]) * lh
    if kind == "stamp":
        # A stamp's band needs paper beside the print: the other end when this one meets the edge.
        room = {"left": x0 - gap - 0.3 * lh, "right": w - (x1 + gap) - 0.3 * lh}
        if room[side] < 0:
            side = "right" if side == "left" else "left"
            if room[side] < 0:
                return None
        near_x = (x0 - gap) if side == "left" else (x1 + gap)
        cover, at = stamp_cover(rng, (h, w), lh, near_x, side, (y0 + y1) / 2)
        if cover is None:
            return None
        cy, cx = at
        # The cut holds the band where it passes the line's rows, not the whole ring.
        rows = cover[max(0, int(y0) - cy):max(0, int(math.ceil(y1)) - cy)]
        cols = numpy.nonzero(rows.max(axis=0) > 0.2)[0] + cx if rows.size else numpy.zeros(0, int)
        if cols.size == 0:
            return None
        darkness = rng.uniform(0.45, 0.8)
        region = grey[cy:cy + cover.shape[0], cx:cx + cover.shape[1]]
        region *= 1.0 - cover * darkness
        return kind, side, over, float(cols.min()), float(cols.max())
    if kind == "tick":
        paths = [tick_points(rng, lh)]
    elif kind == "cross":
        paths = cross_points(rng, lh)
    elif kind == "stroke":
        paths = [stroke_points(rng, lh)]
    elif kind == "signature":
        paths = [signature_points(rng, lh)]
    else:
        paths = [ring_points(rng, lh)]

    def placed_at(side):
        """The paths drawn outward from the print's end on `side`, their near side at the gap."""
        out = -1 if side == "left" else 1
        near = (x0 - gap) if side == "left" else (x1 + gap)
        placed = [numpy.array(p, numpy.float64) * [out, 1] + [0, y0] for p in paths]
        allx = numpy.concatenate([p[:, 0] for p in placed])
        shift = near - (allx.max() if side == "left" else allx.min())
        for p in placed:
            p[:, 0] += shift
        return placed

    # The whole mark on the paper: the other end when it would run off the strip's edge.
    for try_side in (side, "right" if side == "left" else "left"):
        placed = placed_at(try_side)
        if min(p[:, 0].min() for p in placed) >= 1 and max(p[:, 0].max() for p in placed) <= w - 2:
            side = try_side
            break
    else:
        return None
    base_w = max(1.2, lh * rng.uniform(0.05, 0.1))
    darkness = rng.uniform(0.45, 0.92)
    lo, hi = None, None
    for pts in placed:
        skips = []
        if rng.random() < 0.25:
            a = rng.uniform(0.1, 0.8)
            skips.append((a, a + rng.uniform(0.03, 0.15), rng.uniform(0.1, 0.5)))
        cover, at = pen_path(pts, pressure(rng, len(pts), base_w), (h, w), skips)
        if cover is None:
            continue
        cy, cx = at
        region = grey[cy:cy + cover.shape[0], cx:cx + cover.shape[1]]
        region *= 1.0 - cover * darkness
        lo = pts[:, 0].min() if lo is None else min(lo, pts[:, 0].min())
        hi = pts[:, 0].max() if hi is None else max(hi, pts[:, 0].max())
    if lo is None:
        return None
    return kind, side, over, max(0.0, lo - base_w), min(float(w), hi + base_w)
