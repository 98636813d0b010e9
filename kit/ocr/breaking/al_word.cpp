// Word recognition: every blob of a word recognised whole, cut where it reads as more than one
// character or reads poorly, the combination and composed parts added, and the word's chain
// chosen by the shortest path.
#include "al_graph.h"

#include "al_filters.h"
#include "al_solutions.h"
#include "dec_chars.h"
#include "nn_dictionary.h"
#include "vek_stages.h"
#include "vek_logger.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace al {

namespace {

constexpr int MAX_BREAKS = 512;
constexpr int NOISE_WIDTH = 1024;
constexpr int GOOD_SINGLE = 55;
constexpr int NOT_CUT = 56;
constexpr int POOR_TRIAL = 96;
constexpr int SMALL_MARK_DPI = 16; // marks lower than 16/300 inch are noise under filter_small
constexpr int INK_COST = 8;
constexpr int MOVE_COST = 2;
// The least side of a kept dot, and the share of its box it fills (a half).
constexpr int DOT_SIDE = 2;
constexpr int DOT_FILL_NUMERATOR = 1, DOT_FILL_DENOMINATOR = 2;
// A period's bottom row lies within a row of its word's base line, and it follows its word's last
// letter closely: within a sixth of the line's height.
constexpr int PERIOD_BASE_ROWS = 1, PERIOD_GAP_SHARE = 6;

bool is_fraction_pair(const std::u16string& t)
{
    return t.size() == 2 &&
           ((std::u16string(u"13o").find(t[0]) != std::u16string::npos && t[1] == u'/') ||
            (t[0] == u'/' && std::u16string(u"24o").find(t[1]) != std::u16string::npos));
}

// A part read as one of these shapes is cut further even when it reads well: they are often
// two letters that touch.
bool special(const Recognizers& rec, const stt_part& P, int span)
{
    if (P.sols.nb_sol <= 0 || P.sols.sol_weight[0] > NOT_CUT)
        return false;
    const std::u16string t = P.sols.solution(0);
    if (t.size() != 1)
        return false;
    const char16_t c = t[0];
    const int h = P.bottom - P.top;
    switch (c) {
    case u'-':
        return h >= 21 && span > 47;
    case u'.':
        return h >= 21 && span > 31;
    case u'@': case u'K': case u'X': case u'd': case u'k': case u'u': case u'x':
        return true;
    case u'm':
        return !(allowed(rec.charset, u"\u0131") && allowed(rec.charset, u"\u05D5"));
    default:
        return std::u16string(u"\u0152\u0153\u039E\u03BE\u0425\u042A\u042B\u042E\u0445\u044A\u044B\u044E\u2122").find(c) !=
               std::u16string::npos;
    }
}

void noise_solution(stt_part& P, int width, int top, int bottom)
{
    P.sols = stt_alblob{};
    P.sols.nb_sol = 1;
    P.sols.sol_weight[0] = NOT_CUT;
    P.sols.ch_w[0] = uint8_t(std::min(width, 255));
    P.sols.ch_bottom[0] = uint8_t(std::min(bottom - top, 255));
    P.sols.sol_height[0] = bottom - top;
    P.weight = NOT_CUT;
    P.top = int16_t(top), P.bottom = int16_t(bottom);
}

// A period of a light face holds no more ink than a speck: one solid, squarish dot of a few
// pixels whose box lies wholly in the lower half of the line.
bool low_solid_dot(const Bits& ink, int top, int bottom, int H)
{
    const int h = bottom - top, w = ink.width;
    if (h < DOT_SIDE || w < DOT_SIDE || h > DOT_SIDE + 2 || w > DOT_SIDE + 2 || std::abs(w - h) > 1 || 2 * top < H)
        return false;
    int pixels = 0;
    for (int y = 0; y < ink.rows; ++y)
        for (int x = 0; x < w; ++x)
            pixels += ink.at(x, y) ? 1 : 0;
    return pixels >= DOT_SIDE * DOT_SIDE && DOT_FILL_DENOMINATOR * pixels >= DOT_FILL_NUMERATOR * w * h;
}

// The row under the ink that most of the `reach` columns left of column x end on in the line's
// lower half: the base line of the letters before x (descenders end lower in a few columns, and
// the columns of a quote mark end in the upper half). -1 without such ink.
int base_row_left_of(const LineImage& line, int x, int reach)
{
    std::vector<int> bottoms;
    for (int c = std::max(0, x - reach); c < x; ++c)
        for (int y = line.rows - 1; 2 * y >= line.rows; --y)
            if (line.ink(c, y)) {
                bottoms.push_back(y + 1);
                break;
            }
    if (bottoms.empty())
        return -1;
    const auto middle = bottoms.begin() + ptrdiff_t(bottoms.size() / 2);
    std::nth_element(bottoms.begin(), middle, bottoms.end());
    return *middle;
}

// The blank columns between column x and the ink left of it, up to `reach`.
int gap_left_of(const LineImage& line, int x, int reach)
{
    for (int c = x - 1; c >= std::max(0, x - reach); --c)
        for (int y = 0; y < line.rows; ++y)
            if (line.ink(c, y))
                return x - 1 - c;
    return reach;
}

} // namespace

