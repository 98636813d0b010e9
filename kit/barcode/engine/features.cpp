// Reference features where a horizontal and a vertical bar meet (corners, T junctions,
// crossings), and symmetric marks.
#include "zone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qbc {
namespace {

struct Pt {
    int row, col;
};

// Ends of a horizontal bar: right (larger column) and left.
void h_ends(const BarRecord& h, Pt& right, Pt& left)
{
    const Pt a{h.first_line, h.pos_a}, b{h.last_line, h.pos_b};
    if (a.col >= b.col)
        right = a, left = b;
    else
        right = b, left = a;
}

// Ends of a vertical bar: top (smaller row) and bottom.
void v_ends(const BarRecord& v, Pt& top, Pt& bottom)
{
    const Pt a{v.pos_a, v.first_line}, b{v.pos_b, v.last_line};
    if (a.row < b.row)
        top = a, bottom = b;
    else
        top = b, bottom = a;
}

int64_t sq_dist(const Pt& a, const Pt& b)
{
    const int64_t dr = a.row - b.row, dc = a.col - b.col;
    return dr * dr + dc * dc;
}

constexpr int kCornerTable[5] = {2, 1, 3, 4, 0};
constexpr int kTTable[3] = {5, 6, 7};

// The black seen in either direction around a feature covers at most a third of its window.
bool evaluate(dtct_handle* ctx, const ZoneWork& w, int row, int col, const BarRecord& h, const BarRecord& v)
{
    const int g = h.thickness, k = v.thickness;
    const int rl = row - (3 * g + 6), rh = row + (3 * g + 6), cl = col - (3 * k + 6), ch = col + (3 * k + 6);
    const int64_t o = w.nh ? sum_all_runs(rl, rh, cl, ch, w.hruns.data(), w.nh - 1, h.first_run) : 0;
    const int64_t t = w.nv ? sum_all_runs(cl, ch, rl, rh, w.vruns.data(), w.nv - 1, v.first_run) : 0;
    const int64_t area = int64_t(6 * k + 12) * (6 * g + 12);
    const bool ok = area >= 3 * o && area >= 3 * t;
    if (ctx->options[5] >= 5) {
        log(ctx, 5, "Expected (%dx%d=%d) %d %d, max %d %d, observed %d %d\n", 6 * k + 13, 6 * g + 13, int(area),
            g * (6 * k + 12), k * (6 * g + 12), int(area / 3), int(area / 3), int(o), int(t));
        if (!ok)
            log(ctx, 5, "Rejected !\n");
    }
    return ok;
}

void add_feature(dtct_handle* ctx, ZoneWork& w, const Feature& f, bool replace_any)
{
    const int d = int(ctx->options[23]);
    for (int i = w.features.size() - 1; i >= 0 && f.row - w.features[i].row <= 2 * d; --i) {
        Feature& o = w.features[i];
        if (std::abs(o.col - f.col) < d && std::abs(o.row - f.row) < d) {
            if (o.distance > f.distance || (replace_any && o.distance != 0))
                o = f;
            return;
        }
    }
    log(ctx, 5, "Feature type %d at row %d, col %d, hbar# %d, vbar# %d\n", f.type, f.row, f.col + w.left, f.hbar,
        f.vbar);
    w.features.push(f);
}

} // namespace

int corner_between_bars(const BarRecord& h, const BarRecord& v, int tolerance, int* row, int* col, uint32_t* distance)
{
    Pt r, l, t, b;
    h_ends(h, r, l);
    v_ends(v, t, b);
    const Pt pairs[4][2] = {{l, t}, {r, t}, {l, b}, {r, b}};
    const int64_t tol2 = int64_t(tolerance) * tolerance;
    int best = 4;
    int64_t best_d = tol2;
    for (int i = 0; i < 4; ++i) {
        const int64_t d = sq_dist(pairs[i][0], pairs[i][1]);
        if (d < best_d)
            best = i, best_d = d;
    }
    if (best < 4) {
        const Pt& p = pairs[best][0];
        const Pt& q = pairs[best][1];
        const int rmin = std::min(p.row, q.row), rmax = std::max(p.row, q.row);
        const int cmin = std::min(p.col, q.col), cmax = std::max(p.col, q.col);
        const int rr = best < 2 ? rmin : rmax;
        const int cc = (best == 0 || best == 2) ? cmin : cmax;
        if (row)
            *row = rr;
        if (col)
            *col = cc;
        if (distance)
            *distance = uint32_t(best_d);
    }
    return kCornerTable[best];
}

