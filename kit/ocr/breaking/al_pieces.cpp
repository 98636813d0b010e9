// Pieces of a line, their grouping into words and the line's metrics.
#include "al_line.h"

#include "vek_logger.h"

#include <algorithm>
#include <array>
#include <climits>
#include <numeric>

namespace al {

namespace {

constexpr int MAX_ROWS = 512;
constexpr int LEAST_HEIGHT = 16;
constexpr int NO_BREAK = 12;
// The least rows and columns of a dot over a letter: a speck of one row or column is grain.
constexpr int MARK_LEAST_SIDE = 2;
// A line keeps its dots over letters when they outnumber its other specks this many times.
constexpr int GRAIN_SHARE = 3;

int find(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i)
        i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
}

void join_into(AlPiece& a, const AlPiece& b)
{
    a.x0 = std::min(a.x0, b.x0), a.x1 = std::max(a.x1, b.x1);
    a.y0 = std::min(a.y0, b.y0), a.y1 = std::max(a.y1, b.y1);
    for (size_t r = 0; r < a.row_start.size(); ++r) {
        if (b.row_start[r] >= b.row_end[r])
            continue;
        if (a.row_start[r] >= a.row_end[r])
            a.row_start[r] = b.row_start[r], a.row_end[r] = b.row_end[r];
        else
            a.row_start[r] = std::min(a.row_start[r], b.row_start[r]), a.row_end[r] = std::max(a.row_end[r], b.row_end[r]);
    }
}

// Gap of each piece to the one before it (0 for the first).
void regap(PiecePool& pieces)
{
    int before = -1;
    for (int p = pieces.first(); p >= 0; p = pieces.next(p)) {
        AlPiece& P = pieces[p];
        P.gap = P.gap_mean = before < 0 ? 0 : int16_t(P.x0 - pieces[before].x1);
        before = p;
    }
}

// Joins, for every piece, the following pieces while `fits` holds for the joined box and the gap
// to the next is at most g.
template <class Fits>
void join_runs(PiecePool& pieces, int g, Fits fits)
{
    for (int p = pieces.first(); p >= 0; p = pieces.next(p)) {
        for (int q = pieces.next(p); q >= 0; q = pieces.next(p)) {
            const AlPiece& A = pieces[p];
            const AlPiece& B = pieces[q];
            if (B.x0 - A.x1 > g)
                break;
            const int w = std::max(A.x1, B.x1) - std::min(A.x0, B.x0);
            const int h = std::max(A.y1, B.y1) - std::min(A.y0, B.y0);
            if (!fits(w, h))
                break;
            AlPiece joined = A;
            join_into(joined, B);
            pieces[p] = std::move(joined);
            pieces.free(q);
        }
    }
    regap(pieces);
}

// A dot or an accent over a letter (the narrower piece mostly within the other's columns and
// clear of its rows) goes with the letter: the classifiers read the two as one character.
// Ink of a piece counted over its row spans.
int span_ink(const AlPiece& P)
{
    int n = 0;
    for (size_t r = 0; r < P.row_start.size(); ++r)
        n += std::max(0, P.row_end[r] - P.row_start[r]);
    return n;
}

// Joins into each piece the later pieces whose boxes start within its columns and pass the
// test (p, q); `joined` hears of every join before q is freed. true when some pair was joined.
template <class Test, class Joined>
bool join_overlapping(PiecePool& pieces, Test test, Joined joined)
{
    bool any = false;
    for (int p = pieces.first(); p >= 0; p = pieces.next(p))
        for (int q = pieces.next(p); q >= 0;) {
            const int after = pieces.next(q);
            if (pieces[q].x0 >= pieces[p].x1)
                break;
            if (test(p, q)) {
                AlPiece both = pieces[p];
                join_into(both, pieces[q]);
                pieces[p] = std::move(both);
                joined(p, q);
                pieces.free(q);
                any = true;
            }
            q = after;
        }
    return any;
}

void join_stacked(PiecePool& pieces)
{
    // Each piece's body, the box of its largest part: a second dot of an umlaut is stood against
    // the letter, not against the letter and its first dot.
    struct Body {
        int x0, x1, y0, y1, ink;
    };
    std::vector<Body> body;
    for (int p = pieces.first(); p >= 0; p = pieces.next(p)) {
        if (size_t(p) >= body.size())
            body.resize(size_t(p) + 1);
        const AlPiece& P = pieces[p];
        body[size_t(p)] = {P.x0, P.x1, P.y0, P.y1, span_ink(P)};
    }
    join_overlapping(
        pieces,
        [&](int p, int q) {
            const Body &a = body[size_t(p)], &b = body[size_t(q)];
            const int shared = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
            const int narrower = std::min(a.x1 - a.x0, b.x1 - b.x0);
            const int rowsShared = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
            return narrower > 0 && 2 * shared >= narrower && rowsShared <= 0;
        },
        [&](int p, int q) {
            if (body[size_t(q)].ink > body[size_t(p)].ink)
                body[size_t(p)] = body[size_t(q)];
        });
    regap(pieces);
}

// The least distance in columns between the ink of two pieces over rows at most `reach` apart;
// a large value when no row of one is that near a row of the other.
int ink_distance(const AlPiece& a, const AlPiece& b, int reach)
{
    int best = 1 << 20;
    const int rows = int(a.row_start.size());
    for (int r = std::max<int>(a.y0, 0); r < std::min<int>(a.y1, rows); ++r) {
        if (a.row_start[size_t(r)] >= a.row_end[size_t(r)])
            continue;
        for (int s = std::max(r - reach, 0); s <= std::min(r + reach, rows - 1); ++s) {
            if (b.row_start[size_t(s)] >= b.row_end[size_t(s)])
                continue;
            const int d = std::max(b.row_start[size_t(s)] - a.row_end[size_t(r)], a.row_start[size_t(r)] - b.row_end[size_t(s)]);
            best = std::min(best, std::max(d, 0));
        }
    }
    return best;
}

// Fragments of one character that light or thin print broke apart (a slash in pieces): a piece
// of at most a third of the line's height either way joins a piece whose columns it shares and
// whose ink comes within two rows and two columns of its own.
void join_fragments(PiecePool& pieces, int H)
{
    constexpr int NEAR = 2;
    const int small = H / 3;
    if (small <= 0)
        return;
    const auto fragment = [&](const AlPiece& P) { return P.x1 - P.x0 <= small && P.y1 - P.y0 <= small; };
    const auto test = [&](int p, int q) {
        return (fragment(pieces[p]) || fragment(pieces[q])) && ink_distance(pieces[p], pieces[q], NEAR) <= NEAR;
    };
    while (join_overlapping(pieces, test, [](int, int) {}))
        ;
    regap(pieces);
}

// The row under the line's base line: the bottom most of its letters share, the lowest piece
// first where they are as many (a descender's bottom lies lower, so it never wins alone).
int base_row(const PiecePool& pieces, int speck, int H)
{
    std::vector<int> bottoms;
    for (int p = pieces.first(); p >= 0; p = pieces.next(p))
        if (span_ink(pieces[p]) > speck && 2 * (pieces[p].y1 - pieces[p].y0) >= H)
            bottoms.push_back(pieces[p].y1);
    if (bottoms.empty())
        return -1;
    std::nth_element(bottoms.begin(), bottoms.begin() + ptrdiff_t(bottoms.size() / 2), bottoms.end());
    return bottoms[bottoms.size() / 2];
}

// Grain a little heavier than a speck (a scan's one dark pixel enlarged to a square of three)
// wholly under the base line, below a letter that stands on it: no mark of these scripts sits
// there apart from its letter, and joined to the letter above it makes that letter unreadable.
// A comma or a period reaches up to the base line; a descender's piece hangs under a letter that
// itself reaches below it.
bool grain_under_letter(const PiecePool& pieces, int g, int speck, int H, int base)
{
    const AlPiece& G = pieces[g];
    const int ink = span_ink(G);
    if (base < 0 || ink <= speck || 2 * ink > 3 * speck || G.y0 <= base)
        return false;
    const int middle = (G.x0 + G.x1) / 2;
    for (int p = pieces.first(); p >= 0; p = pieces.next(p)) {
        const AlPiece& L = pieces[p];
        if (p != g && L.x0 <= middle && middle < L.x1 && 2 * (L.y1 - L.y0) >= H && L.y1 <= base && span_ink(L) > speck)
            return true;
    }
    return false;
}

} // namespace