bool vek_al_period_speck(const LineImage& line, const Bits& ink, int x0, int top, int bottom, int height)
{
    return low_solid_dot(ink, top, bottom, line.rows)
        && std::abs(base_row_left_of(line, x0, 2 * height) - bottom) <= PERIOD_BASE_ROWS
        && PERIOD_GAP_SHARE * gap_left_of(line, x0, height) <= height;
}

namespace {

// The noise test's ink limit at the line's height.
int noise_limit(const GraphContext& g)
{
    return std::min(std::max(4, (g.height - 8) / 2), 8) - 1;
}

bool is_noise(const GraphContext& g, const Bits& ink, int top, int bottom)
{
    if (ink.width > NOISE_WIDTH || alfilter(ink.words.data(), ink.rows, ink.width, 2, noise_limit(g)))
        return true;
    return g.oper->filter_small && bottom - top < g.oper->resolution * SMALL_MARK_DPI / 300 &&
           !allowed(g.rec->charset, u".") && !allowed(g.rec->charset, u"-");
}

// Links a fresh part [a, b] at the head of a's chain.
int head_part(PartPool& parts, BreakPool& breaks, int a, int b)
{
    const int p = fresh_part(parts, a, b);
    parts[p].next_part = breaks[a].first_part;
    breaks[a].first_part = p;
    ++breaks[a].nb_parts;
    return p;
}

// Cuts and recognises the part [a, b]; its cut kept in `cut`. 0, or -1 after a report.
int cut_and_recognise(const GraphContext& g, int part, int a, int b, int dropBullets, Cut& cut)
{
    if (vek_al_part_segm(g.error, g.grey, *g.line, *g.breaks, a, b, cut) < 0)
        return step_fail(g.error, CODE_CUT);
    if (cut.bits.width == 0) {
        noise_solution((*g.parts)[part], (*g.breaks)[b].x_left - (*g.breaks)[a].x_right, 0, 0);
        return 0;
    }
    if (vek_al_part_reco(g.error, *g.rec, *g.oper, g.slant, g.height, 0, dropBullets, cut, cut.bits.width,
                         (*g.parts)[part], g.memo) < 0)
        return step_fail(g.error, CODE_RECOGNIZE);
    return 0;
}

// Per-row limits of the stretch between two breaks, relative to L0, for the rows [top, bottom).
void limits(const BreakPool& breaks, int cur, int nxt, int L0, int top, int bottom, std::vector<int>& lo,
            std::vector<int>& hi)
{
    lo.resize(size_t(bottom - top)), hi.resize(size_t(bottom - top));
    for (int r = top; r < bottom; ++r) {
        lo[size_t(r - top)] = breaks[cur].x_right - L0 + breaks[cur].margin_after[size_t(r)];
        hi[size_t(r - top)] = breaks[nxt].x_left - L0 - breaks[nxt].margin_before[size_t(r)];
    }
}

// The blob between break t and the next: its first part, made the break's only one, and its
// cut. 1 when the cut holds nothing but specks (noise, not a failure of its word and line: the
// part reads as such), 0 with ink, -1 after reporting.
int blob_cut(const GraphContext& g, int t, int* P0, Cut& cut)
{
    BreakPool& breaks = *g.breaks;
    PartPool& parts = *g.parts;
    const int V = breaks.next(t);
    *P0 = fresh_part(parts, t, V);
    breaks[t].first_part = *P0;
    breaks[t].nb_parts = 1;
    if (vek_al_part_segm(g.error, g.grey, *g.line, breaks, t, V, cut) < 0)
        return step_fail(g.error, CODE_CUT);
    if (cut.bits.width == 0) {
        noise_solution(parts[*P0], breaks[V].x_left - breaks[t].x_right, 0, 0);
        return 1;
    }
    return 0;
}

// The blob between break t and the next, as its cutting sees it.
struct BlobSpan {
    int t = -1, V = -1; // its breaks
    int L0 = 0, w = 0; // the first column and the width of its cut
    int top = 0, bottom = 0; // its ink rows
    int M = 0; // the widest stretch the combinations and the second pass take
    bool capital = false; // read whole, it reads first as a capital
};

// The horizontal runs of the ink, shortest first.
std::vector<int> ink_runs(const Bits& ink)
{
    std::vector<int> runs;
    for (int y = 0; y < ink.rows; ++y)
        for (int x = 0; x < ink.width;) {
            if (!ink.at(x, y)) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < ink.width && ink.at(x, y))
                ++x;
            runs.push_back(x - x0);
        }
    std::sort(runs.begin(), runs.end());
    return runs;
}

