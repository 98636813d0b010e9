// Character pitch: for each text line the distance from one character cell to the next and how
// well the characters fit a grid of that pitch; a region keeps its pitches only when enough of its
// lines are fixed-pitch text.
#include "zn_merge.h"

#include "zn_codes.h"
#include "zn_lines.h"

#include <climits>

namespace {

constexpr int NO_SPREAD = INT_MAX;
constexpr int FIXED_PITCH_TYPE = 1;
constexpr int SPREAD_SCALE = 1024;
constexpr int LONG_LINE_CELLS = 16; // a line of at least this many pitches
constexpr int MIN_CELLS = 15;       // cells a region needs before its pitches stay
constexpr int FEW_GROUPS = 7;

int tolerance(const stt_param* param) { return zn::settings(param).fixed8 > 0 ? zn::settings(param).fixed8 : 8; }

// Groups of the line's boxes that lie closer than m to each other, left to right.
std::vector<grp> groups_of(const line& l, const CBoxList& boxes, int m, size_t first = 0, int end_x = INT_MAX)
{
    std::vector<grp> out;
    const std::vector<int> chain = zn_chain_boxes(l.first_box, boxes);
    for (size_t i = first; i < chain.size(); ++i) {
        const stt_cbox& B = boxes[chain[i]];
        if (B.x1 > end_x)
            break;
        const bool underscore = B.kind == zn::KIND_UNDERSCORE;
        if (!out.empty() && B.x0 - out.back().x1 <= m) {
            grp& g = out.back();
            g.x0 = std::min(g.x0, B.x0), g.x1 = std::max(g.x1, B.x1), g.y0 = std::min(g.y0, B.y0),
            g.y1 = std::max(g.y1, B.y1);
            g.underscore |= underscore;
        } else {
            out.push_back(grp{B.x0, B.x1, B.y0, B.y1, uint8_t(underscore)});
        }
    }
    return out;
}

int mean_width(const std::vector<grp>& g, int lo, int hi, int* n)
{
    long sum = 0;
    int count = 0;
    for (const grp& x : g) {
        const int w = x.x1 - x.x0;
        if (w > lo && w < hi)
            sum += w, ++count;
    }
    if (n)
        *n = count;
    return count ? int(sum / count) : 0;
}

// Re-splits the groups wider than 3w/2 with a smaller merge gap.
bool split_wide(std::vector<grp>& groups, const line& l, const CBoxList& boxes, int w, int g)
{
    bool split = false;
    std::vector<grp> out;
    const std::vector<int> chain = zn_chain_boxes(l.first_box, boxes);
    int previous_x1 = INT_MIN;
    for (const grp& G : groups) {
        if (2 * (G.x1 - G.x0) <= 3 * w) {
            out.push_back(G);
            previous_x1 = G.x1;
            continue;
        }
        split = true;
        std::vector<grp> pieces;
        for (int b : chain) {
            const stt_cbox& B = boxes[b];
            if (B.x0 < previous_x1 || B.x1 > G.x1)
                continue;
            if (!pieces.empty() && B.x0 - pieces.back().x1 < g) {
                grp& p = pieces.back();
                p.x0 = std::min(p.x0, B.x0), p.x1 = std::max(p.x1, B.x1), p.y0 = std::min(p.y0, B.y0),
                p.y1 = std::max(p.y1, B.y1);
                p.underscore |= B.kind == zn::KIND_UNDERSCORE;
            } else {
                pieces.push_back(grp{B.x0, B.x1, B.y0, B.y1, uint8_t(B.kind == zn::KIND_UNDERSCORE)});
            }
        }
        out.insert(out.end(), pieces.begin(), pieces.end());
        previous_x1 = G.x1;
    }
    groups.swap(out);
    return split;
}

int pitch_find(const VekError*, const stt_param* param, const line& l, const CBoxList& boxes, int m, int* pitch,
               int* spread)
{
    *pitch = 0, *spread = NO_SPREAD;
    if (l.nb_items == 0 || !boxes.live(l.first_box))
        return 0;
    std::vector<grp> groups = groups_of(l, boxes, m);
    const int tiny = std::max(m, 0) + 1;
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [&](const grp& g) { return g.y1 - g.y0 <= tiny && g.x1 - g.x0 <= tiny; }),
                 groups.end());
    if (groups.empty())
        return 0;
    int w = mean_width(groups, INT_MIN, INT_MAX, nullptr), n2 = 0;
    const int w2 = mean_width(groups, w / 2, 2 * w, &n2);
    if (n2)
        w = w2;
    *pitch = w * 3 / 2;
    const int h = l.rect.y1 - l.rect.y0, u15 = zn::U(param, 15);
    if ((w > 2 * u15 && 2 * h < w) || (n2 <= FEW_GROUPS && 3 * h < 2 * w)) {
        *pitch = h;
        return 0;
    }
    if (groups.size() == 1) {
        *pitch = w * 3 / 2;
        *spread = tolerance(param);
        return 0;
    }
    if (m == 3 && split_wide(groups, l, boxes, w, 3))
        split_wide(groups, l, boxes, w, 2);
    groups.erase(std::remove_if(groups.begin(), groups.end(), [](const grp& g) { return g.underscore; }), groups.end());
    *pitch = 0;
    return vek_zn_pitch_grp(param, m < 1, groups, w, pitch, spread);
}