void find_features(dtct_handle* ctx, ZoneWork& w)
{
    const int min_len = int(ctx->options[2]), tol_c = int(ctx->options[18]), tol_r = int(ctx->options[19]);
    const int corner_slack = int(ctx->options[20]), t_slack = int(ctx->options[21]), margin = int(ctx->options[22]);
    for (int hi = 0; hi < w.hbars.size(); ++hi) {
        const BarRecord& h = w.hbars[hi];
        if (h.length() < min_len || h.thickness > 12 || w.vbars.size() == 0)
            continue;
        for (int vi = 0; vi < w.vbars.size(); ++vi) {
            const BarRecord& v = w.vbars[vi];
            if (v.last_line < h.low() - tol_c)
                continue;
            if (v.length() < min_len || v.thickness > 12)
                continue;
            if (v.low() - tol_r > h.last_line || v.high() + tol_r < h.first_line)
                continue;
            if (v.first_line > h.high() + tol_c)
                break;
            Feature f;
            f.hbar = uint16_t(hi), f.vbar = uint16_t(vi);
            int row = 0, col = 0;
            uint32_t dist = 0;
            const int k = corner_between_bars(h, v, h.thickness + v.thickness + corner_slack, &row, &col, &dist);
            if (k != 0) {
                if (evaluate(ctx, w, row, col, h, v)) {
                    f.type = uint16_t(k), f.row = int16_t(row), f.col = int16_t(col), f.distance = dist;
                    add_feature(ctx, w, f, false);
                }
                continue;
            }
            // T junctions: an end of one bar dropped perpendicularly onto the other bar.
            Pt r, l, t, b;
            h_ends(h, r, l);
            v_ends(v, t, b);
            struct Cand {
                Pt p, q;
                int dr, dc;
            };
            const Cand cands[4] = {{r, b, t.row - b.row, t.col - b.col},
                                   {t, r, l.row - r.row, l.col - r.col},
                                   {l, b, t.row - b.row, t.col - b.col},
                                   {b, r, l.row - r.row, l.col - r.col}};
            const int64_t thr = int64_t(h.thickness + v.thickness + t_slack) * (h.thickness + v.thickness + t_slack);
            int best = -1;
            int64_t best_d = thr;
            Pt best_foot{0, 0};
            for (int i = 0; i < 4; ++i) {
                const Cand& c = cands[i];
                const int64_t s = int64_t(c.p.col - c.q.col) * c.dc + int64_t(c.p.row - c.q.row) * c.dr;
                const int64_t d2 = int64_t(c.dc) * c.dc + int64_t(c.dr) * c.dr;
                if (d2 == 0 || s <= 0 || double(s) >= double(d2))
                    continue;
                const Pt foot{c.q.row + int(double(c.dr) * double(s) / double(d2)),
                              c.q.col + int(double(c.dc) * double(s) / double(d2))};
                const int64_t dd = sq_dist(c.p, foot);
                if (dd < best_d)
                    best = i, best_d = dd, best_foot = foot;
            }
            if (best >= 0) {
                const int kind = best < 3 ? kTTable[best] : 8;
                if (corner_between_bars(h, v, h.thickness + v.thickness + 2 * t_slack, nullptr, nullptr, nullptr) != 0)
                    continue;
                if (evaluate(ctx, w, best_foot.row, best_foot.col, h, v)) {
                    f.type = uint16_t(kind), f.row = int16_t(best_foot.row), f.col = int16_t(best_foot.col);
                    f.distance = uint32_t(best_d);
                    add_feature(ctx, w, f, false);
                }
                continue;
            }
            // Crossing: the bars overlap with a margin on all four sides.
            if (!(v.first_line + margin < h.high() && v.last_line - margin > h.low() &&
                  h.first_line + margin < v.high() && h.last_line - margin > v.low()))
                continue;
            // axes as lines through (col, row) points
            const double x1 = h.pos_a, y1 = h.first_line, x2 = h.pos_b, y2 = h.last_line;
            const double x3 = v.first_line, y3 = v.pos_a, x4 = v.last_line, y4 = v.pos_b;
            const double det = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
            if (det == 0)
                continue;
            const double a = x1 * y2 - y1 * x2, bb = x3 * y4 - y3 * x4;
            const int cx = int((a * (x3 - x4) - (x1 - x2) * bb) / det);
            const int cy = int((a * (y3 - y4) - (y1 - y2) * bb) / det);
            if (evaluate(ctx, w, cy, cx, h, v)) {
                f.type = 9, f.row = int16_t(cy), f.col = int16_t(cx), f.distance = 0;
                add_feature(ctx, w, f, false);
            }
        }
    }
}