// The run `quarters` fourths of the way up the ink's runs, shortest first; 0 without ink.
int run_at(const Bits& ink, int quarters)
{
    const std::vector<int> runs = ink_runs(ink);
    return runs.empty() ? 0 : runs[std::min(runs.size() - 1, runs.size() * size_t(quarters) / 4)];
}

// The readings of such a piece weigh as a poor reading at least, so that the letter read
// whole is not given up for its strokes.
void weigh_hairline(stt_part& P)
{
    for (int k = 0; k < std::min(P.sols.nb_sol, MAX_SOL); ++k)
        P.sols.sol_weight[k] = std::max(P.sols.sol_weight[k], NOT_CUT);
    P.weight = std::max(P.weight, NOT_CUT);
}

// Moves the blob's breaks in onto its ink and finds its ink rows. 0, or -1 (after a report
// when the cut holds no ink rows).
int fit_breaks_to_ink(const GraphContext& g, const Cut& cut, BlobSpan& b)
{
    BreakPool& breaks = *g.breaks;
    b.w = cut.bits.width;
    b.L0 = cut.left;
    const int dx = cut.left - breaks[b.t].x_right;
    const int rest = breaks[b.V].x_left - b.L0 - b.w;
    if (rest < 0)
        return -1;
    if (!vek_al_redh(cut.bits, &b.top, &b.bottom))
        return step_fail(g.error, CODE_NO_INK);
    if (dx > 0) {
        breaks[b.t].x_right = int16_t(breaks[b.t].x_right + dx);
        for (auto& m : breaks[b.t].margin_after)
            m = uint8_t(std::max(0, m - dx));
    }
    if (rest > 0) {
        breaks[b.V].x_left = int16_t(breaks[b.V].x_left - rest);
        for (auto& m : breaks[b.V].margin_before)
            m = uint8_t(std::max(0, m - rest));
    }
    return 0;
}

// Whether the blob, read whole as part P0 of height h0, is worth cutting: something can judge
// the cuts, it is wide enough, and it does not read as one good character (but for the
// characters that are often two run together). A prototype reading that ends in a soft or
// hard sign is let go, so that the blob can be cut.
bool worth_cutting(const GraphContext& g, stt_part& P0, const BlobSpan& b, int h0)
{
    const stt_alblob& S0 = P0.sols;
    if (P0.key_pro != -1) {
        const std::u16string t0 = S0.solution(0);
        if (!(S0.nb_sol > 0 && t0.size() >= 2 && (t0.back() == u'\u044C' || t0.back() == u'\u044A')))
            return false;
        P0.key_pro = -1;
    }
    // Without a classifier's dictionaries or learned shapes nothing can judge a cut: the blob
    // stays whole.
    const bool canRead = (g.rec->nn && g.rec->nn->nb_dico > 0) ||
                         (g.rec->shapes && vek_al_nbr_key_pro(nullptr, g.rec->shapes) > 0);
    const int w = b.w;
    if (!canRead || !(g.oper->flags & stt_oper::CUT_BLOBS) || w < 10 || (w <= 12 && S0.sol_height[0] == h0)
        || S0.sol_height[0] > 2 * w)
        return false;
    if (S0.nb_sol > 0 && S0.sol_weight[0] <= GOOD_SINGLE && S0.length(0) == 1) {
        const char16_t c = S0.solution(0)[0];
        const int wt = S0.sol_weight[0];
        const bool goOn = (c == u'@' && wt >= 40) ||
                          (c == u'm' && ((w >= 36 && wt >= 40) || allowed(g.rec->charset, u"\u03C0\u03C4"))) ||
                          c == u'\u0152' || c == u'\u0153' || c == u'\u2122';
        if (!goOn)
            return false;
    }
    return g.breaks->count() < MAX_BREAKS;
}