bool vek_al_mark_over_letter(const PiecePool& pieces, int m, int H)
{
    const AlPiece& M = pieces[m];
    if (M.x1 - M.x0 < MARK_LEAST_SIDE || M.y1 - M.y0 < MARK_LEAST_SIDE || H <= 0)
        return false;
    const int middle = (M.x0 + M.x1) / 2;
    for (int p = pieces.first(); p >= 0; p = pieces.next(p)) {
        const AlPiece& L = pieces[p];
        if (p == m || L.x0 > middle)
            continue;
        if (!(middle < L.x1 && 2 * (L.y1 - L.y0) >= H && M.y1 <= L.y0 && 2 * (L.y0 - M.y1) <= H))
            continue;
        // The other dot of its umlaut: beside it over the same letter, on its rows.
        for (int q = pieces.first(); q >= 0; q = pieces.next(q)) {
            const AlPiece& T = pieces[q];
            const int across = (T.x0 + T.x1) / 2;
            if (q != m && q != p && L.x0 <= across && across < L.x1 && (T.x0 >= M.x1 || T.x1 <= M.x0)
                && T.y0 < M.y1 && M.y0 < T.y1 && T.y1 <= L.y0)
                return true;
        }
    }
    return false;
}

void vek_al_drop_specks(PiecePool& pieces, std::vector<AlPiece>* dropped)
{
    // The blob noise test's limit at the line's mean piece height.
    const int H = vek_al_hmean(pieces);
    const int speck = std::min(std::max(4, (H - 8) / 2), 8) - 1;
    // Dots over letters stay only on a line whose specks are nearly all such dots: grain falls
    // anywhere, over the gaps and the letters' sides as over the letters.
    std::vector<int> marks;
    int others = 0;
    for (int p = pieces.first(); p >= 0; p = pieces.next(p)) {
        if (span_ink(pieces[p]) > speck)
            continue;
        if (vek_al_mark_over_letter(pieces, p, H))
            marks.push_back(p);
        else
            ++others;
    }
    if (int(marks.size()) <= GRAIN_SHARE * others)
        marks.clear();
    const int base = base_row(pieces, speck, H);
    for (int p = pieces.first(); p >= 0;) {
        const int next = pieces.next(p);
        if ((span_ink(pieces[p]) <= speck && std::find(marks.begin(), marks.end(), p) == marks.end())
            || grain_under_letter(pieces, p, speck, H, base)) {
            if (dropped)
                dropped->push_back(std::move(pieces[p]));
            pieces.free(p);
        }
        p = next;
    }
    regap(pieces);
}