bool smaller_relative_spread(long s, long p, long s2, long p2) { return s * p2 * p2 > s2 * p * p; }

int pitch_line(const VekError* e, stt_param* param, line& l, CBoxList& boxes)
{
    const stt_segocr* run = param ? param->context : nullptr;
    const int imposed = run ? run->spacing : 0;
    const int text_type = run ? run->text_type : 0;
    const bool language = run && run->czech_or_slovak;
    l.pitch = zn::s16(imposed), l.pitch_spread = 0, l.fixed_pitch = uint8_t(text_type);
    if (imposed)
        return 0;
    const long G = tolerance(param);
    int p = 0, s = 0;
    if (pitch_find(e, param, l, boxes, -2, &p, &s) < 0)
        return zn::fail(e, zn::CODE_PITCH_LINE);
    l.pitch = zn::s16(p), l.pitch_spread = s;
    int latest_p = p, latest_s = s;
    for (int m : {3, 2}) {
        if (!(latest_s >= G * latest_p * latest_p))
            break;
        int p2 = 0, s2 = 0;
        if (pitch_find(e, param, l, boxes, m, &p2, &s2) < 0)
            return zn::fail(e, zn::CODE_PITCH_LINE);
        if (smaller_relative_spread(l.pitch_spread, l.pitch, s2, p2)) {
            l.pitch = zn::s16(p2), l.pitch_spread = s2;
            if (!language && l.fixed_pitch == 0)
                l.fixed_pitch = FIXED_PITCH_TYPE;
        }
        latest_p = p2, latest_s = s2;
    }
    return 0;
}

template <class F> void each_region_line(BlockList& blocks, CellList& cells, LineList& lines, F f)
{
    for (int k : zn::members(blocks)) {
        if (blocks[k].flags & zn::KB_TABLE) {
            int guard = cells.slots();
            for (int c = blocks[k].first_child; cells.live(c) && guard-- > 0; c = cells[c].right_in_zone)
                for (int l : zn_chain_lines(cells[c].first_line, lines))
                    f(l);
        } else {
            for (int l : zn_chain_lines(blocks[k].first_child, lines))
                f(l);
        }
    }
}

// The grid that fits the groups best (see vek_zn_pitch_grp). A narrow group is first widened to a
// cell of its own when `period` is set: the blank on either side of it, modulo the period, tells
// where in its cell it stands.
void fit_grid(const stt_param* param, bool multi, const std::vector<grp>& input, int b, int period, int* pitch,
              int* spread)
{
    *pitch = 0, *spread = NO_SPREAD;
    std::vector<grp> g = input;
    for (size_t i = 1; period > 0 && i + 1 < g.size(); ++i) {
        grp& x = g[i];
        if (x.x1 - x.x0 >= b)
            continue;
        const int o = (x.x0 - g[i - 1].x1) % period, t = (g[i + 1].x0 - x.x1) % period;
        if (o < t) {
            x.x1 = int16_t(x.x1 + t - o);
            if (x.x1 - x.x0 > b)
                x.x1 = int16_t(x.x0 + b);
        } else {
            x.x0 = int16_t(x.x0 + t - o);
            if (x.x1 - x.x0 > b)
                x.x0 = int16_t(x.x1 - b);
        }
    }
    auto cells_of = [&](int width, int k) { return std::max(1, (width + k / 3) / k); };
    // The estimate: cell widths and centre distances.
    long sum = 0, count = 0;
    auto cells0 = multi ? cells_of(g[0].x1 - g[0].x0, b) : 1;
    if (cells0 >= 2)
        sum += (g[0].x1 - g[0].x0) / cells0, ++count;
    for (size_t i = 1; i < g.size(); ++i) {
        const int wp = g[i - 1].x1 - g[i - 1].x0, w = g[i].x1 - g[i].x0;
        const int vp = multi ? cells_of(wp, b) : 1, v = multi ? cells_of(w, b) : 1;
        if (multi && v >= 2)
            sum += w / v, ++count;
        const int last_centre = g[i - 1].x1 - wp / (2 * vp), first_centre = g[i].x0 + w / (2 * v);
        const int d = first_centre - last_centre;
        if (d < 2 * b)
            sum += d, ++count;
    }
    const int e = count ? int((sum + count / 2) / count) : 3 * b / 2;
    const int u15 = zn::U(param, 15);
    if (e < u15)
        return;
    auto cells_k = [&](int width, int k) { return std::max(1, (width + k / 2) / k); };
    long bestF = -1, bestE = 1;
    int last_equal = 0, last_better = 0;
    long best_spread_F = 0, best_spread_E = 0;
    for (int k = std::max(u15, e - (e + 3) / 4); k <= e + (e + 7) / 8; ++k) {
        long F = 0, E = 0;
        const int w0 = g[0].x1 - g[0].x0;
        const int G = cells_k(w0, k);
        if (G >= 2) {
            const long d = multi ? (std::abs(w0 - k * G) + G - 1) / G : std::abs(w0 - k);
            F += d * d, ++E;
        }
        for (size_t i = 1; i < g.size(); ++i) {
            const int w = g[i].x1 - g[i].x0, wp = g[i - 1].x1 - g[i - 1].x0;
            const int M = cells_k(w, k), Mp = multi ? cells_k(wp, k) : 1, Mc = multi ? M : 1;
            if (M >= 2) {
                const long d = multi ? (std::abs(w - k * M) + M - 1) / M : std::abs(w - k);
                F += d * d, ++E;
            }
            const int last_centre = g[i - 1].x1 - wp / (2 * Mp), first_centre = g[i].x0 + w / (2 * Mc);
            const int d = first_centre - last_centre;
            const long off = long(k) * std::max(1, (d + k / 2) / k) - d;
            F += off * off, ++E;
        }
        if (E == 0)
            continue;
        if (bestF < 0 || F * bestE < bestF * E) {
            bestF = F, bestE = E;
            last_better = last_equal = k;
            best_spread_F = F, best_spread_E = E;
        } else if (F * bestE == bestF * E) {
            last_equal = k;
        }
    }
    if (bestF < 0)
        return;
    *pitch = (last_equal + last_better) / 2;
    if (best_spread_E > 0)
        *spread = int(std::min<long>(best_spread_F * SPREAD_SCALE / best_spread_E, INT_MAX));
}

} // namespace