// The combinations inside the blob, over whatever breaks the cuts or the library made.
int combinations(const GraphContext& g, int M, int t, int U0)
{
    if (vek_al_part2(g, 0, M, 0, t, U0) < 0)
        return step_fail(g.error, CODE_PART2);
    if (vek_al_part3(g, 0, M, 0, t, U0) < 0)
        return step_fail(g.error, CODE_PART3);
    if (vek_al_partn(g, 4, 0, M, 0, t, U0) < 0 || vek_al_partn(g, 5, 0, std::min(M, 45), 0, t, U0) < 0)
        return step_fail(g.error, CODE_PARTN);
    return 0;
}

// First pass: every part of the blob that reads as more than one character, or poorly, is cut
// once where the search finds the way, and both pieces read.
int cut_pass(const GraphContext& g, const BlobSpan& b, int h0, const CutSearch& search)
{
    BreakPool& breaks = *g.breaks;
    PartPool& parts = *g.parts;
    const stt_oper& oper = *g.oper;
    std::vector<int> lo, hi, Lc, Rc;
    // Each piece of a cut is read, and handed to the library's segmentation when it is not one
    // good character.
    Cut piece;
    const auto piece_segments = [&](int part, int a) {
        const stt_alblob& S = parts[part].sols;
        if (S.nb_sol > 0 && S.sol_weight[0] <= GOOD_SINGLE && S.length(0) <= 1)
            return 0;
        const int pw = piece.bits.width;
        if (pw < 13 || 2 * pw < h0 || !(oper.flags & stt_oper::CUT_BLOBS))
            return 0;
        return vek_al_part_prsegm(g.error, *g.rec, piece.bits, piece.left - breaks[a].x_right, breaks, a, parts, g.memo)
                < 0
            ? step_fail(g.error, CODE_PROTO_SEGMENT)
            : 0;
    };
    // Every cut leaves a strictly narrower stretch at cur, so the walk ends; the count of cuts
    // is bounded by the blob's width besides.
    int cuts = 0;
    for (int cur = b.t; cur != b.V && cur >= 0 && cuts <= b.w;) {
        const int nxt = breaks.next(cur);
        const int P = breaks[cur].first_part;
        if (P < 0)
            break;
        const bool flag = special(*g.rec, parts[P], breaks[nxt].x_left - breaks[cur].x_right);
        std::u16string first = parts[P].sols.nb_sol > 0 ? parts[P].sols.solution(0) : u"";
        const int n = is_fraction_pair(first) ? 1 : int(first.size());
        if (n <= 1 && !flag && parts[P].sols.sol_weight[0] <= NOT_CUT) {
            cur = nxt;
            continue;
        }
        limits(breaks, cur, nxt, b.L0, b.top, b.bottom, lo, hi);
        int x1, x2;
        if (!search.find(breaks[cur].x_right - b.L0, lo, breaks[nxt].x_left - b.L0, hi, &x1, Lc, &x2, Rc)) {
            cur = nxt;
            continue;
        }
        const int Y = vek_al_add_brk(g.error, b.top, b.bottom, g.line->rows, b.L0, breaks, nxt, Lc, Rc);
        if (Y < 0)
            return step_fail(g.error, CODE_ADD_BREAK);
        ++cuts;
        const int P1 = head_part(parts, breaks, cur, Y);
        if (cut_and_recognise(g, P1, cur, Y, 1, piece) < 0 || piece_segments(P1, cur) < 0)
            return -1;
        const Bits left = piece.bits;
        const int P2 = fresh_part(parts, Y, nxt);
        breaks[Y].first_part = P2;
        breaks[Y].nb_parts = 1;
        if (cut_and_recognise(g, P2, Y, nxt, 1, piece) < 0 || piece_segments(P2, Y) < 0)
            return -1;
        // Only at the ends of a capital: a piece inside it may be a stretch of a diagonal, and
        // the thin diagonal of a small letter (an italic v) reads its strokes no worse than whole.
        if (b.capital && cur == b.t && vek_al_hairline_stroke(parts[P1].sols, left, piece.bits))
            weigh_hairline(parts[P1]);
        if (b.capital && nxt == b.V && vek_al_hairline_stroke(parts[P2].sols, piece.bits, left))
            weigh_hairline(parts[P2]);
        if (flag)
            cur = Y;
        if (breaks.count() >= MAX_BREAKS)
            break;
    }
    return 0;
}