bool allowed(const uint8_t* charset, const std::u16string& text)
{
    constexpr int EXTENT = 10144;
    if (!charset)
        return true;
    for (char16_t c : text)
        if (c >= EXTENT || !charset[c])
            return false;
    return true;
}

int vek_al_pieces(const VekError*, int, const LineImage& line, int start, int width, PiecePool& pieces)
{
    const int rows = line.rows;
    if (rows > MAX_ROWS)
        return 0;
    const int x0 = std::clamp(start, 0, line.width()), x1 = std::clamp(start + width, x0, line.width());
    struct Run {
        int y, a, b, id;
    };
    std::vector<Run> runs;
    std::vector<int> parent;
    size_t prevBegin = 0, prevEnd = 0;
    for (int y = 0; y < rows; ++y) {
        const size_t begin = runs.size();
        for (const auto& [a, b] : ink_runs(line, y, x0, x1)) {
            const int id = int(parent.size());
            parent.push_back(id);
            runs.push_back({y, a, b, id});
        }
        size_t p = prevBegin;
        for (size_t r = begin; r < runs.size(); ++r) {
            while (p < prevEnd && runs[p].b < runs[r].a)
                ++p;
            for (size_t q = p; q < prevEnd && runs[q].a <= runs[r].b; ++q) {
                const int u = find(parent, runs[q].id), v = find(parent, runs[r].id);
                if (u != v)
                    parent[size_t(std::max(u, v))] = std::min(u, v);
            }
        }
        prevBegin = begin, prevEnd = runs.size();
    }
    std::vector<int> slot(parent.size(), -1);
    std::vector<AlPiece> found;
    for (const Run& r : runs) {
        const int root = find(parent, r.id);
        if (slot[size_t(root)] < 0) {
            slot[size_t(root)] = int(found.size());
            AlPiece P;
            P.x0 = int16_t(r.a), P.x1 = int16_t(r.b), P.y0 = int16_t(r.y), P.y1 = int16_t(r.y + 1);
            P.row_start.assign(size_t(rows), int16_t(0));
            P.row_end.assign(size_t(rows), int16_t(0));
            found.push_back(std::move(P));
        }
        AlPiece& P = found[size_t(slot[size_t(root)])];
        P.x0 = std::min<int16_t>(P.x0, int16_t(r.a)), P.x1 = std::max<int16_t>(P.x1, int16_t(r.b));
        P.y0 = std::min<int16_t>(P.y0, int16_t(r.y)), P.y1 = std::max<int16_t>(P.y1, int16_t(r.y + 1));
        int16_t& s = P.row_start[size_t(r.y)];
        int16_t& e = P.row_end[size_t(r.y)];
        if (s >= e)
            s = int16_t(r.a), e = int16_t(r.b);
        else
            s = std::min<int16_t>(s, int16_t(r.a)), e = std::max<int16_t>(e, int16_t(r.b));
    }
    // Left to right; of two pieces starting in one column the lower first (a letter before the
    // dot or accent above it, as the composing rules read them).
    std::stable_sort(found.begin(), found.end(), [](const AlPiece& a, const AlPiece& b) {
        return a.x0 != b.x0 ? a.x0 < b.x0 : a.y1 > b.y1;
    });
    for (AlPiece& P : found)
        pieces[pieces.alloc()] = std::move(P);
    regap(pieces);
    return 0;
}