bool is_bar_symmetrical(const RunRecord* runs, int bar_index, const BarRecord& bar, int* line, int* position,
                        int64_t reference_area)
{
    int64_t n = 0, e = 0, s1 = 0, s2 = 0;
    int hi = -32768, lo = 32767;
    for (int i = bar.first_run; i <= bar.last_run; ++i) {
        const RunRecord& r = runs[i];
        if (r.bar != bar_index)
            continue;
        ++n;
        e += r.end - r.start;
        s1 += int64_t(r.end) * r.end - int64_t(r.start) * r.start;
        s2 += int64_t(r.end - r.start) * r.line;
        hi = std::max<int>(hi, r.end), lo = std::min<int>(lo, r.start);
    }
    const int lines = runs[bar.last_run].line - runs[bar.first_run].line + 1;
    if (n == 0 || e == 0 || 5 * e > 4 * reference_area || 7 * e > 6 * int64_t(hi - lo) * lines)
        return false;
    const int64_t b = s1 / (2 * e);
    int64_t f = 0;
    for (int i = bar.first_run; i <= bar.last_run; ++i)
        if (runs[i].bar == bar_index)
            f += std::llabs(runs[i].start + runs[i].end - 2 * b);
    if (line)
        *line = int(s2 / e);
    if (position)
        *position = int(b);
    return e > 1000 && 16 * f < e;
}

void offer_feature(dtct_handle* ctx, ZoneEntry* entry, const Feature& f, int left)
{
    if (!entry || !entry->results)
        return;
    ZoneResultBlock* blk = entry->results;
    if (blk->used >= blk->capacity)
        return;
    const int d = int(ctx->options[23]);
    const int col = f.col + left;
    for (int i = 0; i < blk->used; ++i)
        if (std::abs(blk->records[i].a - col) < d && std::abs(blk->records[i].b - f.row) < d)
            return;
    ZoneResult r;
    r.kind = f.type;
    r.a = int16_t(col);
    r.b = f.row;
    push_zone_result(entry, r);
}

void find_symmetric_marks(dtct_handle* ctx, ZoneWork& w, ZoneEntry* entry)
{
    const int min_len = int(ctx->options[2]), tol_c = int(ctx->options[18]), tol_r = int(ctx->options[19]);
    const int64_t area = int64_t(w.bottom - w.top) * (w.right - w.left);
    for (int hi = 0; hi < w.hbars.size(); ++hi) {
        const BarRecord& h = w.hbars[hi];
        if (h.length() < min_len || w.vbars.size() == 0)
            continue;
        for (int vi = 0; vi < w.vbars.size(); ++vi) {
            const BarRecord& v = w.vbars[vi];
            if (v.last_line < h.low() - tol_c)
                continue;
            if (v.first_line > h.high() + tol_c)
                break;
            if (v.length() < min_len || v.low() - tol_r > h.last_line)
                continue;
            const int vrow = (v.pos_a + v.pos_b) / 2, hrow = (h.first_line + h.last_line) / 2;
            const int hcol = (h.pos_a + h.pos_b) / 2, vcol = (v.first_line + v.last_line) / 2;
            if (std::abs(vrow - hrow) > tol_c || std::abs(hcol - vcol) > tol_c)
                continue;
            if (v.high() + tol_r < h.first_line)
                continue;
            int hl = 0, hp = 0, vl = 0, vp = 0;
            if (!is_bar_symmetrical(w.hruns.data(), hi, h, &hl, &hp, area) ||
                !is_bar_symmetrical(w.vruns.data(), vi, v, &vl, &vp, area))
                continue;
            Feature f;
            f.type = 12, f.hbar = uint16_t(hi), f.vbar = uint16_t(vi);
            f.row = int16_t(vp), f.col = int16_t(hp), f.distance = 0;
            add_feature(ctx, w, f, true);
            offer_feature(ctx, entry, f, w.left);
            log(ctx, 5, "Feature type %d at row %d, col %d (ref area %d)\n", 12, f.row, f.col + w.left, int(area));
        }
    }
}

} // namespace qbc