// Second pass: cuts in every stretch of the blob not wider than M on either side, their parts
// added up to break U.
int second_pass(const GraphContext& g, const BlobSpan& b, const CutSearch& search, int U)
{
    BreakPool& breaks = *g.breaks;
    std::vector<int> lo, hi, Lc, Rc;
    int added = 0;
    for (int cur = b.t; cur >= 0 && cur != b.V;) {
        const int nxt = breaks.next(cur);
        if (nxt < 0)
            break;
        limits(breaks, cur, nxt, b.L0, b.top, b.bottom, lo, hi);
        int x1, x2;
        if (search.find(breaks[cur].x_right - b.L0, lo, breaks[nxt].x_left - b.L0, hi, &x1, Lc, &x2, Rc)
            && x1 - (breaks[cur].x_right - b.L0) <= b.M && (breaks[nxt].x_left - b.L0) - x2 <= b.M) {
            if (vek_al_add_brk(g.error, b.top, b.bottom, g.line->rows, b.L0, breaks, nxt, Lc, Rc) < 0)
                return step_fail(g.error, CODE_ADD_BREAK);
            ++added;
        }
        cur = nxt;
    }
    if (added == 0)
        return 0;
    if (vek_al_parts_add(g, b.M, b.t, U) < 0)
        return step_fail(g.error, CODE_PARTS_ADD);
    return 0;
}

int blob_reco_aut(const GraphContext& g, int t)
{
    BreakPool& breaks = *g.breaks;
    PartPool& parts = *g.parts;
    const stt_oper& oper = *g.oper;
    const int H = g.height;
    BlobSpan b;
    b.t = t, b.V = breaks.next(t), b.M = 7 * H / 4;
    int P0 = -1;
    Cut cut;
    if (const int r = blob_cut(g, t, &P0, cut); r != 0)
        return r < 0 ? -1 : 0;
    if (fit_breaks_to_ink(g, cut, b) < 0)
        return -1;
    const int w = b.w;
    // A speck that may be a light face's period: a solid dot on the base line, close after the
    // word's last letter. It is read, and stays only when it reads as a period; grain between
    // words or off the base line goes as before.
    const Bits ink = crop(cut.bits, 0, w, b.top, b.bottom);
    const bool speck = w <= NOISE_WIDTH && alfilter(ink.words.data(), ink.rows, ink.width, 2, noise_limit(g));
    const bool period = speck && g.line && vek_al_period_speck(*g.line, ink, b.L0, b.top, b.bottom, H);
    if (!period && is_noise(g, ink, b.top, b.bottom)) {
        noise_solution(parts[P0], w, b.top, b.bottom);
        return 0;
    }
    const stt_part unread = parts[P0];
    if (vek_al_part_reco(g.error, *g.rec, oper, g.slant, H, 0, 0, cut, w, parts[P0], g.memo) < 0)
        return step_fail(g.error, CODE_RECOGNIZE);
    if (period && !(parts[P0].sols.nb_sol > 0 && parts[P0].sols.solution(0) == u".")) {
        parts[P0] = unread;
        noise_solution(parts[P0], w, b.top, b.bottom);
        return 0;
    }
    const int h0 = parts[P0].bottom - parts[P0].top;
    if (parts[P0].sols.nb_sol == 0)
        parts[P0].sols.sol_height[0] = h0;
    if (!worth_cutting(g, parts[P0], b, h0))
        return 0;
    const int U0 = breaks.next(b.V);
    // The shape library may know the blob as prototypes side by side.
    const int G = vek_al_part_prsegm(g.error, *g.rec, cut.bits, 0, breaks, t, parts, g.memo);
    if (G < 0)
        return step_fail(g.error, CODE_PROTO_SEGMENT);
    if (G != 0)
        return combinations(g, b.M, t, U0);
    breaks[t].cut_x = breaks[t].cut_y = 0;
    int R = std::max(3, H / 8);
    if (oper.filter_small)
        R = std::max(R, 8);
    if (w <= 2 * R)
        return 0;
    const CutSearch search(crop(cut.bits, 0, w, b.top, b.bottom), R);
    const std::u16string whole = parts[P0].sols.nb_sol > 0 ? parts[P0].sols.solution(0) : u"";
    b.capital = whole.size() == 1 && dec_is_capital(whole[0]);
    if (cut_pass(g, b, h0, search) < 0 || combinations(g, b.M, t, U0) < 0)
        return -1;
    if (w < 13 || oper.filter_small)
        return 0;
    stt_score trial;
    if (vek_al_shortest_path_score(g.error, *g.rec, breaks, t, parts, trial) < 0)
        return step_fail(g.error, CODE_TRIAL);
    if (trial.weight < POOR_TRIAL)
        return 0;
    return second_pass(g, b, search, U0);
}