int vek_zn_pitch_grp(const stt_param* param, bool multi, const std::vector<grp>& input, int b, int* pitch, int* spread)
{
    *pitch = 0, *spread = NO_SPREAD;
    if (b == 0 || input.size() < 2)
        return 0;
    // The narrow groups are placed in their cells by the pitch of the groups as they stand, not by
    // a fixed share over the mean ink width: a face whose letters fill less of their cells (a CJK
    // face's half-width Latin) gave a period short of the pitch, and the blank beside an i or an l,
    // taken modulo that period, shifted it by half a cell and the line read as proportional.
    int rough = 0, rough_spread = NO_SPREAD;
    fit_grid(param, multi, input, b, 0, &rough, &rough_spread);
    fit_grid(param, multi, input, b, rough > 0 ? rough : std::max(1, 5 * b / 4), pitch, spread);
    return 0;
}

int vek_zn_pitch_oneline(const VekError* e, stt_param* param, line& l, CBoxList& boxes)
{
    if (pitch_line(e, param, l, boxes) < 0)
        return -1;
    const long G = tolerance(param);
    const int text_type = param && param->context ? param->context->text_type : 0;
    const int width = l.rect.x1 - l.rect.x0;
    if (l.pitch_spread >= G * l.pitch * l.pitch || (text_type != FIXED_PITCH_TYPE && width < LONG_LINE_CELLS * l.pitch)) {
        l.pitch = 0, l.pitch_spread = 0;
        l.fixed_pitch = uint8_t(text_type);
    }
    return 0;
}

int vek_zn_pitch(const VekError* e, stt_param* param, BlockList& blocks, CellList& cells, LineList& lines,
                 CBoxList& boxes)
{
    int status = 0;
    each_region_line(blocks, cells, lines, [&](int l) {
        if (status == 0 && pitch_line(e, param, lines[l], boxes) < 0)
            status = -1;
    });
    if (status < 0)
        return -1;
    const stt_segocr* run = param ? param->context : nullptr;
    if (!run || run->spacing || run->spacing_mode == 0 || run->text_type == FIXED_PITCH_TYPE)
        return 0;
    const long G = tolerance(param);
    long j = 0, L = 0, K = 0, J = 0, total = 0, I = 0;
    double S = 0;
    each_region_line(blocks, cells, lines, [&](int l) {
        const line& X = lines[l];
        ++j;
        const long q = X.pitch, w = X.rect.x1 - X.rect.x0;
        if (X.nb_items <= 1 || q == 0)
            return;
        L += w;
        if (X.pitch_spread < (3 * G / 2) * q * q) {
            const long W = (w + q / 2) / q;
            K += W;
            if (X.fixed_pitch == FIXED_PITCH_TYPE)
                J += W;
            total += w;
            if (w > LONG_LINE_CELLS * q)
                I += w;
            S += double(X.pitch_spread) * W;
        }
    });
    const long mean = K ? total / K : 0;
    if (j > 1 && K > MIN_CELLS && total == L && (3 * K < 4 * J || (S / K < 8.0 * mean * mean && 8 * I >= 7 * L)))
        return 0;
    const int text_type = run->text_type;
    each_region_line(blocks, cells, lines, [&](int l) {
        line& X = lines[l];
        if (X.pitch_spread >= G * X.pitch * X.pitch || X.rect.x1 - X.rect.x0 < LONG_LINE_CELLS * X.pitch) {
            X.pitch = 0, X.pitch_spread = 0;
            X.fixed_pitch = uint8_t(text_type);
        }
    });
    return 0;
}