void vek_al_pieces_merge2(PiecePool& pieces, int, int gap, int p, int q)
{
    for (int g = 0; g <= gap; ++g)
        join_runs(pieces, g, [p, q](int w, int h) { return h * p >= w * q; });
}

void vek_al_pieces_merge(PiecePool& pieces, int, int width, int gap)
{
    for (int k = 1; k <= width; ++k)
        join_runs(pieces, gap, [k](int w, int) { return 3 * w <= 4 * k; });
}

namespace {

// A mark set low beside the character P, right of P's ink in every row it spans: big enough not
// to be a speck, its top below P's top by more than a quarter of P's height and above P's bottom,
// its right column right of P's centre.
bool set_low_beside(const AlPiece& P, const AlPiece& N)
{
    constexpr int SPECK_SIDE = 2;
    constexpr int DROP_PARTS = 4;
    bool beside = P.y0 < N.y0 && N.y0 < P.y1 && N.x1 - N.x0 > SPECK_SIDE && N.y1 - N.y0 > SPECK_SIDE
        && P.y1 - P.y0 < DROP_PARTS * (N.y0 - P.y0) && P.x0 + P.x1 < 2 * N.x1;
    for (size_t r = size_t(N.y0); beside && r < size_t(N.y1); ++r)
        beside = P.row_start[r] >= P.row_end[r] || N.x0 >= P.row_end[r];
    return beside;
}

} // namespace

int vek_al_period(const VekError* error, const Bits& bitmap, int* x, int* y)
{
    *x = *y = 0;
    const int rows = bitmap.rows, words = bitmap.stride();
    if (rows <= 0 || bitmap.width <= 0)
        return 0;
    // The forward layout's words of a row in the line layout's order.
    std::vector<uint32_t> line(bitmap.words);
    for (size_t r = 0; r < size_t(rows); ++r)
        std::reverse(line.begin() + ptrdiff_t(r * size_t(words)), line.begin() + ptrdiff_t((r + 1) * size_t(words)));
    PiecePool pieces;
    if (vek_al_pieces(
            error, 0, LineImage { reinterpret_cast<const uint8_t*>(line.data()), rows, words }, 0, bitmap.width, pieces)
        < 0)
        return step_fail(error, CODE_PIECES);
    const int p = pieces.first();
    if (p < 0)
        return 0;
    // The first piece takes the next one while that one's centre lies left of its right column;
    // a piece beyond is a second character.
    int markX = 0, markY = 0;
    for (int q = pieces.next(p); q >= 0; q = pieces.next(p)) {
        AlPiece& P = pieces[p];
        const AlPiece& N = pieces[q];
        if (N.x0 + N.x1 >= 2 * P.x1)
            return 0;
        if (set_low_beside(P, N))
            markX = N.x0, markY = N.y0;
        join_into(P, N);
        pieces.free(q);
    }
    *x = markX, *y = markY;
    return 0;
}