// Fixed pitch: candidate breaks around every cell boundary the blob's width implies.
int blob_reco_fix(const GraphContext& g, int t)
{
    BreakPool& breaks = *g.breaks;
    PartPool& parts = *g.parts;
    const stt_oper& oper = *g.oper;
    const int V = breaks.next(t);
    const int P = std::max(oper.pitch, 8);
    int P0 = -1;
    Cut cut;
    if (const int r = blob_cut(g, t, &P0, cut); r != 0)
        return r < 0 ? -1 : 0;
    const int w = cut.bits.width;
    int top, bottom;
    if (!vek_al_redh(cut.bits, &top, &bottom))
        return step_fail(g.error, CODE_NO_INK);
    if (is_noise(g, crop(cut.bits, 0, w, top, bottom), top, bottom)) {
        noise_solution(parts[P0], w, top, bottom);
        return 0;
    }
    const int G = (w + P / 2) / P;
    if (G <= 1) {
        if (vek_al_part_reco(g.error, *g.rec, oper, g.slant, g.height, 0, 0, cut, w, parts[P0], g.memo) < 0)
            return step_fail(g.error, CODE_RECOGNIZE);
        // The shapes read a monospaced m, its arches narrowed to one cell, as "rn".
        one_character_a_cell(parts[P0].sols);
        parts[P0].weight = parts[P0].sols.nb_sol > 0 ? parts[P0].sols.sol_weight[0] : parts[P0].weight;
        return 0;
    }
    parts[P0].top = int16_t(top), parts[P0].bottom = int16_t(bottom);
    if (!(oper.flags & stt_oper::CUT_BLOBS))
        return 0;
    if (const int segmented = vek_al_part_prsegm(g.error, *g.rec, cut.bits, cut.left - breaks[t].x_right, breaks, t, parts, g.memo);
        segmented != 0)
        return segmented < 0 ? step_fail(g.error, CODE_PROTO_SEGMENT) : 0;
    const int cLo = w / G, cHi = (w + G - 1) / G, c = (w + G / 2) / G;
    const int D = std::max(2, std::abs(P - c));
    const int base = breaks[t].x_right;
    for (int k = 1; k < G; ++k) {
        const int m = (k * w + G / 2) / G;
        for (int at : {base + m - D, base + m, base + m + D}) {
            const int Y = breaks.alloc(V);
            stt_albreak& B = breaks[Y];
            B.x_left = B.x_right = int16_t(std::clamp(at, int(breaks[breaks.prev(Y)].x_right), int(breaks[V].x_left)));
            B.margin_before.assign(size_t(g.line->rows), 0);
            B.margin_after.assign(size_t(g.line->rows), 0);
        }
    }
    for (int X = t; X != V && X >= 0; X = breaks.next(X)) {
        if (breaks[X].first_part == P0)
            continue;
        const int p = head_part(parts, breaks, X, breaks.next(X));
        Cut piece;
        if (vek_al_part_segm(g.error, g.grey, *g.line, breaks, X, breaks.next(X), piece) < 0)
            return step_fail(g.error, CODE_CUT);
        // A candidate between two blank columns is noise, not a failure of the word.
        if (piece.bits.width == 0) {
            noise_solution(parts[p], breaks[breaks.next(X)].x_left - breaks[X].x_right, 0, 0);
            continue;
        }
        if (piece.bits.width < cLo - D) {
            int pt, pb;
            if (!vek_al_redh(piece.bits, &pt, &pb))
                return step_fail(g.error, CODE_NO_INK);
            parts[p].top = int16_t(pt), parts[p].bottom = int16_t(pb);
        } else if (vek_al_part_reco(g.error, *g.rec, oper, g.slant, g.height, 0, 1, piece, piece.bits.width, parts[p], g.memo) < 0) {
            return step_fail(g.error, CODE_RECOGNIZE);
        }
    }
    const int U = breaks.next(V);
    if (vek_al_part2(g, cLo - D, D + cHi, 0, t, U) < 0)
        return step_fail(g.error, CODE_PART2);
    if (vek_al_part3(g, cLo - D, D + cHi, 0, t, U) < 0)
        return step_fail(g.error, CODE_PART3);
    if (vek_al_partn(g, 4, cLo - D, D + cHi, 0, t, U) < 0)
        return step_fail(g.error, CODE_PARTN);
    return 0;
}

} // namespace

