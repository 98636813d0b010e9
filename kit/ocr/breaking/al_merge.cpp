// Part merging after the shortest path: where the chosen chain uses a long part over a stretch
// that shorter parts also cover, or shorter parts over a stretch one part covers, the losing
// readings are joined along their own chains and kept as alternatives of the winning part.
#include "al_graph.h"

#include "al_solutions.h"

#include <algorithm>

namespace al {

namespace {

constexpr int SPAN_BEAM = 12;
constexpr int FT_ADVANTAGE = 48; // a reading "ft" over two parts must be this much better
constexpr int MERGE_ALWAYS = 255;
constexpr int MERGE_SPAN = 112;
constexpr int TEXT_LIMIT = SOL_TEXT - 1;
const std::u16string TRADE_MARK = u"\u2122";

int part_to(const BreakPool& breaks, const PartPool& parts, int b, int end)
{
    for (int p = breaks[b].first_part; p >= 0; p = parts[p].next_part)
        if (parts[p].brk_end == end)
            return p;
    return -1;
}

void add_dy(stt_alblob& s, int top, int bottom)
{
    for (int k = 0; k < std::min(s.nb_sol, MAX_SOL); ++k)
        s.sol_dy_top[k] += top, s.sol_dy_bottom[k] += bottom;
}

// Y takes the union of the two parts' rows; each list's dy values keep measuring its readings'
// rows from the new edges.
void rebase(stt_part& X, stt_part& Y)
{
    if (X.top > Y.top)
        add_dy(X.sols, X.top - Y.top, 0);
    else if (X.top < Y.top)
        add_dy(Y.sols, Y.top - X.top, 0), Y.top = X.top;
    if (X.bottom < Y.bottom)
        add_dy(X.sols, 0, Y.bottom - X.bottom);
    else if (X.bottom > Y.bottom)
        add_dy(Y.sols, 0, X.bottom - Y.bottom), Y.bottom = X.bottom;
}

// True when part S runs past break e (the pool is left to right).
bool overshoots(const BreakPool& breaks, const stt_part& S, int e)
{
    for (int b = S.brk_start; b >= 0; b = breaks.next(b)) {
        if (b == S.brk_end)
            return false;
        if (b == e)
            return true;
    }
    return false;
}

void rank(std::vector<stt_part>& chains)
{
    std::stable_sort(chains.begin(), chains.end(), [](const stt_part& a, const stt_part& b) { return a.weight < b.weight; });
    if (chains.size() > size_t(SPAN_BEAM))
        chains.resize(SPAN_BEAM);
}

} // namespace

int vek_al_typo1(const Recognizers& rec, int limit, stt_part& A, stt_part& B, stt_part& out, int gap)
{
    stt_alblob joined;
    if (vek_al_typo1_char(rec, limit, A.sols, B.sols, joined, gap, A.top, A.bottom, B.top, B.bottom,
                          std::min(A.top, B.top), std::max(A.bottom, B.bottom)) < 0)
        return -1;
    out.top = std::min(A.top, B.top), out.bottom = std::max(A.bottom, B.bottom);
    out.sols = joined;
    out.weight = joined.nb_sol > 0 ? joined.sol_weight[0] : NO_READING;
    return 0;
}

int vek_al_part_merge(const VekError* error, const Recognizers& rec, int limit, int keep, int threshold,
                      const BreakPool& breaks, PartPool& parts, int d)
{
    const int s = parts[d].brk_start, e = parts[d].brk_end;
    if (breaks[s].first_part == d)
        return 0;
    std::vector<stt_part> current;
    for (int p = breaks[s].first_part; p >= 0 && parts[p].brk_end != e; p = parts[p].next_part)
        current.push_back(parts[p]);
    // Every layer moves each extended chain at least one break to the right.
    for (int layer = 0; layer <= breaks.count(); ++layer) {
        std::vector<stt_part> next;
        int extensions = 0;
        for (stt_part& R : current) {
            if (R.brk_end == e) {
                next.push_back(R);
                continue;
            }
            for (int S = breaks.live(R.brk_end) ? breaks[R.brk_end].first_part : -1; S >= 0; S = parts[S].next_part) {
                if (overshoots(breaks, parts[S], e))
                    break;
                stt_part U = R;
                const int gap = breaks[R.brk_end].x_right - breaks[R.brk_end].x_left;
                if (vek_al_typo1(rec, limit, R, parts[S], U, gap) < 0)
                    return step_fail(error, CODE_JOIN);
                U.brk_start = R.brk_start, U.brk_end = parts[S].brk_end;
                next.push_back(U);
                ++extensions;
                if (parts[S].brk_end == e)
                    break;
            }
        }
        rank(next);
        current = std::move(next);
        if (extensions == 0)
            break;
    }
    if (current.empty())
        return 0;
    stt_part C = current.front();
    for (size_t i = 1; i < current.size(); ++i) {
        rebase(current[i], C);
        stt_alblob mine = C.sols;
        aladdsol(mine, current[i].sols, C.sols);
        C.weight = C.sols.sol_weight[0];
    }
    int t = threshold;
    if (C.sols.nb_sol > 0 && C.sols.solution(0) == u"ft")
        t = std::max(t - FT_ADVANTAGE, 0);
    stt_part& D = parts[d];
    if (D.weight - C.weight > t)
        return 0;
    rebase(C, D);
    const int own = std::max(D.sols.nb_sol, 0);
    if (keep) {
        if (own + C.sols.nb_sol > MAX_SOL)
            C.sols.nb_sol = own >= MAX_SOL ? 1 : MAX_SOL - own;
    } else if (C.sols.nb_sol == MAX_SOL && C.sols.sol_weight[MAX_SOL - 1] < D.sols.sol_weight[0]) {
        C.sols.nb_sol = MAX_SOL - 1;
    }
    stt_alblob mine = D.sols;
    aladdsol(mine, C.sols, D.sols);
    D.weight = D.sols.nb_sol > 0 ? D.sols.sol_weight[0] : NO_READING;
    return 1;
}

int vek_al_part_merge_sol(const BreakPool& breaks, PartPool& parts, int d)
{
    std::fill(std::begin(parts[d].text), std::end(parts[d].text), 0);
    const int end = parts[d].brk_end;
    int length = 0;
    for (int b = parts[d].brk_start, steps = 0; steps <= breaks.count(); ++steps) {
        const int to = breaks[b].next_on_path;
        const int q = to >= 0 ? part_to(breaks, parts, b, to) : -1;
        if (q < 0 || q == d)
            return -1;
        int n = 0;
        while (n < SOL_TEXT && parts[q].text[n])
            ++n;
        if (length + n <= TEXT_LIMIT) {
            std::copy(parts[q].text, parts[q].text + n, parts[d].text + length);
            length += n;
        }
        if (to == end)
            return 0;
        b = to;
    }
    return -1;
}

int vek_al_parts_merge1(const VekError* error, const Recognizers& rec, int limit, BreakPool& breaks, PartPool& parts)
{
    int steps = 0;
    for (int c = breaks.first(); c >= 0 && breaks[c].next_on_path >= 0 && steps <= breaks.count(); ++steps) {
        const int n = breaks[c].next_on_path;
        const int g = part_to(breaks, parts, c, n);
        if (g < 0)
            return -1;
        if (g != breaks[c].first_part) {
            if (vek_al_part_merge(error, rec, limit, 1, MERGE_ALWAYS, breaks, parts, g) < 0)
                return step_fail(error, CODE_MERGE);
            breaks[c].first_part = g;
        }
        c = n;
    }
    return 0;
}

int vek_al_parts_merge2(const VekError* error, const Recognizers& rec, int limit, BreakPool& breaks, PartPool& parts)
{
    // Breaks made by cutting are bridged by the part over the whole blob.
    int steps = 0;
    for (int c = breaks.first(); c >= 0 && breaks[c].next_on_path >= 0 && steps <= breaks.count(); ++steps) {
        const int f = breaks[c].next_on_path;
        if (breaks[f].gap != 0) {
            c = f;
            continue;
        }
        int g = f;
        while (breaks[g].next_on_path >= 0 && breaks[g].gap == 0)
            g = breaks[g].next_on_path;
        // One step only (the word's last break has no gap): the chain's own part spans it.
        const int o = g == f ? -1 : part_to(breaks, parts, c, g);
        if (o < 0) {
            c = f;
            continue;
        }
        if (vek_al_part_merge(error, rec, limit, 0, MERGE_ALWAYS, breaks, parts, o) < 0 ||
            vek_al_part_merge_sol(breaks, parts, o) < 0)
            return step_fail(error, CODE_MERGE);
        breaks[c].next_on_path = g;
        c = g;
    }
    // Then, cheapest first, a part over two steps of the chain takes their place when its
    // reading joined with theirs stands.
    // Each round takes a candidate out for good (weight 255) or shortens the chain by a break,
    // so the parts and the breaks bound the rounds; a merge opens new spans over its neighbours,
    // and a long chain can need more rounds than twice its breaks.
    for (int round = 0; round <= parts.count() + breaks.count(); ++round) {
        int candidate = -1;
        for (int c = breaks.first(), k = 0; c >= 0 && k <= breaks.count(); ++k) {
            const int h = breaks[c].next_on_path;
            if (h < 0)
                break;
            const int t = breaks[h].next_on_path;
            if (t < 0)
                break;
            const int p = part_to(breaks, parts, c, t);
            if (p >= 0 && parts[p].weight < NO_READING && (candidate < 0 || parts[p].weight < parts[candidate].weight))
                candidate = p;
            c = h;
        }
        if (candidate < 0)
            return 0;
        const stt_part& P = parts[candidate];
        const bool tradeMark = P.text[0] == TRADE_MARK[0] && P.text[1] == 0;
        int merged = 0;
        if (!tradeMark) {
            merged = vek_al_part_merge(error, rec, limit, 0, MERGE_SPAN, breaks, parts, candidate);
            if (merged < 0)
                return step_fail(error, CODE_MERGE);
        }
        if (merged == 1) {
            if (vek_al_part_merge_sol(breaks, parts, candidate) < 0)
                return step_fail(error, CODE_MERGE);
            breaks[parts[candidate].brk_start].next_on_path = parts[candidate].brk_end;
        } else {
            parts[candidate].weight = NO_READING;
        }
    }
    return 0;
}

} // namespace al