int vek_al_hmean(const PiecePool& pieces)
{
    auto mean = [&](auto keep, int fallback) {
        long sum = 0, n = 0;
        for (int p = pieces.first(); p >= 0; p = pieces.next(p)) {
            const AlPiece& P = pieces[p];
            if (keep(P))
                sum += P.y1 - P.y0, ++n;
        }
        return n ? int(sum / n) : fallback;
    };
    int c = mean([](const AlPiece& P) { return P.x1 - P.x0 > 4 || P.y1 - P.y0 > 4; }, 0);
    c = mean([c](const AlPiece& P) { return 2 * (P.y1 - P.y0) > c; }, c);
    c = mean([c](const AlPiece& P) {
        const int h = P.y1 - P.y0;
        return 2 * h > c && h < 2 * c;
    }, c);
    return std::max(c, LEAST_HEIGHT);
}

namespace {

// The gap histogram of a line: bins of w pixels each.
constexpr int GAP_BINS = 64;
using GapBins = std::array<int, GAP_BINS>;
// The coarse bins that each gap bin falls in: the coarse bins widen with the gap.
constexpr int COARSE_BINS = 24;
static constexpr std::array<int, GAP_BINS> R_LIM = {
    0,  2,  5,  7,  8,  9,  10, 11, 12, 12, 13, 14, 14, 15, 15, 15, 16, 16, 16, 17, 17, 17,
    17, 18, 18, 18, 18, 19, 19, 19, 19, 19, 20, 20, 20, 20, 20, 20, 21, 21, 21, 21, 21, 21,
    21, 22, 22, 22, 22, 22, 22, 22, 22, 22, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23};
// The weight of a bin by how often gaps as wide or wider come, in 18ths.
static constexpr std::array<int, 32> FREQ = {0, 7, 16, 17, 18, 18, 17, 17, 16, 15, 14, 13, 11, 10, 9, 8,
                                             7, 5, 5,  4,  3,  2,  2,  1,  1,  1,  1,  0,  0,  0,  0, 0};
// What a likely break adds to the bins about it, by their distance.
static constexpr std::array<int, 7> PRIOR = {20, 13, 8, 5, 3, 2, 1};

// The gaps between the pieces, in bins of w pixels: bin 0 also counts the J joins inside
// pieces wider than a character, and the last bin one more.
GapBins gap_histogram(const PiecePool& pieces, int w, int J)
{
    GapBins h{};
    h[0] = J;
    for (int p = pieces.next(pieces.first()); p >= 0; p = pieces.next(p))
        ++h[size_t(std::clamp((pieces[p].gap + w - 1) / w, 0, GAP_BINS - 1))];
    ++h[GAP_BINS - 1];
    return h;
}

// Each bin's score as the break, from bin s on, the bins filled in g: an empty bin after a run of
// filled ones scores by its place, 512 / (j + 2) at the run's end, growing by `step` along the
// empty run and capped back from the filled run after it; an empty bin that g fills (a lone one
// within a run) scores 512 / (2j + 8). Scaled to 1..33.
GapBins break_scores(const GapBins& h, const GapBins& g, int s, int n)
{
    GapBins T{}, S{};
    const int step = 512 / (n + 2);
    enum { Waiting, Filled, Empty } state = Waiting;
    int v = 0;
    for (int j = s; j < GAP_BINS; ++j) {
        const bool filled = g[size_t(j)] != 0;
        if (state == Waiting) {
            if (filled)
                state = Filled;
        } else if (state == Filled) {
            if (filled) {
                if (h[size_t(j)] == 0)
                    S[size_t(j)] = 512 / (2 * j + 8);
            } else {
                state = Empty;
                T[size_t(j)] = 512 / (j + 2);
                v = 512;
            }
        } else if (!filled) {
            v += step;
            T[size_t(j)] = v / (j + 2);
        } else {
            state = Filled;
            int vv = 512;
            for (int i = j; i > s; --i) {
                const int c = vv / (i + 1);
                if (T[size_t(i - 1)] <= c)
                    break;
                T[size_t(i - 1)] = c;
                vv += step;
            }
        }
    }
    int m = 1;
    for (int i = 0; i < GAP_BINS; ++i) {
        S[size_t(i)] += T[size_t(i)];
        if (i >= s)
            m = std::max(m, S[size_t(i)]);
    }
    for (int i = s; i < GAP_BINS; ++i)
        S[size_t(i)] = 32 * S[size_t(i)] / m + 1;
    return S;
}

void add_prior(GapBins& S, int centre)
{
    for (int d = -6; d <= 6; ++d) {
        const int i = centre + d;
        if (i >= 1 && i < GAP_BINS)
            S[size_t(i)] += PRIOR[size_t(std::abs(d))];
    }
}

// The gap bin of the valley of the coarse histogram after the first fall from bin s on: where
// the counts stop falling, the least of the next three coarse bins; n when there is none.
int coarse_valley(const GapBins& h, int s, int n)
{
    std::array<int, COARSE_BINS> R{};
    for (int i = 0; i < GAP_BINS; ++i)
        R[size_t(R_LIM[size_t(i)])] += h[size_t(i)];
    R[1] = R[0], R[3] = R[2], R[4] = R[2], R[6] = R[5];
    auto r_at = [&](int i) { return i >= 0 && i < COARSE_BINS ? R[size_t(i)] : 0; };
    const int c0 = R_LIM[size_t(std::min(s + 1, GAP_BINS - 1))];
    int found = 0, stopped = -1;
    for (int i = c0 - 1; i < 22; ++i) {
        const int c = i + 1;
        const int d = r_at(i + 2) + r_at(i + 3) - r_at(i) - r_at(i + 1);
        if (found != 0 && (c - found > 3 || d + 2 * r_at(i + 1) < 0)) {
            stopped = c;
            break;
        }
        if (d < 0)
            found = c;
    }
    if (stopped < 0)
        return n;
    int V = stopped - 1, best = r_at(stopped - 1);
    for (int c = stopped; c <= stopped + 2; ++c) {
        if (r_at(c) > best)
            break;
        if (r_at(c) < best)
            best = r_at(c), V = c;
    }
    if (V < 1)
        return n;
    for (int i = s; i < GAP_BINS; ++i)
        if (R_LIM[size_t(i)] >= V)
            return R_LIM[size_t(i)] == V ? i : i - 1;
    return V;
}

// The scores weighted by how rare gaps as wide or wider are among the N pieces' gaps.
void weight_by_frequency(const GapBins& h, int N, GapBins& S)
{
    GapBins u{};
    u[GAP_BINS - 1] = N;
    int cum = 0;
    for (int i = GAP_BINS - 2; i >= 0; --i) {
        cum += h[size_t(i + 1)];
        u[size_t(i)] = cum ? N / cum : N;
    }
    for (int i = GAP_BINS - 2; i >= 1; --i) {
        const int l = (u[size_t(i - 1)] + u[size_t(i)] + u[size_t(i + 1)]) / 3;
        S[size_t(i)] = l >= 0 && l < 32 ? S[size_t(i)] * FREQ[size_t(l)] / 18 : 0;
    }
}

} // namespace