int fresh_part(PartPool& parts, int start, int end)
{
    const int p = parts.alloc();
    stt_part& P = parts[p];
    P.brk_start = start, P.brk_end = end;
    return p;
}

int nth_next(const BreakPool& breaks, int b, int n)
{
    for (int i = 0; i < n && b >= 0; ++i)
        b = breaks.next(b);
    return b;
}

CutSearch::CutSearch(const Bits& ink, int margin)
    : rows_(ink.rows), width_(ink.width), margin_(margin), cell_(size_t(ink.rows) * size_t(ink.width)),
      before_(size_t(ink.rows) * size_t(ink.width + 1), 0)
{
    std::vector<int> profile(size_t(width_), 0);
    for (int y = 0; y < rows_; ++y)
        for (int x = 0; x < width_; ++x)
            profile[size_t(x)] += ink.at(x, y);
    for (int y = 0; y < rows_; ++y) {
        int* before = &before_[size_t(y) * size_t(width_ + 1)];
        for (int x = 0; x < width_; ++x) {
            const bool on = ink.at(x, y);
            cell_[size_t(y) * size_t(width_) + size_t(x)] = INK_COST * on + profile[size_t(x)] / 2;
            before[x + 1] = before[x] + on;
        }
    }
}

bool CutSearch::find(int leftBase, const std::vector<int>& lo, int rightBase, const std::vector<int>& hi, int* x1,
                     std::vector<int>& Lc, int* x2, std::vector<int>& Rc) const
{
    const int rows = rows_;
    const int cmin = std::max(leftBase + margin_, 0), cmax = std::min(rightBase - margin_, width_ - 1);
    if (rows <= 0 || cmax < cmin || lo.size() < size_t(rows) || hi.size() < size_t(rows))
        return false;
    // Least ink crossed, then columns of little ink: a path one column a row, moving at most one
    // column between rows; of equal costs the move to the left, then straight down.
    const int W = cmax - cmin + 1;
    cost_.resize(2 * size_t(W));
    from_.resize(size_t(rows) * size_t(W));
    int* previous = cost_.data();
    int* current = previous + W;
    const auto cells = [&](int y) { return &cell_[size_t(y) * size_t(width_) + size_t(cmin)]; };
    std::copy(cells(0), cells(0) + W, previous);
    for (int y = 1; y < rows; ++y) {
        const int* cell = cells(y);
        int8_t* from = &from_[size_t(y) * size_t(W)];
        for (int x = 0; x < W; ++x) {
            int best = previous[x], move = 0;
            if (x > 0 && previous[x - 1] + MOVE_COST <= best)
                best = previous[x - 1] + MOVE_COST, move = -1;
            if (x + 1 < W && previous[x + 1] + MOVE_COST < best)
                best = previous[x + 1] + MOVE_COST, move = 1;
            current[x] = best + cell[x];
            from[x] = int8_t(move);
        }
        std::swap(previous, current);
    }
    const int end = int(std::min_element(previous, previous + W) - previous);
    path_.resize(size_t(rows));
    for (int y = rows - 1, x = end; y >= 0; --y) {
        path_[size_t(y)] = cmin + x;
        x += from_[size_t(y) * size_t(W) + size_t(x)];
    }
    int crossed = 0, left = 0, right = 0;
    for (int y = 0; y < rows; ++y) {
        const int* before = &before_[size_t(y) * size_t(width_ + 1)];
        const int at = path_[size_t(y)];
        left += before[at];
        crossed += before[at + 1] - before[at];
        right += before[width_] - before[at];
    }
    if (left == 0 || right == 0 || 3 * crossed > rows)
        return false;
    Lc.assign(size_t(rows), 0), Rc.assign(size_t(rows), 0);
    *x1 = std::numeric_limits<int>::min(), *x2 = std::numeric_limits<int>::max();
    for (int y = 0; y < rows; ++y) {
        const int low = std::min(lo[size_t(y)], hi[size_t(y)]), high = std::max(lo[size_t(y)], hi[size_t(y)]);
        const int c = std::clamp(path_[size_t(y)], low, high);
        Lc[size_t(y)] = Rc[size_t(y)] = c;
        *x1 = std::max(*x1, c), *x2 = std::min(*x2, c);
    }
    return *x1 > leftBase && *x1 < rightBase;
}

