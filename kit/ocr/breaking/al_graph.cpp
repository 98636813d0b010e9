// Parts over several blobs: combinations of two, three, n blobs and of two gap-delimited runs,
// the composing pass, and the parts around the breaks of a second cut pass.
#include "al_graph.h"

#include "al_solutions.h"

#include <algorithm>

namespace al {

namespace {

constexpr int MAX_AROUND = 5; // parts made on each side of a second-pass break
constexpr int JOIN_PENALTY = 90; // a combination per white gap it spans

// Position of every break of the pool in left-to-right order.
std::vector<int> ranks(const BreakPool& breaks)
{
    std::vector<int> r;
    int i = 0;
    for (int b = breaks.first(); b >= 0; b = breaks.next(b), ++i) {
        if (size_t(b) >= r.size())
            r.resize(size_t(b) + 1, -1);
        r[size_t(b)] = i;
    }
    return r;
}

// The k-th part (0 first) of a's chain, -1 none.
int chain_at(const BreakPool& breaks, const PartPool& parts, int a, int k)
{
    int p = breaks[a].first_part;
    for (int i = 0; i < k && p >= 0; ++i)
        p = parts[p].next_part;
    return p;
}

bool chain_has(const BreakPool& breaks, const PartPool& parts, int a, int end)
{
    for (int p = breaks[a].first_part; p >= 0; p = parts[p].next_part)
        if (parts[p].brk_end == end)
            return true;
    return false;
}

// Links part p into a's chain after `after` (-1: at the head).
void link_after(BreakPool& breaks, PartPool& parts, int a, int after, int p)
{
    if (after < 0) {
        parts[p].next_part = breaks[a].first_part;
        breaks[a].first_part = p;
    } else {
        parts[p].next_part = parts[after].next_part;
        parts[after].next_part = p;
    }
    ++breaks[a].nb_parts;
}

// The classifier reads any ink as some character, a combination of pieces that each read well
// included; a combination the composing tests did not vouch for pays for every white gap it
// spans, so that it wins only over pieces that read poorly or a word the lexicons know.
void join_penalty(const BreakPool& breaks, int a, int b, stt_part& part)
{
    int gaps = 0;
    for (int x = breaks.next(a); x >= 0 && x != b; x = breaks.next(x))
        gaps += breaks[x].x_left < breaks[x].x_right;
    const int add = gaps * JOIN_PENALTY;
    if (add == 0 || part.sols.nb_sol <= 0)
        return;
    for (int k = 0; k < std::min(part.sols.nb_sol, MAX_SOL); ++k)
        part.sols.sol_weight[k] = std::min(part.sols.sol_weight[k] + add, NO_READING - 1);
    part.weight = part.sols.sol_weight[0];
}

// Cuts and recognises a fresh part [a, b]. The part's index; -1 when it was freed (no ink, or
// no reading: it keeps nothing in the pool); -2 on failure (reported).
int try_part(const GraphContext& g, int a, int b, int light, int pieceWidth, bool mustSpanMiddle, int middle)
{
    PartPool& parts = *g.parts;
    const int p = fresh_part(parts, a, b);
    Cut cut;
    if (vek_al_part_segm(g.error, g.grey, *g.line, *g.breaks, a, b, cut) < 0) {
        parts.free(p);
        return step_fail(g.error, CODE_CUT) - 1;
    }
    const int K = cut.bits.width;
    if (K <= 0) {
        parts.free(p);
        return -1;
    }
    if (mustSpanMiddle) {
        const int L = cut.left;
        const stt_albreak& m = (*g.breaks)[middle];
        if (L >= m.x_right || L + K <= m.x_left) {
            parts.free(p);
            return -1;
        }
    }
    if (vek_al_part_reco(g.error, *g.rec, *g.oper, g.slant, g.height, light, 1 - light, cut, pieceWidth, parts[p], g.memo) < 0) {
        parts.free(p);
        return step_fail(g.error, CODE_RECOGNIZE) - 1;
    }
    if (light)
        join_penalty(*g.breaks, a, b, parts[p]);
    return p;
}

int keep_or_free(const GraphContext& g, int p)
{
    if ((*g.parts)[p].weight == NO_READING) {
        g.parts->free(p);
        return -1;
    }
    return p;
}

} // namespace

int vek_al_part2(const GraphContext& g, int minWidth, int maxWidth, int compose, int start, int end)
{
    BreakPool& breaks = *g.breaks;
    for (int a = start; a >= 0; a = breaks.next(a)) {
        const int m = breaks.next(a), b = nth_next(breaks, a, 2);
        if (m < 0 || b < 0 || b == end || m == end)
            break;
        const int F = breaks[b].x_left - breaks[a].x_right;
        int c = compose, answer = 0;
        if (c) {
            answer = vek_al_compos2(g.rec->charset, breaks, a, *g.parts);
            if (answer < 0)
                return -1;
            if (answer == 1)
                c = 0;
        }
        if (!((minWidth <= F && F <= maxWidth) || (answer != 0 && F <= 2 * maxWidth)))
            continue;
        const int second = chain_at(breaks, *g.parts, a, 1);
        if (second >= 0 && (*g.parts)[second].brk_end == b)
            continue;
        int pw = F;
        if (c) {
            if (g.oper->filter_small && vek_al_compos_handprint(g.rec->charset, breaks, a, *g.parts) == 1) {
                c = 0;
            } else {
                pw = vek_al_part_w(breaks, a, b);
                if (pw >= F)
                    continue;
            }
        }
        if (pw <= 0)
            continue;
        const int p = try_part(g, a, b, c, pw, true, m);
        if (p == -2)
            return -1;
        if (p < 0)
            continue;
        if (c)
            vek_al_compos_quote(g.rec->charset, breaks, a, *g.parts, p);
        if (keep_or_free(g, p) >= 0)
            link_after(breaks, *g.parts, a, breaks[a].first_part, p);
    }
    return 0;
}

int vek_al_part3(const GraphContext& g, int minWidth, int maxWidth, int compose, int start, int end)
{
    BreakPool& breaks = *g.breaks;
    int c = compose;
    for (int a = start; a >= 0; a = breaks.next(a)) {
        const int b = nth_next(breaks, a, 3);
        if (b < 0 || b == end || nth_next(breaks, a, 2) == end || breaks.next(a) == end)
            break;
        const int F = breaks[b].x_left - breaks[a].x_right;
        int answer = 0, wc = c;
        if (c && minWidth <= F && F <= 2 * maxWidth) {
            answer = vek_al_compos3(g.rec->charset, breaks, a, *g.parts);
            if (answer < 0)
                return -1;
            if (answer == 1)
                c = 0, wc = 0;
        }
        if (!(minWidth <= F && (answer != 0 || F <= maxWidth)))
            continue;
        const int two = nth_next(breaks, a, 2);
        const int second = chain_at(breaks, *g.parts, a, 1);
        int after;
        if (second >= 0 && (*g.parts)[second].brk_end == two) {
            const int third = chain_at(breaks, *g.parts, a, 2);
            if (third >= 0 && (*g.parts)[third].brk_end == b)
                continue;
            after = second;
        } else {
            if (second >= 0 && (*g.parts)[second].brk_end == b)
                continue;
            after = breaks[a].first_part;
        }
        int pw = F;
        if (wc) {
            pw = vek_al_part_w(breaks, a, b);
            if (pw >= F)
                continue;
        }
        if (pw <= 0)
            continue;
        const int p = try_part(g, a, b, wc, pw, false, -1);
        if (p == -2)
            return -1;
        if (p >= 0 && keep_or_free(g, p) >= 0)
            link_after(breaks, *g.parts, a, after, p);
    }
    return 0;
}

int vek_al_partn(const GraphContext& g, int n, int minWidth, int maxWidth, int compose, int start, int end)
{
    BreakPool& breaks = *g.breaks;
    const std::vector<int> rank = ranks(breaks);
    for (int a = start; a >= 0; a = breaks.next(a)) {
        const int b = nth_next(breaks, a, n);
        if (b < 0)
            break;
        bool reachesEnd = false;
        for (int k = 1; k <= n; ++k)
            reachesEnd = reachesEnd || nth_next(breaks, a, k) == end;
        if (reachesEnd)
            break;
        const int F = breaks[b].x_left - breaks[a].x_right;
        if (!(minWidth <= F && F <= maxWidth) || breaks[a].first_part < 0 || chain_has(breaks, *g.parts, a, b))
            continue;
        int pw = F;
        if (compose) {
            pw = vek_al_part_w(breaks, a, b);
            if (pw >= F)
                continue;
        }
        if (pw <= 0)
            continue;
        const int p = try_part(g, a, b, compose, pw, false, -1);
        if (p == -2)
            return -1;
        if (p < 0 || keep_or_free(g, p) < 0)
            continue;
        int after = -1;
        for (int q = breaks[a].first_part; q >= 0; q = (*g.parts)[q].next_part)
            if (rank[size_t((*g.parts)[q].brk_end)] < rank[size_t(b)])
                after = q;
        link_after(breaks, *g.parts, a, after, p);
    }
    return 0;
}

int vek_al_partz(const GraphContext& g, int minWidth, int maxWidth, int start, int end)
{
    BreakPool& breaks = *g.breaks;
    auto gapped_after = [&](int from, int* blobs) {
        int n = 0;
        for (int x = breaks.next(from); x >= 0 && x != end; x = breaks.next(x)) {
            ++n;
            if (breaks[x].gap != 0 || breaks.next(x) == end) {
                *blobs = n;
                return x;
            }
        }
        return -1;
    };
    int a = start, C = 0;
    int v = gapped_after(a, &C);
    if (v < 0)
        return 0;
    while (v >= 0 && breaks.next(v) != end && breaks.next(v) >= 0) {
        int G = 0;
        const int f = gapped_after(v, &G);
        if (f < 0)
            break;
        const int F = breaks[f].x_left - breaks[a].x_right;
        if (C + G > 4 && minWidth <= F && F <= maxWidth && !chain_has(breaks, *g.parts, a, f)) {
            const int p = try_part(g, a, f, 0, F, false, -1);
            if (p == -2)
                return -1;
            if (p >= 0 && keep_or_free(g, p) >= 0) {
                int last = breaks[a].first_part;
                while (last >= 0 && (*g.parts)[last].next_part >= 0)
                    last = (*g.parts)[last].next_part;
                link_after(breaks, *g.parts, a, last, p);
            }
        }
        a = v, C = G, v = f;
    }
    return 0;
}

int vek_al_partc(const GraphContext& g, int start, int end)
{
    for (int d = start; d >= 0; d = g.breaks->next(d)) {
        const int e = nth_next(*g.breaks, d, 2);
        if (e < 0 || e == end || g.breaks->next(d) == end)
            break;
        if ((*g.breaks)[d].x_right < (*g.breaks)[e].x_left && vek_al_compos(g.rec->charset, *g.breaks, d, *g.parts) < 0)
            return -1;
    }
    return 0;
}

int vek_al_parts_add(const GraphContext& g, int X, int t, int U)
{
    BreakPool& breaks = *g.breaks;
    PartPool& parts = *g.parts;
    const int p0 = breaks.prev(t);
    auto make = [&](int a, int b, bool first) {
        // -2 failure, -1 nothing kept, else the part.
        const int p = fresh_part(parts, a, b);
        if (X >= breaks[b].x_left - breaks[a].x_right) {
            Cut cut;
            if (vek_al_part_segm(g.error, g.grey, *g.line, breaks, a, b, cut) < 0)
                return parts.free(p), step_fail(g.error, CODE_CUT) - 1;
            if (cut.bits.width > 0 && X >= cut.bits.width &&
                vek_al_part_reco(g.error, *g.rec, *g.oper, g.slant, g.height, 0, 1, cut, cut.bits.width, parts[p], g.memo) < 0)
                return parts.free(p), step_fail(g.error, CODE_RECOGNIZE) - 1;
        }
        if (!first && parts[p].weight == NO_READING)
            return parts.free(p), -1;
        return p;
    };
    const std::vector<int> rank = ranks(breaks);
    for (int cur = t; cur >= 0 && breaks.next(cur) != U && breaks.next(cur) >= 0; cur = breaks.next(cur)) {
        if (breaks[cur].first_part != -1)
            continue;
        int d = breaks.prev(cur);
        if (d < 0)
            return -1;
        for (int k = 0; k < MAX_AROUND && d != p0 && d >= 0; ++k) {
            const int p = make(d, cur, k == 0);
            if (p == -2)
                return -1;
            if (p >= 0) {
                int after = -1;
                for (int q = breaks[d].first_part; q >= 0; q = parts[q].next_part)
                    if (size_t(parts[q].brk_end) < rank.size() && rank[size_t(parts[q].brk_end)] >= 0 &&
                        size_t(cur) < rank.size() && rank[size_t(parts[q].brk_end)] < rank[size_t(cur)])
                        after = q;
                link_after(breaks, parts, d, after, p);
            }
            d = breaks.prev(d);
            if (d < 0 || X < breaks[cur].x_left - breaks[d].x_right)
                break;
        }
        int previous = -1, k = 0;
        for (int e = breaks.next(cur); e >= 0 && e != U && k < MAX_AROUND; e = breaks.next(e), ++k) {
            if (k > 0 && X < breaks[e].x_left - breaks[cur].x_right)
                break;
            const int p = make(cur, e, k == 0);
            if (p == -2)
                return -1;
            if (p >= 0) {
                link_after(breaks, parts, cur, previous, p);
                previous = p;
            }
        }
    }
    return 0;
}

} // namespace al