int vek_al_find_break(const PiecePool& pieces, int H)
{
    if (pieces.count() == 0 || H <= 0)
        return NO_BREAK;
    // N characters' widths in all, J of them joined inside pieces.
    int N = 0, J = 0;
    for (int p = pieces.first(); p >= 0; p = pieces.next(p)) {
        const int k = (pieces[p].x1 - pieces[p].x0 + H - 1) / H;
        N += k, J += k - 1;
    }
    if (N <= 0)
        return NO_BREAK;
    if (N <= 4)
        return 2 * H / 3;
    const int w = (H + 63) / 64, hb = H / w, n = hb / 2;
    const GapBins h = gap_histogram(pieces, w, J);
    // A lone empty bin between filled ones is filled.
    GapBins g = h;
    for (int i = 0; i + 2 < GAP_BINS; ++i)
        if (h[size_t(i + 1)] == 0 && h[size_t(i)] > 0 && h[size_t(i + 2)] > 0)
            g[size_t(i + 1)] = 1;
    // The search starts past the first bins (up to three) while they hold at most half the widths.
    const int half = N / 2;
    const int s = g[0] + g[1] + g[2] <= half ? 3 : g[0] + g[1] <= half ? 2 : g[0] <= half ? 1 : 0;
    GapBins S = break_scores(h, g, s, n);
    add_prior(S, n);
    add_prior(S, coarse_valley(h, s, n));
    if (N >= 6)
        weight_by_frequency(h, N, S);
    int best = s;
    for (int i = s; i < GAP_BINS; ++i)
        if (S[size_t(i)] > S[size_t(best)])
            best = i;
    return (best - 1) * w + 1;
}