bool vek_al_hairline_stroke(const stt_alblob& sols, const Bits& ink, const Bits& other)
{
    // The piece's thin runs (a fourth of the way up its runs) against the other's middle run.
    constexpr int HAIRLINE_NUM = 2, HAIRLINE_DEN = 3;
    if (sols.nb_sol <= 0)
        return false;
    const std::u16string t = sols.solution(0);
    if (t.size() != 1 || (std::u16string(1, char16_t(STROKE)) + u"lI1|/\\!").find(t[0]) == std::u16string::npos)
        return false;
    const int thin = run_at(ink, 1), full = run_at(other, 2);
    return thin > 0 && HAIRLINE_DEN * thin <= HAIRLINE_NUM * full;
}

int vek_al_word(const VekError* error, const Recognizers& rec, stt_oper& oper, const uint8_t* grey,
                const LineImage& line, const stt_alword& word, BreakPool& breaks, PartPool& parts, stt_score& score)
{
    score = stt_score{};
    ReadingMemo memo;
    GraphContext g{error, &rec, &oper, word.slant, word.height, grey, &line, &breaks, &parts, &memo};
    for (int t = breaks.first(); t >= 0 && breaks.next(t) >= 0;) {
        const int n = breaks.next(t);
        const int P = oper.pitch, w = breaks[n].x_left - breaks[t].x_right;
        int r;
        if (P > 0 && 6 * P < 5 * w) {
            oper.pitch = 0;
            r = blob_reco_aut(g, t);
            oper.pitch = P;
        } else if (P == 0) {
            r = blob_reco_aut(g, t);
        } else {
            r = blob_reco_fix(g, t);
        }
        if (r < 0)
            return step_fail(error, P == 0 || 6 * P < 5 * w ? CODE_BLOB_VARIABLE : CODE_BLOB_FIXED);
        t = n;
    }
    const int N = breaks.count();
    if (N == 1) {
        breaks.free(breaks.first());
        return 0;
    }
    const int first = breaks.first();
    if (vek_al_partc(g, first, -1) < 0)
        return step_fail(error, CODE_COMPOSE);
    if (N < MAX_BREAKS && (oper.flags & stt_oper::WORD_COMBINATIONS)) {
        const int W = word.max_width;
        if (vek_al_part2(g, 2, W, 1, first, -1) < 0)
            return step_fail(error, CODE_PART2);
        if (vek_al_part3(g, 2, W, 1, first, -1) < 0)
            return step_fail(error, CODE_PART3);
        if (vek_al_partn(g, 4, 2, W, 1, first, -1) < 0 || vek_al_partn(g, 5, 2, 2 * W / 3, 1, first, -1) < 0)
            return step_fail(error, CODE_PARTN);
        if (vek_al_partz(g, 2, W, first, -1) < 0)
            return step_fail(error, CODE_PARTZ);
    }
    if (vek_al_shortest_path(error, rec, breaks, first, parts, score) < 0)
        return step_fail(error, CODE_PATH);
    // The chosen parts take in the readings of the shorter parts over their spans.
    if (vek_al_parts_merge1(error, rec, oper.text_limit, breaks, parts) < 0)
        return step_fail(error, CODE_MERGE1);
    if (vek_al_parts_merge2(error, rec, oper.text_limit, breaks, parts) < 0)
        return step_fail(error, CODE_MERGE2);
    return 0;
}

} // namespace al