void vek_al_slant_gaps(PiecePool& pieces, int degrees)
{
    if (degrees <= 0)
        return;
    // The sheared left and right ends of a piece's ink.
    const auto ends = [degrees](const AlPiece& P) {
        int lo = INT_MAX, hi = INT_MIN;
        for (size_t y = 0; y < P.row_start.size(); ++y)
            if (P.row_start[y] < P.row_end[y]) {
                const int s = slant_shift(degrees, int(y));
                lo = std::min(lo, P.row_start[y] + s), hi = std::max(hi, P.row_end[y] + s);
            }
        return std::pair{lo, hi};
    };
    int before_right = INT_MIN;
    for (int p = pieces.first(); p >= 0; p = pieces.next(p)) {
        AlPiece& P = pieces[p];
        const auto [lo, hi] = ends(P);
        if (before_right != INT_MIN && P.gap > 0 && lo != INT_MAX)
            P.gap = P.gap_mean = int16_t(std::clamp(lo - before_right, int(P.gap), int(INT16_MAX)));
        if (hi != INT_MIN)
            before_right = hi;
    }
}

int vek_al_line_words(const VekError* error, int r, int P, int kind, int filter_small, int rows, PiecePool& pieces,
                      WordPool& words, int slant)
{
    int T, H, W;
    if (P != 0) {
        const auto scaled = [r](int k) { return (k * r + 150) / 300; };
        if (kind == 3)
            for (int j = scaled(4); j <= scaled(6); ++j)
                vek_al_pieces_merge(pieces, rows, 3 * P / 4, j);
        else if (kind == 4)
            for (int j = scaled(4); j <= scaled(10); ++j)
                vek_al_pieces_merge(pieces, rows, 3 * P / 4, j);
        else if (kind == 0)
            vek_al_pieces_merge(pieces, rows, P, 0);
        else
            vek_al_pieces_merge(pieces, rows, P, scaled(3));
        T = 3 * P / 4, H = P, W = 9 * P / 8;
    } else {
        if (kind != 0)
            vek_al_pieces_merge2(pieces, rows, filter_small ? 3 : 4, 3, 2);
        else
            join_stacked(pieces);
        H = vek_al_hmean(pieces);
        if (kind == 0)
            join_fragments(pieces, H);
        vek_al_slant_gaps(pieces, slant);
        T = vek_al_find_break(pieces, H);
        W = std::min((45 * r + 150) / 300, (7 * H + 2) / 4);
    }
    int word = -1, previous = -1;
    for (int p = pieces.first(); p >= 0; p = pieces.next(p)) {
        AlPiece& Pc = pieces[p];
        if (word < 0 || (Pc.gap > T && Pc.x0 > pieces[previous].x1)) {
            word = words.alloc();
            if (word < 0)
                return out_of_memory(error, CODE_RECORD);
            stt_alword& w = words[word];
            w.x0 = Pc.x0, w.x1 = Pc.x1, w.y0 = Pc.y0, w.y1 = Pc.y1;
            w.gap = previous < 0 ? 0 : Pc.gap;
            w.height = int16_t(H), w.max_width = int16_t(W);
            w.first_piece = p, w.nb_pieces = 1;
        } else {
            stt_alword& w = words[word];
            pieces[previous].next_in_word = p;
            ++w.nb_pieces;
            w.x1 = Pc.x1;
            w.y0 = std::min(w.y0, Pc.y0), w.y1 = std::max(w.y1, Pc.y1);
        }
        Pc.word_index = word;
        Pc.next_in_word = -1;
        previous = p;
    }
    return 0;
}

namespace {

// The length of the runs of row y that no run of row `other` touches (corners count); all of
// the row's ink when `other` lies outside [lo, hi).
int free_ink(const LineImage& line, int y, int other, int lo, int hi, int x0, int x1)
{
    const auto runs = ink_runs(line, y, x0, x1);
    const auto near = other >= lo && other < hi ? ink_runs(line, other, x0, x1) : std::vector<std::pair<int, int>> {};
    int total = 0;
    for (const auto& run : runs) {
        // Plain copies: clang 14 cannot capture structured bindings.
        const int a = run.first, b = run.second;
        const bool touched = std::any_of(near.begin(), near.end(), [&](auto r) { return r.first <= b && a <= r.second; });
        if (!touched)
            total += b - a;
    }
    return total;
}

// The first row of [from, to) with the largest positive value, or `fallback`.
template <class Value>
int first_peak(int from, int to, int fallback, Value value)
{
    int best = 0, at = fallback;
    for (int r = from; r < to; ++r) {
        const int v = value(r);
        if (v > best)
            best = v, at = r;
    }
    return at;
}

} // namespace

int vek_al_baseline(const LineImage& line, WordPool& words)
{
    if (line.rows <= 0)
        return -1;
    long sum = 0, count = 0;
    for (int w = words.first(); w >= 0; w = words.next(w)) {
        stt_alword& W = words[w];
        if (W.x0 >= W.x1)
            return -1;
        const int y0 = std::max<int>(W.y0, 0), n = std::min<int>(W.y1, line.rows) - y0;
        if (n <= 0)
            continue;
        std::vector<int> P(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r)
            for (auto [a, b] : ink_runs(line, y0 + r, W.x0, W.x1))
                P[size_t(r)] += b - a;
        // Ink ends below the base line and starts at the mean line.
        const int base = first_peak(n / 2, n, n - 1, [&](int r) { return r + 1 < n ? P[size_t(r)] - P[size_t(r + 1)] : P[size_t(r)]; });
        const int mean = first_peak(0, n / 2, 0, [&](int r) { return r > 0 ? P[size_t(r)] - P[size_t(r - 1)] : P[size_t(r)]; });
        const int q = (base - mean + 1) / 4;
        const int lo = y0, hi = y0 + n;
        {
            const int from = std::max(lo, y0 + base - q), to = std::min(hi, y0 + base + q + 1);
            W.base_line = int16_t(first_peak(from, to, y0 + base, [&](int r) {
                return free_ink(line, r, r + 1 < to ? r + 1 : -1, lo, hi, W.x0, W.x1);
            }));
        }
        {
            const int from = std::max(lo, y0 + mean - q), to = std::min(hi, y0 + mean + q + 1);
            W.mean_line = int16_t(first_peak(from, to, y0 + mean, [&](int r) {
                return free_ink(line, r, r > from ? r - 1 : -1, lo, hi, W.x0, W.x1);
            }));
        }
        sum += base - mean + 1, ++count;
    }
    if (count == 0)
        return 0;
    int d = int(sum / count);
    {
        long s = 0, k = 0;
        for (int w = words.first(); w >= 0; w = words.next(w)) {
            const int x = words[w].base_line - words[w].mean_line + 1;
            if (6 * std::abs(x - d) < d)
                s += x, ++k;
        }
        if (k)
            d = int(s / k);
    }
    // A word a quarter taller than the line's x-height whose mean line stands at its top was
    // measured on its capitals or ascenders.
    for (int w = words.first(); w >= 0; w = words.next(w)) {
        stt_alword& W = words[w];
        const int x = W.base_line - W.mean_line + 1;
        if (4 * x >= 5 * d && 5 * (W.mean_line - W.y0) < d)
            W.mean_line = int16_t(W.base_line - d + 1);
    }
    return 0;
}

} // namespace al
